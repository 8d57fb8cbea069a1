/*
 * Checks the advice a user reads when a serial device will not open, and the note about a slow USB
 * latency timer. The fixture builds its own dev, proc and lock directories under /tmp and hands
 * them over as DiagnosisRoots, so the expected texts do not hang on the machine's real ports.
 * Tests add fake processes, a lock table or a lock file to that tree and compare the wording. The
 * latency tests leave the fixture aside and take a ScratchSysfs, or a real pty with the default
 * roots.
 */
#include "platform/posix/serial_diagnosis.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "scratch_sysfs.h"

namespace hx {
namespace {

namespace fs = std::filesystem;

// A scratch /dev, /proc and lock directory.
class SerialDiagnosisTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/hx-diagnosis-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        roots.dev = root + "/dev";
        roots.proc = root + "/proc";
        roots.lock_dirs = {root + "/lock"};
        for (const char* d : {"/dev/serial/by-id", "/proc", "/lock"})
            fs::create_directories(root + d);
        // The first four must turn up in the device listing and the last three must not: tty1 and
        // null are no serial ports, and ttySX has no number after its prefix. All are plain files,
        // so the listing has to go by name.
        for (const char* f : {"ttyS0", "ttyS1", "ttyUSB0", "ttyACM2", "tty1", "ttySX", "null"})
            touch(roots.dev + "/" + f);
        // The target is resolved from the link's own directory, dev/serial/by-id, so two steps up
        // lead to dev/ttyUSB0.
        fs::create_symlink("../../ttyUSB0", roots.dev + "/serial/by-id/usb-FTDI_Cable-if00");
    }
    void TearDown() override { fs::remove_all(root); }

    static void touch(const std::string& path, const std::string& text = "") {
        std::ofstream(path) << text;
    }
    // Lays out a process as the kernel shows it. The newline after the name in comm must not reach
    // the text: "picocom\n" is expected back as "picocom (pid 77)".
    void fake_process(const std::string& pid, const std::string& comm) {
        fs::create_directories(roots.proc + "/" + pid + "/fd");
        touch(roots.proc + "/" + pid + "/comm", comm + "\n");
    }

    std::string root;
    DiagnosisRoots roots;
};

TEST_F(SerialDiagnosisTest, AMissingDeviceListsTheSerialDevicesThatExist) {
    const std::string text = serial_open_diagnosis("/dev/ttyUSB9", ENOENT, roots);
    const std::string d = roots.dev;
    // The by-id link comes first, then the plain names in sorted order. ttyUSB0 appears twice, by
    // its link and by its own name.
    EXPECT_EQ(text, "/dev/ttyUSB9: no such device.\n  Serial devices on this machine: " + d +
                        "/serial/by-id/usb-FTDI_Cable-if00 " + d + "/ttyACM2 " + d + "/ttyS0 " + d +
                        "/ttyS1 " + d + "/ttyUSB0" +
                        "\n  Name one with serial_device in K7Q_UTIL.CFG or with --device.");
    // The whole directory goes, so a dev root that cannot even be listed must still give a
    // sentence.
    fs::remove_all(roots.dev);
    EXPECT_NE(serial_open_diagnosis("/dev/ttyUSB9", ENOENT, roots).find("No serial devices"),
              std::string::npos);
}

TEST_F(SerialDiagnosisTest, ADeviceInUseNamesItsHolderFromTheLockFileOrProc) {
    const std::string device = roots.dev + "/ttyUSB0";
    // Nobody known: the plain words.
    EXPECT_EQ(serial_open_diagnosis(device, EBUSY, roots),
              device + ": in use by another program.\n  End that program, or name another device.");
    // Open in some process's file table.
    fake_process("77", "picocom");
    fs::create_symlink(device, roots.proc + "/77/fd/3");
    EXPECT_EQ(serial_device_holder(device, roots), "picocom (pid 77)");
    // The kernel's lock table names the process that holds the lock.
    fake_process("901", "hx715util");
    // The lock table names a file by device numbers in hex and inode in decimal, so the entry is
    // built from the scratch file's own stat. The first entry, of pid 5, is for another file and
    // must be passed over. The fd link of pid 77 is still there, which shows that the lock table
    // is believed before the file tables.
    struct stat st {};
    ASSERT_EQ(stat(device.c_str(), &st), 0);
    char locks[160];
    std::snprintf(locks, sizeof locks,
                  "1: POSIX  ADVISORY  READ 5 00:01:99 0 EOF\n"
                  "2: FLOCK  ADVISORY  WRITE 901 %02x:%02x:%lu 0 EOF\n",
                  major(st.st_dev), minor(st.st_dev), static_cast<unsigned long>(st.st_ino));
    touch(roots.proc + "/locks", locks);
    EXPECT_EQ(serial_device_holder(device, roots), "hx715util (pid 901)");
    // A lock file wins, and a link to the device is followed to its name.
    fake_process("4242", "minicom");
    // The pid is padded with blanks to ten characters, so the reader has to skip leading space.
    touch(root + "/lock/LCK..ttyUSB0", "      4242\n");
    EXPECT_EQ(serial_device_holder(roots.dev + "/serial/by-id/usb-FTDI_Cable-if00", roots),
              "minicom (pid 4242)");
    EXPECT_NE(serial_open_diagnosis(device, EBUSY, roots).find(": minicom (pid 4242)."),
              std::string::npos);
}

TEST_F(SerialDiagnosisTest, PermissionDeniedNamesTheDevicesGroup) {
    const std::string device = roots.dev + "/ttyS0";
    const group* dialout = getgrnam("dialout");
    // An owner of -1 leaves the owner as it is. Giving a file to a group fails for a user who is
    // neither root nor a member, and then the test is skipped.
    if (dialout == nullptr || chown(device.c_str(), static_cast<uid_t>(-1), dialout->gr_gid) != 0)
        GTEST_SKIP() << "no dialout group to give the device to";
    const std::string text = serial_open_diagnosis(device, EACCES, roots);
    // A result of 0 from rfind with start 0 means that the text begins with these words; what
    // follows varies.
    EXPECT_EQ(
        text.rfind(device + ": permission denied.\n  The device belongs to the group dialout. ", 0),
        0u)
        << text;
    // The advice depends on whether whoever runs the test is already in the group, so either form
    // passes.
    EXPECT_TRUE(text.find("usermod -aG dialout") != std::string::npos ||
                text.find("You are in it") != std::string::npos)
        << text;
}

TEST(AdapterLatencyNote, NamesASlowTimerItsFileAndHowToSetIt) {
    ScratchSysfs tree;
    const std::string timer = tree.add_adapter("ttyUSB0", "16\n");
    make_read_only(timer);  // as the driver's file is root's
    const std::string by_id = tree.dev("serial/by-id/usb-Cable_A1-if00-port0");
    fs::create_symlink("../../ttyUSB0", by_id);
    EXPECT_EQ(serial_adapter_latency_note(by_id, tree.roots()),
              by_id + ": the USB adapter's latency timer is 16 ms (" + timer +
                  "): it hands on what the radio sends up to 16 ms late; the bus wants 1 ms.\n"
                  "  The utility sets it to 1 ms when it may write that file: run it as root, or"
                  " have udev set it for every user with a rule in /etc/udev/rules.d:"
                  " ACTION==\"add\", SUBSYSTEM==\"usb-serial\", ATTR{latency_timer}=\"1\"");

    // Nothing to say of a fast timer, one that does not read as a timer, an
    // adapter without one, a built-in port or a missing device.
    for (const char* text : {"1\n", "fast\n", "", "999\n"}) {
        SCOPED_TRACE(text);
        // The timer was made read-only above and has to be writable again before new text can go
        // in.
        ASSERT_EQ(chmod(timer.c_str(), 0644), 0);
        ScratchSysfs::write(timer, text);
        EXPECT_EQ(serial_adapter_latency_note(by_id, tree.roots()), "");
    }
    // The adapter stays in the tree and loses just its timer file.
    fs::remove(timer);
    EXPECT_EQ(serial_adapter_latency_note(by_id, tree.roots()), "");
    tree.add_plain_tty("ttyS0");
    EXPECT_EQ(serial_adapter_latency_note(tree.dev("ttyS0"), tree.roots()), "");
    EXPECT_EQ(serial_adapter_latency_note(tree.dev("ttyUSB5"), tree.roots()), "");
}

TEST(AdapterLatencyNote, NothingForAPty) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    // ptsname needs no more than the master, so the slave is neither unlocked nor opened here.
    EXPECT_EQ(serial_adapter_latency_note(ptsname(master)), "");
    close(master);
}

}  // namespace
}  // namespace hx
