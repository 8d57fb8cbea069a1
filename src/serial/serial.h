// The serial port driver: opens COM1 or COM2 (or a named device) at a bit
// rate and character format on the serial device its caller hands it, and
// closes it, keeping what it did in the caller's port record.
// The port record keeps what the UART would hold (divisor, line control) and
// the receive ring's sizes; the kernel buffers the received characters, so
// there is no ring and no XOFF is ever sent.
#pragma once

#include <cstdint>
#include <string>

namespace hx {

constexpr int SERIAL_TEXT_MAX = 31;
constexpr int SERIAL_MODEM_TEXTS = 5;
constexpr long UART_CLOCK_BAUD = 115200;  // the divisor's base
constexpr int16_t RING_SIZE_MIN = 1000;
constexpr int16_t RING_SIZE_MAX = 16000;

struct PortRecord {
    char name[SERIAL_TEXT_MAX + 1] = {};
    int16_t port_number = 0;  // 1 COM1, 2 COM2, 0 closed
    int16_t parity = 0;       // 0 none, 1 odd, 2 even
    int16_t data_bits = 0;
    int16_t stop_bits = 0;
    char modem_texts[SERIAL_MODEM_TEXTS][SERIAL_TEXT_MAX + 1] = {};
    // What the UART and the ring would have been set to.
    uint16_t divisor = 0;   // 115200 / rate, low 16 bits
    uint8_t lcr = 0;        // line control: format bits
    long line_rate = 0;     // the rate the line runs at: 115200 / divisor
    int16_t ring_size = 0;  // clamped to 1000..16000
    int16_t high_water = 0;
    int16_t low_water = 0;
    bool flow_control = false;
    // The device opened and, after a failed open, the device's error (errno).
    std::string device;
    int open_error = 0;
    // A number that no earlier open of this record had: the line behind the
    // port may have changed (the link learns its delay afresh).
    uint32_t opens = 0;
};

class SerialDevice;

// The device behind a port number: COM1 /dev/ttyS0, COM2 /dev/ttyS1 (on
// Windows \\.\COM1 and \\.\COM2); empty for other numbers.
std::string serial_default_device(int16_t port_number);

// Open the port on `line` (closing it first when the record says it is open)
// at the path `device` (on Windows COM7 is \\.\COM7), or at the port number's
// default device when `device` is empty. False when the number, rate or format is invalid or the device
// does not open; the record then tells the device and its error.
bool serial_open(PortRecord& port, SerialDevice& line, const char* name, int16_t port_number,
                 long baud, int16_t data_bits, int16_t parity, int16_t stop_bits,
                 int16_t ring_size, const std::string& device = {});
// Close the port; nothing when the record's port number is below 1.
void serial_close(PortRecord& port, SerialDevice& line);

// Why the record's last open failed, for the technician, and what to do, such
// as "/dev/ttyS0: in use by another program: minicom (pid 812)." and a hint on
// the next line; empty after a successful open.
std::string serial_open_failure(const PortRecord& port);

// The bit rate of the open port, 0 when none is open.
long serial_line_rate(const PortRecord& port);

}  // namespace hx
