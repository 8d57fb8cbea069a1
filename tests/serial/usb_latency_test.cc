/*
 * Checks how the latency timer of a USB serial adapter is found, read and set, on a scratch device
 * and sysfs tree that each test builds for itself. The lookup turns a device name into the path of
 * a timer file, or an empty string when there is none. That path then goes to the reader, which
 * gives milliseconds or -1, and to the setter, which gives true, or false with the reason in errno
 * where the tests look at it.
 */
#include "platform/posix/usb_latency.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "scratch_sysfs.h"

namespace hx {
namespace {

namespace fs = std::filesystem;

TEST(UsbLatencyTimer, FoundThroughTheDevicesLinksAndTheTtyClass) {
    ScratchSysfs tree;
    const std::string timer = tree.add_adapter("ttyUSB0", "16\n");
    // A relative link resolves from its own directory: two levels up from serial/by-id is the
    // device root, while radio-link already lies in it.
    fs::create_symlink("../../ttyUSB0", tree.dev("serial/by-id/usb-Cable_A1-if00-port0"));
    fs::create_symlink("ttyUSB0", tree.dev("radio-link"));
    tree.add_plain_tty("ttyS0");
    // A node in a directory below the dev root, as a pty's /dev/pts/N.
    fs::create_directories(tree.dev("pts"));
    ScratchSysfs::write(tree.dev("pts/3"), "");
    // An adapter that shares the pty's last name: a lookup by that name alone would wrongly give
    // pts/3 a timer.
    tree.add_adapter("3", "16\n");

    for (const char* name : {"ttyUSB0", "serial/by-id/usb-Cable_A1-if00-port0", "radio-link"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(usb_latency_timer_path(tree.dev(name), tree.roots()), timer);
        EXPECT_EQ(usb_latency_timer_ms(timer), 16);
    }
    // In turn: a port without a timer, a name that doesn't exist, the pty, and a directory.
    for (const char* name : {"ttyS0", "ttyUSB7", "pts/3", "serial"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(usb_latency_timer_path(tree.dev(name), tree.roots()), "");
    }
    // A port named by the usb-serial bus alone.
    tree.add_adapter("ttyUSB1", "8\n");
    // Without the class entry's device link only the path through the bus directory is left to
    // find.
    fs::remove(tree.roots().sys + "/class/tty/ttyUSB1/device");
    EXPECT_EQ(usb_latency_timer_path(tree.dev("ttyUSB1"), tree.roots()),
              tree.roots().sys + "/bus/usb-serial/devices/ttyUSB1/latency_timer");
    // An adapter whose driver has no timer.
    tree.add_adapter("ttyUSB2", nullptr);
    EXPECT_EQ(usb_latency_timer_path(tree.dev("ttyUSB2"), tree.roots()), "");
}

TEST(UsbLatencyTimer, OnlyTheDriversFewDigitsReadAsATimer) {
    ScratchSysfs tree;
    const std::string timer = tree.add_adapter("ttyUSB0", "");
    const struct {
        const char* text;
        int ms;
    } cases[] = {
        {"16\n", 16},
        {"1\n", 1},
        {"1", 1},
        {"255\n", 255},
        {"0\n", 0},
        {"16 \n\n", 16},
        {"", -1},
        {"\n", -1},
        {"abc\n", -1},
        {"-1\n", -1},
        {"256\n", -1},
        {"16 ms\n", -1},
        {" 16\n", -1},
        {"0x10\n", -1},
        {"00000000000000016\n", -1},
        {"16              x\n", -1},
        {"\xff\xfe", -1},
    };
    // Accepted values run from 0 to 255, and blanks or newlines may follow the digits but not
    // precede them. Length counts too: seventeen digits that amount to 16 are refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ScratchSysfs::write(timer, c.text);
        EXPECT_EQ(usb_latency_timer_ms(timer), c.ms);
    }
    // A binary zero inside is content too.
    ScratchSysfs::write(timer, std::string("1\0", 2));
    EXPECT_EQ(usb_latency_timer_ms(timer), -1);

    EXPECT_EQ(usb_latency_timer_ms(""), -1);
    fs::remove(timer);
    EXPECT_EQ(usb_latency_timer_ms(timer), -1);
    // Not a file: never read, never waited on.
    ASSERT_EQ(mkfifo(timer.c_str(), 0644), 0);
    EXPECT_EQ(usb_latency_timer_ms(timer), -1);
    fs::remove(timer);
    fs::create_directory(timer);
    EXPECT_EQ(usb_latency_timer_ms(timer), -1);
}

TEST(UsbLatencyTimer, SetWritesTheFileOrSaysWhyNot) {
    ScratchSysfs tree;
    const std::string timer = tree.add_adapter("ttyUSB0", "16\n");
    EXPECT_TRUE(usb_latency_timer_set(timer, 1));
    EXPECT_EQ(ScratchSysfs::read(timer), "1\n");
    EXPECT_TRUE(usb_latency_timer_set(timer, 16));
    EXPECT_EQ(usb_latency_timer_ms(timer), 16);

    make_read_only(timer);
    {
        ModesCount modes;
        errno = 0;
        EXPECT_FALSE(usb_latency_timer_set(timer, 1));
        EXPECT_EQ(errno, EACCES);
    }
    // A refused write must leave the old text whole, not a truncated file.
    EXPECT_EQ(ScratchSysfs::read(timer), "16\n");

    // The nearest values outside 0 to 255. The timer is still read-only, so EINVAL rather than
    // EACCES shows the range is judged first.
    for (int ms : {-1, 256}) {
        errno = 0;
        EXPECT_FALSE(usb_latency_timer_set(timer, ms));
        EXPECT_EQ(errno, EINVAL);
    }
    // An empty path is what the lookup returns for a port without a timer.
    EXPECT_FALSE(usb_latency_timer_set("", 1));
    // Nothing but a regular file is written: a device, a fifo without a
    // reader, a directory.
    EXPECT_FALSE(usb_latency_timer_set("/dev/null", 1));
    const std::string other = tree.roots().sys + "/other";
    ASSERT_EQ(mkfifo(other.c_str(), 0644), 0);
    EXPECT_FALSE(usb_latency_timer_set(other, 1));
    fs::remove(other);
    fs::create_directory(other);
    EXPECT_FALSE(usb_latency_timer_set(other, 1));
}

}  // namespace
}  // namespace hx
