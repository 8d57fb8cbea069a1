// A scripted serial line for link tests: one object is both the serial device
// and the clock, and time moves only when the link waits. Characters the test
// schedules arrive at their times; every written character is recorded with
// its time and, unless the echo is off, comes back one character time after
// it could start on the wire, behind those written before it (only its data
// bits, as a UART sends them). A responder sees each written
// character and may schedule arrivals, which is how a test plays the radio.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_device.h"

namespace hx::test {

class ScriptedBus : public SerialDevice, public Clock {
  public:
    struct Written {
        int64_t at_us;
        uint8_t ch;
    };
    struct Opened {
        std::string path;
        LineSettings line;
    };

    ScriptedBus();
    ~ScriptedBus() override;  // uninstalls itself

    // Clock
    int64_t now_us() override { return now_; }
    void sleep_until_us(int64_t deadline_us) override;

    // SerialDevice
    int open(const std::string& path, const LineSettings& line) override;
    void close() override;
    bool is_open() const override { return open_; }
    bool write_char(uint8_t ch) override;
    bool read_char(RxChar& out, int64_t deadline_us) override;
    void discard_input() override;

    // One character time at the line's rate: start, data, parity and stop bits.
    int64_t char_us() const;
    // Schedule a character to arrive at `at_us`.
    void arrive(int64_t at_us, uint8_t ch, uint8_t errors = 0);
    // Schedule characters back to back from `at_us`, one character time apart.
    // Returns the time the last one has arrived.
    int64_t arrive_all(int64_t at_us, const std::vector<uint8_t>& chars);
    std::size_t pending() const { return arrivals_.size(); }
    // When the last written character has left the wire.
    int64_t wire_free_us() const { return tx_free_; }

    // The written characters alone.
    std::vector<uint8_t> written_chars() const;

    std::function<void(uint8_t ch)> on_write;  // the responder
    bool echo = true;
    int64_t echo_extra_us = 0;  // the echo arrives this much after its character's end on the wire
    std::function<RxChar(uint8_t ch)> garble;            // what comes back instead of the echo
    int open_error = 0;                                  // open() fails with it when set
    std::function<int(const std::string& path)> refuse;  // or with what this gives, when not 0
    LineSettings line;  // settings of the last open (1200 7E1 before any)
    std::vector<Written> written;
    std::vector<Opened> opens;
    int closes = 0;
    int discards = 0;
    int64_t latest_wait_us = 0;  // the latest deadline the link waited for

  private:
    int64_t now_ = 1'000'000;
    int64_t tx_free_ = 0;  // the end of the last character put on the wire
    bool open_ = false;
    std::multimap<int64_t, RxChar> arrivals_;
};

}  // namespace hx::test
