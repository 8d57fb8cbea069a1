// The bus trace: a serial device that passes everything to the device under
// it and records every character sent and received, with its time since the
// trace began, its direction and any line error, one a line, appended to a
// file. Lines gather in a fixed buffer written out when it fills, at the end
// of every bus transfer (the link calls serial_trace_flush_now), when the port
// closes, at exit, and from a signal handler (serial_trace_flush_now and the
// port's close are async-signal-safe), so recording costs the transfers next
// to nothing and a program killed outright leaves its trace up to its last
// transfer.
//
// Lines:  "   12.345678 TX 04"            sent
//         "   12.345901 TX-refused 04"    the device would not send it
//         "   12.348012 RX 1C parity"     received, with its line errors
//         "   12.349100 RX-dropped 1C"    received and thrown away unread
//         "   12.361000 RX-late 3F 14 ms" the echo just received came back late
//         "    0.000000 -- start"         the trace begins
//         "    0.000021 -- open /dev/ttyS0 1200 7E1"  (or "... failed: why")
//         "   15.000000 -- close"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/serial_device.h"

namespace hx {

constexpr std::size_t SERIAL_TRACE_BUFFER = 64 * 1024;

class SerialTrace : public SerialDevice {
public:
    explicit SerialTrace(SerialDevice* inner = nullptr) : inner_(inner) {}
    ~SerialTrace() override;
    SerialTrace(const SerialTrace&) = delete;
    SerialTrace& operator=(const SerialTrace&) = delete;

    // Opens (creates) the file for appending; "" or why it could not.
    std::string start(const std::string& path);
    // Writes out what is buffered; then the file is complete up to now.
    void flush();

    int open(const std::string& path, const LineSettings& line) override;
    void close() override;
    bool is_open() const override;
    bool write_char(uint8_t ch) override;
    bool read_char(RxChar& out, int64_t deadline_us) override;
    bool read_char_or_key(RxChar& out, int64_t deadline_us, Keyboard& keys,
                          bool& key_waiting) override;
    // What is pending is read through the device under the trace, without
    // waiting, and recorded as dropped before the device drops the rest.
    void discard_input() override;
    void note_late_echo(uint8_t ch, int64_t late_us) override;

private:
    SerialDevice& inner() const;
    void record(const char* direction, uint8_t ch, uint8_t errors);
    void note(const char* text);
    void append(const char* text, std::size_t length);

    SerialDevice* inner_;
    int64_t start_us_ = 0;
};

// Starts the trace of the program's serial device into `path` and installs
// it as the platform's serial device: "" or why it could not.
std::string serial_trace_start(const std::string& path);
// Writes out the running trace's buffer (nothing when it is empty or no trace
// runs); async-signal-safe. Called as every bus transfer ends.
void serial_trace_flush_now();
// Ends the running trace: flushed, closed, the device under it put back.
void serial_trace_stop();
// Stops the trace and forgets it, so that the next start traces whatever
// serial device is installed then (for tests and the program's resets).
void serial_trace_reset();

}  // namespace hx
