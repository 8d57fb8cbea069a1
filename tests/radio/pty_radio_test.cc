/*
 * Exercises three parts of the pseudo-terminal radio: turning a received character and its error
 * flags into the bytes a reader gets, reading line settings out of a termios, and opening at a
 * path that is already taken. The first two work on hand-built termios values and open no
 * terminal. The last uses real files in a fresh directory under /tmp.
 */
#include "radio/pty_radio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "radio/radio_model.h"

namespace hx {
namespace {

// The other flag words stay zero, so a case depends only on its input flags and the raw argument.
termios with_iflag(tcflag_t iflag) {
    termios t{};
    t.c_iflag = iflag;
    return t;
}

// A received character reaches the utility as a tty driver would hand it over.
TEST(PtyDeliver, FollowsTheReadersInputFlags) {
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char* what;
        RxChar c;
        tcflag_t iflag;
        bool raw;
        Bytes bytes;
    };
    // With PARMRK an error arrives as 0xFF 0x00 and the character, so a genuine 0xFF must be
    // doubled to stay distinguishable. ISTRIP applies to the character, not the mark: 0xC1 & 0x7F
    // gives 0x41 after an intact 0xFF.
    const Case cases[] = {
        {"plain character", {'A', 0}, INPCK | PARMRK, true, {'A'}},
        {"parity error marked", {'A', RX_PARITY}, INPCK | PARMRK, true, {0xFF, 0x00, 'A'}},
        {"framing error marked", {'A', RX_FRAMING}, INPCK | PARMRK, true, {0xFF, 0x00, 'A'}},
        {"error ignored", {'A', RX_PARITY}, INPCK | IGNPAR | PARMRK, true, {}},
        {"error as a null", {'A', RX_PARITY}, INPCK, true, {0x00}},
        {"no checking", {'A', RX_PARITY}, 0, true, {'A'}},
        {"0xFF doubled when passed through", {0xFF, 0}, INPCK | PARMRK, true, {0xFF, 0xFF}},
        {"0xFF left to the line discipline", {0xFF, 0}, INPCK | PARMRK, false, {0xFF}},
        {"stripped to seven bits",
         {0xC1, RX_PARITY},
         INPCK | PARMRK | ISTRIP,
         true,
         {0xFF, 0x00, 0x41}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pty_deliver(c.c, with_iflag(c.iflag), c.raw), c.bytes);
    }
}

TEST(PtyLineSettings, RateAndFormatFromTermios) {
    termios t{};
    cfsetospeed(&t, B9600);
    // Linux keeps the speed in c_cflag too, so plain assignment would wipe out B9600.
    t.c_cflag |= CS7 | PARENB | PARODD | CSTOPB;
    LineSettings line = pty_line_settings(t);
    EXPECT_EQ(line.baud, 9600);
    EXPECT_EQ(line.data_bits, 7);
    EXPECT_EQ(line.parity, 1);
    EXPECT_EQ(line.stop_bits, 2);
    cfsetospeed(&t, B0);
    EXPECT_EQ(pty_line_settings(t).baud, 0);  // hung up
}

}  // namespace
}  // namespace hx

namespace hx {
namespace {

// The link is made over an old link, never over a file or directory of its name.
TEST(PtyLink, ReplacesAnOldLinkButNoFile) {
    char pattern[] = "/tmp/hx-pty-link-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string file = dir + "/FLEET1.CPD";
    std::ofstream(file) << "S00600004844521B\r\n";
    const std::string stale = dir + "/link";
    ASSERT_EQ(::symlink("/dev/null", stale.c_str()), 0);
    {
        RadioModel model;
        PtyRadio radio(model);
        std::string err;
        EXPECT_NE(radio.open(file, err), 0);
        EXPECT_NE(err.find("is not a symbolic link"), std::string::npos) << err;
        std::ifstream in(file);
        std::string line;
        std::getline(in, line);
        // getline drops only the newline, so the carriage return remains.
        EXPECT_EQ(line, "S00600004844521B\r");
        // The same object must still open after the refusal.
        EXPECT_EQ(radio.open(stale, err), 0) << err;
        // readlink adds no terminator; the zeroed spare byte supplies it.
        char target[256] = {};
        ASSERT_GT(::readlink(stale.c_str(), target, sizeof target - 1), 0);
        EXPECT_NE(std::string(target), "/dev/null");
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace hx
