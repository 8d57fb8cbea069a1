// The codeplug tests that talk to a radio: the emulated radio on the simulated
// bus in virtual time, a bus session on it with the port opened at the
// configuration's default rates, and the commands the PC put on the wire read back from the
// bus log as short names ("begin@1200", "rate0@1200", "read@9600 x35").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "codeplug_fixture.h"
#include "config/config.h"
#include "link/bus_session.h"
#include "link/radio_commands.h"
#include "platform/clock.h"
#include "platform/serial_device.h"
#include "radio/radio_model.h"
#include "radio/sim_bus.h"
#include "serial/serial.h"
#include "serial/serial_trace.h"

namespace hx {

using Commands = std::vector<std::string>;

// One framed request as the PC sent it.
struct SentFrame {
    uint16_t opcode = 0;
    uint8_t length = 0;
    uint16_t address = 0;
    std::vector<uint8_t> payload;
    long baud = 0;
};

class RadioTest : public CodeplugTest {
protected:
    void SetUp() override {
        CodeplugTest::SetUp();
        bus_ = std::make_unique<SimBus>();
        radio_ = std::make_unique<RadioModel>();
        bus().attach(&radio());
        platform_set_clock(&bus());
        session_ = std::make_unique<BusSession>(&bus());
        ASSERT_EQ(config_read(settings), CONFIG_NO_FILE);  // defaults: normal 1200, codeplug 9600
        session_configure();
        ASSERT_EQ(bus_open_normal(session()), LINK_OK);
        bus().clear_log();
    }
    void TearDown() override {
        bus_close(session());
        session_.reset();
        CodeplugTest::TearDown();
        platform_set_clock(nullptr);
        bus().attach(nullptr);
    }
    // The session takes what the settings say now (the port is not reopened).
    void session_configure() {
        bus_configure(session(), bus_settings_from(settings));
    }
    BusSession& session() const { return *session_; }
    // A new radio and bus for the next case of a table.
    void restart() {
        TearDown();
        SetUp();
    }

    // Every framed request on the wire, retries included.
    std::vector<SentFrame> frames() const {
        std::vector<SentFrame> out;
        std::vector<std::vector<uint8_t>> chars;
        for (const WireEvent& e : bus().log()) {
            if (e.dir != WireDir::PC_SENT) continue;
            if (e.ch == 0x04) {
                out.push_back(SentFrame{});
                out.back().baud = e.baud;
                chars.emplace_back();
            } else if (!chars.empty() && e.ch >= 0x30 && e.ch <= 0x3F) {
                chars.back().push_back(e.ch);
            }
        }
        for (size_t f = 0; f < out.size(); ++f) {
            std::vector<uint8_t> bytes;
            for (size_t i = 0; i + 1 < chars[f].size(); i += 2)
                bytes.push_back(static_cast<uint8_t>(((chars[f][i] - 0x30) << 4) | (chars[f][i + 1] - 0x30)));
            if (bytes.size() < 6) continue;
            out[f].opcode = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
            out[f].length = bytes[2];
            out[f].address = static_cast<uint16_t>(bytes[3] << 8 | bytes[4]);
            out[f].payload.assign(bytes.begin() + 5, bytes.end() - 1);
        }
        return out;
    }

    // The requests as names with the rate they went at, runs of the same
    // request folded into "name xN".
    std::vector<std::string> commands() const {
        std::vector<std::string> names;
        for (const SentFrame& f : frames()) {
            std::string name;
            switch (f.opcode) {
                case OP_BEGIN_TRANSFER: name = "begin"; break;
                case OP_RESET: name = "reset"; break;
                case OP_READ_MEMORY: name = "read"; break;
                case OP_WRITE_MEMORY: name = "write"; break;
                case OP_SET_RATE:
                    name = "rate";
                    if (f.payload.size() == 2) name += static_cast<char>(f.payload[1]);
                    break;
                default: name = "op" + std::to_string(f.opcode);
            }
            names.push_back(name + "@" + std::to_string(f.baud));
        }
        std::vector<std::string> folded;
        for (size_t i = 0; i < names.size();) {
            size_t run = 1;
            while (i + run < names.size() && names[i + run] == names[i]) ++run;
            folded.push_back(run == 1 ? names[i] : names[i] + " x" + std::to_string(run));
            i += run;
        }
        return folded;
    }

    // The radio's codeplug bytes as an image.
    CodeplugImage radio_codeplug() const {
        CodeplugImage image{};
        for (int i = 0; i < CODEPLUG_SIZE; ++i) image[i] = radio().memory()[CODEPLUG_BASE + i];
        return image;
    }
    void radio_codeplug_set(const CodeplugImage& image) {
        for (int i = 0; i < CODEPLUG_SIZE; ++i)
            radio().memory()[CODEPLUG_BASE + i] = static_cast<uint8_t>(image[i]);
    }

    SimBus& bus() const { return *bus_; }
    RadioModel& radio() const { return *radio_; }

private:
    std::unique_ptr<SimBus> bus_;
    std::unique_ptr<RadioModel> radio_;
    std::unique_ptr<BusSession> session_;
};

}  // namespace hx
