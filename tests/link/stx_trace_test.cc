// The bus trace as the link leaves it: whole up to the last transfer, in the
// file itself, while the port is still open and the trace still runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "link/radio_commands.h"
#include "link_fixture.h"
#include "serial/serial_trace.h"
#include "scratch_dir.h"

namespace hx::test {
namespace {

using Bytes = std::vector<uint8_t>;

class TraceTest : public LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        dir = test::scratch_dir_make("hx-link-trace-");
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(trace.start(dir + "/bus.log"), "");
        session.device = &trace;
        session.trace = &trace;
    }
    void TearDown() override {
        LinkTest::TearDown();
        trace.stop();
        std::filesystem::remove_all(dir);
    }

    // What the file holds now: each line without its time.
    std::vector<std::string> events() const {
        std::ifstream in(dir + "/bus.log");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            const std::size_t time_end = line.find(' ', line.find_first_not_of(' '));
            out.push_back(time_end == std::string::npos ? line : line.substr(time_end + 1));
        }
        return out;
    }
    // How many of them are of `kind` ("TX", "RX").
    static std::size_t count(const std::vector<std::string>& events, const std::string& kind) {
        std::size_t n = 0;
        for (const std::string& e : events) n += e.rfind(kind + " ", 0) == 0;
        return n;
    }

    SerialTrace trace{bus};
    std::string dir;
};

// Each kind of transfer has every character it sent and received in the file
// as soon as it returns: a program killed outright then (SIGKILL, a power cut
// of the session) has lost nothing of the transfers it made.
TEST_F(TraceTest, EveryTransferIsInTheFileAsItEnds) {
    uint8_t message[8] = {0x09, 0x41};
    uint16_t length = 2;
    LinkStatus status = -1;
    const struct {
        const char* name;
        std::function<void()> transfer;
        std::size_t received;  // characters received so far, echoes included
        const char* last;      // the last of them
    } cases[] = {
        // 13 characters out and back, and the radio's reply of 13.
        {"request and reply", [&] { EXPECT_EQ(radio_begin_transfer(session), LINK_OK); }, 26,
         "RX 3F"},
        {"message sent",
         [&] { EXPECT_EQ(stx_send(session, status, message, length, 0, 0, 8), LINK_OK); }, 28,
         "RX 41"},
        {"message received",
         [&] {
             bus.arrive_all(bus.now_us() + 1000, {0x01, '1', '2'});
             EXPECT_EQ(stx_receive(session, status, message, length, 0, 0, 8), LINK_OK);
         },
         31, "RX 32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.transfer();
        const std::vector<std::string> now = events();
        ASSERT_FALSE(now.empty());
        EXPECT_EQ(now.front(), "-- start");
        EXPECT_EQ(count(now, "TX"), bus.written.size());
        EXPECT_EQ(count(now, "RX"), c.received);
        EXPECT_EQ(now.back(), c.last);
    }
}

}  // namespace
}  // namespace hx::test
