#include "serial/serial_trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "link/bus_session.h"

namespace hx {
namespace {

// A line that hears its own characters back, the second one with a parity
// error, and that refuses to send 0x7F. A wait that can watch the keyboard
// ends as a key is typed during it; one that cannot lasts to its deadline.
class EchoLine : public SerialDevice {
public:
    int open(const std::string&, const LineSettings&) override {
        open_ = true;
        return 0;
    }
    void close() override { open_ = false; }
    bool is_open() const override { return open_; }
    bool write_char(uint8_t ch) override {
        if (ch == 0x7F) return false;
        heard_.push_back(RxChar{ch, static_cast<uint8_t>(sent_++ == 1 ? RX_PARITY : 0)});
        return true;
    }
    bool read_char(RxChar& out, int64_t) override {
        if (heard_.empty()) {
            ++whole_waits;
            return false;
        }
        out = heard_.front();
        heard_.pop_front();
        return true;
    }
    bool read_char_or_key(RxChar& out, int64_t deadline_us, Keyboard&, bool& key_waiting) override {
        key_waiting = heard_.empty();
        return !key_waiting && read_char(out, deadline_us);
    }
    void discard_input() override { heard_.clear(); }

    int whole_waits = 0;

  private:
    bool open_ = false;
    int sent_ = 0;
    std::deque<RxChar> heard_;
};

// No key waiting yet: one is typed while the port is waited on.
class LateKeyboard : public Keyboard {
  public:
    int get() override { return 'k'; }
    int poll(uint8_t&) override { return 0; }
    void discard_waiting() override {}
};

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The part of a line after its time.
std::string event(const std::string& line) {
    return line.substr(line.find(' ', line.find_first_not_of(' ')) + 1);
}

std::vector<std::string> events_of(const std::string& path) {
    std::vector<std::string> events;
    for (const std::string& l : lines_of(path)) events.push_back(event(l));
    return events;
}

class SerialTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/hx-trace-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        ::close(fd);
        path = pattern;
    }
    void TearDown() override {
        serial_trace_signal_install(nullptr);
        std::remove(path.c_str());
    }
    std::string path;
};

TEST_F(SerialTraceTest, EveryCharacterEachWayWithItsErrorsInOrder) {
    EchoLine line;
    SerialTrace trace(line);
    ASSERT_EQ(trace.start(path), "");
    ASSERT_EQ(trace.open("/dev/ttyUSB0", LineSettings{9600, 7, 2, 1}), 0);
    RxChar c;
    for (uint8_t ch : {0x04, 0x41, 0x7F}) {
        trace.write_char(ch);
        trace.read_char(c, 0);
        if (ch == 0x04) trace.note_late_echo(ch, 13'200);  // the link found it late
    }
    // Echoes not taken: the discard still puts them in the trace.
    trace.write_char(0x31);
    trace.write_char(0x32);
    trace.discard_input();
    EXPECT_FALSE(line.read_char(c, 0));
    EXPECT_EQ(lines_of(path).size(), 0u);  // buffered until the port closes
    trace.close();
    const std::vector<std::string> lines = lines_of(path);
    EXPECT_EQ(events_of(path),
              (std::vector<std::string>{"-- start", "-- open /dev/ttyUSB0 9600 7E1", "TX 04",
                                        "RX 04", "RX-late 04 14 ms", "TX 41", "RX 41 parity", "TX-refused 7F", "TX 31",
                                        "TX 32", "RX-dropped 31", "RX-dropped 32", "-- close"}));
    double last = 0;
    for (const std::string& l : lines) {
        const double t = std::stod(l);
        EXPECT_GE(t, last) << l;
        last = t;
    }
}

TEST_F(SerialTraceTest, AFullBufferIsWrittenOutAndASecondRunAppends) {
    EchoLine line;
    {
        SerialTrace trace(line);
        ASSERT_EQ(trace.start(path), "");
        trace.open("/dev/x", LineSettings{});
        const int chars = 10000;  // well over one buffer of lines
        for (int i = 0; i < chars; ++i) trace.write_char(0x30);
        EXPECT_GT(lines_of(path).size(), 1000u);
        serial_trace_signal_install(&trace);
        serial_trace_signal_flush();  // as from a signal handler
        EXPECT_EQ(lines_of(path).size(), 2u + chars);
    }
    SerialTrace again(line);
    ASSERT_EQ(again.start(path), "");
    again.flush();
    EXPECT_EQ(event(lines_of(path).back()), "-- start");
    EXPECT_NE(SerialTrace(line).start("/no/such/dir/trace"), "");
}

TEST_F(SerialTraceTest, AKeyTypedDuringAReceiveEndsItThroughTheTrace) {
    EchoLine line;
    SerialTrace trace(line);
    ASSERT_EQ(trace.start(path), "");
    trace.open("/dev/x", LineSettings{});
    LateKeyboard keys;
    RxChar c;
    bool key = true;
    trace.write_char(0x04);
    ASSERT_TRUE(trace.read_char_or_key(c, 1'000'000, keys, key));  // what has arrived comes first
    EXPECT_FALSE(key);
    EXPECT_FALSE(trace.read_char_or_key(c, 1'000'000, keys, key));
    EXPECT_TRUE(key);
    EXPECT_EQ(line.whole_waits, 0);
    trace.flush();
    EXPECT_EQ(events_of(path),
              (std::vector<std::string>{"-- start", "-- open /dev/x 1200 7E1", "TX 04", "RX 04"}));
}

// A session's trace wraps the session's device when it starts; once it is
// stopped and the session has its device back, the next trace wraps the
// device the session has then.
TEST_F(SerialTraceTest, AfterAStopTheNextTraceWrapsTheSessionsDeviceThen) {
    EchoLine first;
    EchoLine second;
    for (EchoLine* device : {&first, &second}) {
        BusSession session{device};
        SerialTrace trace(*session.device);
        ASSERT_EQ(trace.start(path), "");
        session.device = &trace;
        session.trace = &trace;
        session.device->open("/dev/x", LineSettings{});
        session.device->write_char(0x41);
        EXPECT_TRUE(device->is_open());
        trace.stop();
        session.device = device;
        session.trace = nullptr;
        EXPECT_EQ(event(lines_of(path).back()), "TX 41");  // written out by the stop
    }
    EXPECT_EQ(lines_of(path).size(), 6u);
}

}  // namespace
}  // namespace hx
