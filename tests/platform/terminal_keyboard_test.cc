/*
 * Drives TerminalKeyboard through a pipe: the test writes what a terminal would send and reads DOS
 * codes back with get, which waits for a key, or poll, which returns 1 with a code or 0 without
 * one. An extended key takes two reads, a 0 and then its scan code. The constructor's third
 * argument is how long a begun escape sequence may wait for its rest.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "platform/posix/terminal.h"

namespace hx {
namespace {

// The keyboard reading a pipe in place of the terminal.
class TerminalKeyboardTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
    void TearDown() override {
        close(fds_[0]);
        if (fds_[1] >= 0) close(fds_[1]);
    }
    void send(const std::string& bytes) {
        ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    int in() const { return fds_[0]; }
    void close_terminal() {
        close(fds_[1]);
        // Marks the end as closed, so that TearDown does not close the same number twice.
        fds_[1] = -1;
    }

  private:
    int fds_[2] = {-1, -1};
};

TEST_F(TerminalKeyboardTest, GetDeliversDosCodesInOrder) {
    TerminalKeyboard keyboard(nullptr, in(), 50);
    // F1 (ESC O P) comes back as 0, 0x3B and Ctrl-Left as 0, 0x73; q and Enter are one code each.
    send("q\x1bOP\x1b[1;5D\r");
    EXPECT_EQ(keyboard.get(), 'q');
    EXPECT_EQ(keyboard.get(), 0);
    EXPECT_EQ(keyboard.get(), 0x3B);
    EXPECT_EQ(keyboard.get(), 0);
    EXPECT_EQ(keyboard.get(), 0x73);
    EXPECT_EQ(keyboard.get(), 0x0D);
}

// Keys typed while the program could not listen: the bytes still in the
// terminal, the keys already decoded and a sequence begun all go; what is
// typed afterwards comes through whole.
TEST_F(TerminalKeyboardTest, DiscardWaitingDropsEverythingTypedSoFar) {
    TerminalKeyboard keyboard(nullptr, in(), 50);
    send("ab");
    uint8_t ch = 0;
    ASSERT_EQ(keyboard.poll(ch), 1);  // 'a' taken, 'b' decoded and waiting
    send(std::string(1000, 'x') + "\x1b[1;");
    keyboard.discard_waiting();
    EXPECT_EQ(keyboard.poll(ch), 0);
    send("\x1bOPz");
    EXPECT_EQ(keyboard.get(), 0);
    EXPECT_EQ(keyboard.get(), 0x3B);
    EXPECT_EQ(keyboard.get(), 'z');
}

TEST_F(TerminalKeyboardTest, SequenceSplitAcrossReadsIsOneKey) {
    // The delay has to outlast the 20 ms pause below; if it ran out first, ESC would come out as a
    // key of its own.
    TerminalKeyboard keyboard(nullptr, in(), 1000);
    send("\x1b[");
    // get blocks this thread, so the rest of the sequence has to come from another.
    std::thread rest([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        send("1;2P");
    });
    EXPECT_EQ(keyboard.get(), 0);
    EXPECT_EQ(keyboard.get(), 0x54);
    rest.join();
}

TEST_F(TerminalKeyboardTest, LoneEscIsEscOnceTheDelayRunsOut) {
    TerminalKeyboard keyboard(nullptr, in(), 30);
    send("\x1b");
    EXPECT_EQ(keyboard.get(), 0x1B);
    send("\x1b");
    uint8_t ch = 0;
    EXPECT_EQ(keyboard.poll(ch), 1) << "poll waits out the delay of a begun sequence";
    EXPECT_EQ(ch, 0x1B);
}

TEST_F(TerminalKeyboardTest, PollAnswersAtOnceWithoutKeysAndTakesWaitingOnes) {
    TerminalKeyboard keyboard(nullptr, in(), 30);
    uint8_t ch = 'x';
    EXPECT_EQ(keyboard.poll(ch), 0);
    EXPECT_EQ(ch, 'x');
    send("\x1b[6~a");
    EXPECT_EQ(keyboard.poll(ch), 1);
    EXPECT_EQ(ch, 0);
    EXPECT_EQ(keyboard.poll(ch), 1);
    EXPECT_EQ(ch, 0x51);
    EXPECT_EQ(keyboard.poll(ch), 1);
    EXPECT_EQ(ch, 'a');
    EXPECT_EQ(keyboard.poll(ch), 0);
}

TEST_F(TerminalKeyboardTest, TerminalGoneEndsTheProgramAsAHangUp) {
    // The threadsafe style runs the test anew in a fresh process, which makes its own pipe and
    // closes the write end itself, so its read meets end of file.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TerminalKeyboard keyboard(nullptr, in(), 30);
    close_terminal();
    EXPECT_EXIT(keyboard.get(), ::testing::KilledBySignal(SIGHUP), "");
}

}  // namespace
}  // namespace hx
