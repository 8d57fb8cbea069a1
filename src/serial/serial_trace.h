// The bus trace: a serial device that passes everything to the device under
// it and records every character sent and received, with its time since the
// trace began, its direction and any line error, one a line, appended to a
// file. Lines gather in a fixed buffer of the trace's own, written out when it
// fills, at the end of every bus transfer (the link flushes its session's
// trace), when the port closes, when the trace ends, and from a signal
// handler (flush and the port's close are async-signal-safe), so recording
// costs the transfers next to nothing and a program killed outright leaves
// its trace up to its last transfer.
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

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/serial_device.h"

namespace hx {

constexpr std::size_t SERIAL_TRACE_BUFFER = 64 * 1024;

class SerialTrace : public SerialDevice {
public:
    explicit SerialTrace(SerialDevice& inner) : inner_(inner) {}
    ~SerialTrace() override;
    SerialTrace(const SerialTrace&) = delete;
    SerialTrace& operator=(const SerialTrace&) = delete;

    // Opens (creates) the file for appending; "" or why it could not.
    std::string start(const std::string& path);
    // Writes out what is buffered; then the file is complete up to now.
    // Async-signal-safe.
    void flush();
    // Flushed, the file closed: nothing more is recorded.
    void stop();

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
    bool line_lost() override;
    void note_late_echo(uint8_t ch, int64_t late_us) override;

private:
    SerialDevice& inner() const { return inner_; }
    void record(const char* direction, uint8_t ch, uint8_t errors);
    void note(const char* text);
    void append(const char* text, std::size_t length);

    SerialDevice& inner_;
    int64_t start_us_ = 0;
    // The file and the buffer; `used_` is only ever grown after the bytes are
    // in place, so a signal's handler that flushes writes whole lines.
    int fd_ = -1;
    volatile sig_atomic_t used_ = 0;
    char buffer_[SERIAL_TRACE_BUFFER];
};

// The one trace an ending signal's handler writes out: the program's trace,
// installed by whoever starts it (nullptr: none). It is program-wide because
// a signal handler can reach nothing else.
void serial_trace_signal_install(SerialTrace* trace);
// Writes out the installed trace's buffer; async-signal-safe.
void serial_trace_signal_flush();

}  // namespace hx
