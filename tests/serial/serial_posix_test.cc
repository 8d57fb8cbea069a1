/*
 * Exercises the POSIX serial port against pseudo-terminals, with no hardware. PtyTest holds the
 * master as the far end, lets a PosixSerial open the slave, and keeps a second slave descriptor to
 * look at settings and pending input. PtyAdapterTest adds a latency timer in a scratch sysfs, to
 * follow its value through open and close. The pure helpers, which decode marks, build termios and
 * compare settings, are tested by tables and copies without a port. Read deadlines are absolute
 * microseconds on the platform clock.
 */
#include "platform/posix/serial_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "scratch_sysfs.h"

namespace hx {
namespace {

// With PARMRK the terminal turns a bad character into FF 00 and the character, and doubles a
// genuine FF. The decoder returns how many bytes it used up, so FF 00 41 gives 3 and a parity
// error on 0x41, and 0 means that the sequence is not complete yet.
TEST(ParmrkDecode, MarksBecomeLineErrors) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::size_t used;
        uint8_t ch, errors;
    } cases[] = {
        {{0x41, 0x42}, 1, 0x41, 0},
        {{0xFF, 0xFF, 0x41}, 2, 0xFF, 0},
        {{0xFF, 0x00, 0x41}, 3, 0x41, RX_PARITY},
        {{0xFF, 0x00, 0x00}, 3, 0x00, RX_FRAMING},  // a break
        {{0xFF, 0x41}, 1, 0xFF, 0},
        {{0xFF}, 0, 0, 0},        // more is needed
        {{0xFF, 0x00}, 0, 0, 0},  // more is needed
        {{}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // 0x99 is no case's character, so a decoder that forgets to fill in the result is caught.
        RxChar out{0x99, 0x99};
        EXPECT_EQ(parmrk_decode(c.bytes.data(), c.bytes.size(), out), c.used);
        // Nothing was decoded, so the result has no meaning to compare.
        if (c.used == 0) continue;
        EXPECT_EQ(out.ch, c.ch);
        EXPECT_EQ(out.errors, c.errors);
    }
}

// A pseudo-terminal: the test holds the master, the device opens the slave.
class PtyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        // Access has to be granted and the slave unlocked before it can be opened below.
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        path_ = ptsname(master_);
        // A second look at the slave's settings while the device has it.
        watch_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(watch_, 0);
        // Taken before the port touches the slave: this is the state that close has to bring back.
        ASSERT_EQ(tcgetattr(watch_, &original_), 0);
    }
    void TearDown() override {
        // The port goes first, while both ends still stand, so that it can restore the slave's
        // settings. A test that closes an end itself sets the descriptor to -1, and it is not
        // closed twice.
        port_.close();
        if (watch_ >= 0) ::close(watch_);
        if (master_ >= 0) ::close(master_);
    }
    // Wait (bounded) until the slave holds n bytes not yet read.
    void wait_for_input(int n) {
        // About two seconds at most. FIONREAD counts the bytes without taking them, so they stay
        // for the port to read.
        for (int i = 0; i < 2000; ++i) {
            int pending = 0;
            ioctl(watch_, FIONREAD, &pending);
            if (pending >= n) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FAIL() << "the pty did not pass the bytes on";
    }
    // One read may bring fewer bytes than asked for, so the pieces are gathered. Bytes beyond n
    // that come with the last piece are kept, so that a stray one shows in the comparison.
    std::vector<uint8_t> master_read(std::size_t n) {
        std::vector<uint8_t> got;
        const int64_t give_up = platform_clock().now_us() + 2'000'000;
        while (got.size() < n && platform_clock().now_us() < give_up) {
            uint8_t b[16];
            const ssize_t r = ::read(master_, b, sizeof b);
            if (r > 0) got.insert(got.end(), b, b + r);
        }
        return got;
    }
    // 1200 baud, seven data bits, even parity (2), one stop bit.
    LineSettings line_7e1{1200, 7, 2, 1};
    int master_ = -1;
    int watch_ = -1;
    std::string path_;
    termios original_{};
    PosixSerial port_;
};

// The pty dressed as a USB adapter: its name, in the pts directory taken as
// the dev root, has a latency timer in a scratch sysfs.
class PtyAdapterTest : public PtyTest {
  protected:
    void SetUp() override {
        PtyTest::SetUp();
        // A path such as /dev/pts/5 splits into the dev root /dev/pts and the device name 5.
        const std::size_t slash = path_.rfind('/');
        tree_.set_dev(path_.substr(0, slash));
        timer_ = tree_.add_adapter(path_.substr(slash + 1), "16\n");
    }
    // Back-date the timer's file so that any write shows in its time.
    void age_timer() {
        // The second entry is the modification time, which timer_written compares; a million
        // seconds lies in January 1970.
        const timespec long_ago[2] = {{1'000'000, 0}, {1'000'000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, timer_.c_str(), long_ago, 0), 0);
    }
    // Catches writes that the contents no longer show, such as 16 set to 1 and then back to 16.
    bool timer_written() {
        struct stat st {};
        EXPECT_EQ(stat(timer_.c_str(), &st), 0);
        return st.st_mtim.tv_sec != 1'000'000;
    }
    ScratchSysfs tree_;
    std::string timer_;
};

TEST_F(PtyAdapterTest, SlowLatencyTimerIsSetTo1msWhileOpenWhereThisUserMay) {
    // The third field is the text expected while the port is open; the last says whether the file
    // was written at all. A timer already at 1 ms, or text that is no number, must not be touched,
    // and a file the user may not write must not make the open fail.
    const struct {
        const char* before;
        bool read_only;
        const char* while_open;
        bool written;
    } cases[] = {
        {"16\n", false, "1\n", true},
        {"2\n", false, "1\n", true},
        {"1\n", false, "1\n", false},
        {"16\n", true, "16\n", false},
        {"sixteen\n", false, "sixteen\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + (c.read_only ? " read-only" : ""));
        // The read-only case leaves the file locked against the next one, so the mode is reset
        // before the text.
        ASSERT_EQ(chmod(timer_.c_str(), 0644), 0);
        ScratchSysfs::write(timer_, c.before);
        if (c.read_only) make_read_only(timer_);
        // Has to come after the writes above and before the open, so that any later time is the
        // port's doing.
        age_timer();
        ModesCount modes;
        PosixSerial port(tree_.roots());
        ASSERT_EQ(port.open(path_, line_7e1), 0);
        EXPECT_EQ(ScratchSysfs::read(timer_), c.while_open);
        port.close();
        // The text after close equals the text before in all the cases, so the file's time is what
        // tells them apart.
        EXPECT_EQ(ScratchSysfs::read(timer_), c.before);
        EXPECT_EQ(timer_written(), c.written);
    }
}

TEST_F(PtyAdapterTest, TimerChangedByAnotherWhileOpenIsLeftAsTheyMadeIt) {
    PosixSerial port(tree_.roots());
    ASSERT_EQ(port.open(path_, line_7e1), 0);
    ASSERT_EQ(ScratchSysfs::read(timer_), "1\n");
    // 4 is neither the 1 the port wrote nor the 16 it found, so close must see that the value is
    // no longer its own.
    ScratchSysfs::write(timer_, "4\n");
    port.close();
    EXPECT_EQ(ScratchSysfs::read(timer_), "4\n");
    // Opened again while open, the port puts the timer back before taking it.
    ScratchSysfs::write(timer_, "16\n");
    ASSERT_EQ(port.open(path_, line_7e1), 0);
    // If the second open took the 1 left by the first for the original value, close would leave
    // the timer at 1 instead of 16.
    ASSERT_EQ(port.open(path_, line_7e1), 0);
    EXPECT_EQ(ScratchSysfs::read(timer_), "1\n");
    port.close();
    EXPECT_EQ(ScratchSysfs::read(timer_), "16\n");
}

TEST_F(PtyAdapterTest, NoTimerFileIsNoObstacle) {
    std::filesystem::remove(timer_);
    PosixSerial port(tree_.roots());
    ASSERT_EQ(port.open(path_, line_7e1), 0);
    port.close();
    // Close must not create the file by writing a value back.
    EXPECT_FALSE(std::filesystem::exists(timer_));
}

TEST(RawTermios, CharacterFormatAndRawModeWhateverThePortHadBefore) {
    termios cooked{};
    // Each of these flags has to be cleared. PARODD and CSTOPB are set so that the cases with even
    // parity and one stop bit prove that old bits are removed and not just new ones added.
    cooked.c_iflag = ICRNL | IXON | IXOFF | ISTRIP | IGNPAR | BRKINT;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_cflag = CS8 | CRTSCTS | HUPCL | PARODD | CSTOPB;
    cooked.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    struct Case {
        // Parity is 0 for none, 1 for odd and 2 for even, so {300, 5, 1, 2} expects CS5, PARENB
        // with PARODD, and CSTOPB.
        LineSettings line;
        tcflag_t size, parity;
        bool two_stop;
    } cases[] = {
        {{1200, 7, 2, 1}, CS7, PARENB, false},
        {{9600, 8, 0, 1}, CS8, 0, false},
        {{300, 5, 1, 2}, CS5, PARENB | PARODD, true},
        {{600, 6, 2, 2}, CS6, PARENB, true},
    };
    for (const Case& c : cases) {
        // The speed comes from the third argument and not from the line's baud, hence B1200 is
        // expected below even for the 9600 case.
        const termios t = serial_raw_termios(cooked, c.line, B1200);
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD), c.parity);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop);
        // CLOCAL makes the terminal ignore the carrier line, and without CREAD nothing would be
        // received.
        EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
        EXPECT_FALSE(t.c_cflag & (CRTSCTS | HUPCL));
        // These two, with IGNPAR off, make the terminal hand on a bad character with the FF 00
        // mark that parmrk_decode looks for.
        EXPECT_EQ(t.c_iflag & (INPCK | PARMRK), tcflag_t(INPCK | PARMRK));
        EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | ISTRIP | IGNPAR | ICRNL | BRKINT | IGNBRK));
        EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
        EXPECT_FALSE(t.c_oflag & OPOST);
        EXPECT_EQ(cfgetospeed(&t), speed_t(B1200));
        EXPECT_EQ(cfgetispeed(&t), speed_t(B1200));
    }
}

TEST_F(PtyTest, OpensRawAndPutsTheSettingsBack) {
    ASSERT_EQ(port_.open(path_, LineSettings{9600, 7, 2, 1}), 0);
    EXPECT_TRUE(port_.is_open());
    termios t{};
    // Settings belong to the terminal and not to a descriptor, so the second one shows what the
    // port has set.
    ASSERT_EQ(tcgetattr(watch_, &t), 0);
    // A pty keeps the mode and the rate (its character format is always 8N1).
    EXPECT_EQ(t.c_iflag & (INPCK | PARMRK), tcflag_t(INPCK | PARMRK));
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | ISTRIP | ICRNL));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));

    port_.close();
    EXPECT_FALSE(port_.is_open());
    ASSERT_EQ(tcgetattr(watch_, &t), 0);
    EXPECT_EQ(t.c_iflag, original_.c_iflag);
    EXPECT_EQ(t.c_oflag, original_.c_oflag);
    EXPECT_EQ(t.c_cflag, original_.c_cflag);
    EXPECT_EQ(t.c_lflag, original_.c_lflag);
    EXPECT_EQ(cfgetospeed(&t), cfgetospeed(&original_));
}

TEST_F(PtyTest, OpensOverTheSettingsALostProgramLeftBehind) {
    // A program killed before its close leaves the port raw 7E1, marks on;
    // setting the same again is no failure.
    for (long baud : {1200L, 9600L}) {
        SCOPED_TRACE(baud);
        const LineSettings line{baud, 7, 2, 1};
        const speed_t speed = baud == 1200 ? B1200 : B9600;
        // The same settings that open will ask for. The pty keeps its own eight bits without
        // parity, so what reads back differs from 7E1 though nothing went wrong.
        const termios left = serial_raw_termios(original_, line, speed);
        tcsetattr(watch_, TCSANOW, &left);  // the C library may call this a failure too
        ASSERT_EQ(port_.open(path_, line), 0);
        port_.close();
    }
    // A rate the port does not take is still refused.
    const termios left = serial_raw_termios(original_, line_7e1, B1200);
    ASSERT_EQ(tcsetattr(watch_, TCSANOW, &left), 0);
    // No termios speed constant exists for 31250, so the open must fail even though the mode
    // already fits.
    EXPECT_EQ(port_.open(path_, LineSettings{31250, 7, 2, 1}), EINVAL);
}

TEST(SettingsHold, EverythingButTheFormatAPtyCannotKeep) {
    const termios wanted = serial_raw_termios(termios{}, LineSettings{1200, 7, 2, 1}, B1200);
    termios got = wanted;
    got.c_cflag = (got.c_cflag & ~(CSIZE | PARENB)) | CS8;  // as a pty reports it
    EXPECT_TRUE(serial_settings_hold(got, wanted));
    // Each copy starts from the accepted pty state and spoils one thing, so the refusal can have
    // no other cause: first the rate, then line mode, then the missing marks.
    termios slower = got;
    cfsetospeed(&slower, B600);
    EXPECT_FALSE(serial_settings_hold(slower, wanted));
    termios cooked = got;
    cooked.c_lflag |= ICANON;
    EXPECT_FALSE(serial_settings_hold(cooked, wanted));
    termios unmarked = got;
    unmarked.c_iflag &= ~PARMRK;
    EXPECT_FALSE(serial_settings_hold(unmarked, wanted));
}

TEST_F(PtyTest, SecondUserIsRefusedWithEBUSYUntilTheFirstCloses) {
    ASSERT_EQ(port_.open(path_, line_7e1), 0);
    PosixSerial second;
    // The fixture's own descriptor has the slave open all along, so a mere open elsewhere is no
    // ground for refusal; the first port's hold is. Both ports live in one process, so a lock
    // owned by the process as a whole would not tell them apart.
    EXPECT_EQ(second.open(path_, line_7e1), EBUSY);
    EXPECT_FALSE(second.is_open());
    port_.close();
    EXPECT_EQ(second.open(path_, line_7e1), 0);
}

TEST_F(PtyTest, OpenFailuresGiveTheirErrno) {
    EXPECT_EQ(port_.open("/nonexistent/tty", line_7e1), ENOENT);
    // Opens without trouble but is no terminal, so the error has to come from the terminal calls.
    EXPECT_EQ(port_.open("/dev/null", line_7e1), ENOTTY);
    EXPECT_EQ(port_.open(path_, LineSettings{31250, 7, 2, 1}), EINVAL);
    EXPECT_EQ(port_.open(path_, LineSettings{1200, 9, 2, 1}), EINVAL);
    // One port object went through all four failures and must not count as open after them.
    EXPECT_FALSE(port_.is_open());
}

// Both ways a character keeps only its data bits; on eight bits a 0xFF
// comes through the parity marks as itself.
TEST_F(PtyTest, CharactersTravelWithOnlyTheirDataBits) {
    using Bytes = std::vector<uint8_t>;
    // The pty carries all eight bits, so on a seven-bit line the port itself has to drop the top
    // one: 0xC2 goes out as 0x42 and 0xF9 is read as 0x79. In the eight-bit case FF 00 FF arrives
    // as FF FF 00 FF FF; taken without the doubling it would look like a parity mark.
    const struct {
        const char* what;
        LineSettings line;
        Bytes written, on_wire;  // from the port to the other end
        Bytes arriving, read;    // from the other end to the port
    } cases[] = {
        {"seven data bits",
         line_7e1,
         {'A', 0xC2},
         {'A', 0x42},
         {'x', 0xFF, 0xF9},
         {'x', 0x7F, 0x79}},
        {"eight data bits",
         {9600, 8, 0, 1},
         {0xFF, 0x00},
         {0xFF, 0x00},
         {0xFF, 0x00, 0xFF},
         {0xFF, 0x00, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(port_.open(path_, c.line), 0);
        for (uint8_t w : c.written) ASSERT_TRUE(port_.write_char(w));
        EXPECT_EQ(master_read(c.on_wire.size()), c.on_wire);

        ASSERT_EQ(::write(master_, c.arriving.data(), c.arriving.size()),
                  ssize_t(c.arriving.size()));
        for (uint8_t w : c.read) {
            RxChar rx;
            ASSERT_TRUE(port_.read_char(rx, platform_clock().now_us() + 2'000'000));
            EXPECT_EQ(rx.ch, w);
            EXPECT_EQ(rx.errors, 0);
        }
        port_.close();
    }
}

TEST_F(PtyTest, DiscardDropsWhatHasArrived) {
    ASSERT_EQ(port_.open(path_, line_7e1), 0);
    ASSERT_EQ(::write(master_, "abc", 3), 3);
    // Without this wait the bytes could arrive after the discard, and the read below would find
    // them.
    wait_for_input(3);
    port_.discard_input();
    RxChar rx;
    EXPECT_FALSE(port_.read_char(rx, platform_clock().now_us() + 20'000));
    // A later byte must still come through: the discard drops what is there and does not shut the
    // input.
    ASSERT_EQ(::write(master_, "d", 1), 1);
    ASSERT_TRUE(port_.read_char(rx, platform_clock().now_us() + 2'000'000));
    EXPECT_EQ(rx.ch, 'd');
}

// User and system time of the whole process. A thread that sleeps adds nothing, so this tells a
// sleeping read from a spinning one.
double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST_F(PtyTest, ReadSleepsUntilItsDeadlineEvenAfterTheOtherEndHangsUp) {
    ASSERT_EQ(port_.open(path_, line_7e1), 0);
    // The quiet line has to come first, since the hang-up cannot be undone and the port stays open
    // through both rounds.
    for (bool hung_up : {false, true}) {
        SCOPED_TRACE(hung_up ? "hung up" : "quiet line");
        if (hung_up) {
            ::close(master_);
            master_ = -1;
        }
        const double cpu_before = cpu_seconds();
        const int64_t deadline = platform_clock().now_us() + 300'000;
        RxChar rx;
        EXPECT_FALSE(port_.read_char(rx, deadline));
        // After a hang-up poll reports the descriptor ready at once, so the read has to sit out
        // the rest of the time by other means and not return early.
        EXPECT_GE(platform_clock().now_us(), deadline);
        // Spinning would burn the whole 300 ms.
        EXPECT_LT(cpu_seconds() - cpu_before, 0.1);
    }
}

// The far end gone is what a production line waits for between radios: the
// line is lost until it is opened anew, and a quiet line is not.
TEST_F(PtyTest, AHangUpIsALostLine) {
    EXPECT_FALSE(port_.line_lost());  // not open
    ASSERT_EQ(port_.open(path_, line_7e1), 0);
    EXPECT_FALSE(port_.line_lost());
    ::close(watch_);
    watch_ = -1;
    ::close(master_);
    master_ = -1;
    // The loss shows without a read having failed first.
    EXPECT_TRUE(port_.line_lost());
    port_.close();
    // The loss belongs to an open port; once closed it is forgotten, though the far end is still
    // gone.
    EXPECT_FALSE(port_.line_lost());
}

// A keyboard on a pipe: a key is waiting when the pipe holds a byte.
class PipeKeyboard : public Keyboard {
  public:
    PipeKeyboard() { EXPECT_EQ(pipe(fds_), 0); }
    ~PipeKeyboard() override {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    // The port needs just waiting and wake_fd here, so these three do nothing. No key is ever
    // taken out of the pipe.
    int get() override { return 0; }
    int poll(uint8_t&) override { return 0; }
    void discard_waiting() override {}
    bool waiting() override {
        pollfd p{fds_[0], POLLIN, 0};
        // A timeout of 0 asks without waiting.
        return ::poll(&p, 1, 0) > 0;
    }
    // The pipe's read end, which becomes readable on a press and can be polled together with the
    // line.
    int wake_fd() const override { return fds_[0]; }
    void press() { EXPECT_EQ(::write(fds_[1], "k", 1), 1); }

  private:
    int fds_[2] = {-1, -1};
};

TEST_F(PtyTest, KeyEndsTheWaitForACharacterButACharacterComesFirst) {
    ASSERT_EQ(port_.open(path_, line_7e1), 0);
    for (bool hung_up : {false, true}) {
        SCOPED_TRACE(hung_up ? "hung up" : "quiet line");
        if (hung_up) {
            ::close(master_);
            master_ = -1;
        }
        // New for each round, because a pressed key stays in the pipe and would end the next wait
        // at once.
        PipeKeyboard keys;
        std::thread typist([&] {
            // Gives the main thread time to be asleep in the read when the key comes.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            keys.press();
        });
        const double cpu_before = cpu_seconds();
        // Without the wake the call would sleep out its 20 s.
        const int64_t deadline = platform_clock().now_us() + 20'000'000;
        RxChar rx;
        bool key = false;
        EXPECT_FALSE(port_.read_char_or_key(rx, deadline, keys, key));
        // The thread uses keys, so it has to end before keys is destroyed.
        typist.join();
        EXPECT_TRUE(key);
        EXPECT_LT(platform_clock().now_us(), deadline);
        EXPECT_LT(cpu_seconds() - cpu_before, 0.1);
    }
}

TEST_F(PtyTest, CharacterAlreadyReceivedIsTakenBeforeAWaitingKey) {
    ASSERT_EQ(port_.open(path_, line_7e1), 0);
    PipeKeyboard keys;
    keys.press();
    ASSERT_EQ(::write(master_, "a", 1), 1);
    wait_for_input(1);
    RxChar rx;
    bool key = false;
    ASSERT_TRUE(port_.read_char(rx, platform_clock().now_us() + 2'000'000));  // fills the buffer
    EXPECT_EQ(rx.ch, 'a');
    ASSERT_EQ(::write(master_, "bc", 2), 2);
    wait_for_input(2);
    // A key and two characters are waiting now. The character is handed over first and key stays
    // false, so the caller is not told of the press yet.
    ASSERT_TRUE(port_.read_char_or_key(rx, platform_clock().now_us() + 2'000'000, keys, key));
    EXPECT_EQ(rx.ch, 'b');
    EXPECT_FALSE(key);
}

TEST(MonotonicClock, SleepReachesItsDeadline) {
    MonotonicClock clock;
    const int64_t start = clock.now_us();
    // The argument is a point on the clock's own scale and not a length of time, here 20 ms after
    // start.
    clock.sleep_until_us(start + 20'000);
    EXPECT_GE(clock.now_us(), start + 20'000);
    clock.sleep_until_us(start);  // already past: returns at once
    EXPECT_GE(clock.now_us(), start);
}

}  // namespace
}  // namespace hx
