/*
 * Opens and closes a serial port on behalf of a PortRecord, which keeps the settings a UART would
 * hold while a SerialDevice does the real input and output. Opening checks the request, works out
 * divisor, line control and ring marks in the record, then opens the device at the resulting rate.
 * A nonzero port_number marks the record as open; it is set only after the device has opened, and
 * closing and the rate query depend on it.
 */
#include "serial/serial.h"

#include <cerrno>
#include <cstring>

#include "platform/serial_device.h"
#include "platform/serial_ports.h"

namespace hx {

namespace {

// Set at every open; nothing in the program sends them.
constexpr const char* MODEM_TEXTS[SERIAL_MODEM_TEXTS] = {"ATDT", "~~~+++~~ATH0|", "ATZ|", "ATS0=1|",
                                                         "ATS0=0|"};

// Line control register bits of the character format.
constexpr uint8_t LCR_TWO_STOP_BITS = 0x04;
constexpr uint8_t LCR_PARITY_BITS[] = {0x00, 0x08, 0x18};  // none, odd, even

// Needs room for SERIAL_TEXT_MAX + 1 characters: strncpy leaves a text of full length
// unterminated, so the last cell is set by hand. A null source gives an empty text.
void text_copy(char* to, const char* from) {
    std::strncpy(to, from ? from : "", SERIAL_TEXT_MAX);
    to[SERIAL_TEXT_MAX] = '\0';
}

bool open_failed(PortRecord& record, int error) {
    record.open_error = error;
    return false;
}

// The divisor as the UART takes it; false for a rate it cannot be set to.
bool uart_set_rate(PortRecord& record, long baud) {
    if (baud <= 0) return false;
    // Whole division, so line_rate can differ from the rate asked for; a baud above
    // UART_CLOCK_BAUD gives 0 and is refused.
    const auto divisor = static_cast<uint16_t>(UART_CLOCK_BAUD / baud);
    if (divisor == 0) return false;
    record.divisor = divisor;
    record.line_rate = UART_CLOCK_BAUD / divisor;
    return true;
}

// The range checks come first because parity indexes LCR_PARITY_BITS. 7 data bits, even parity and
// 1 stop bit give 0x02 | 0x00 | 0x18 = 0x1A.
bool uart_set_format(PortRecord& record, int16_t parity, int16_t data_bits, int16_t stop_bits) {
    if (parity < 0 || parity > 2 || data_bits < 5 || data_bits > 8 || stop_bits < 1 ||
        stop_bits > 2) {
        return false;
    }
    record.lcr = static_cast<uint8_t>((data_bits - 5) | (stop_bits == 2 ? LCR_TWO_STOP_BITS : 0) |
                                      LCR_PARITY_BITS[parity]);
    record.parity = parity;
    record.data_bits = data_bits;
    record.stop_bits = stop_bits;
    return true;
}

void ring_set(PortRecord& record, int16_t ring_size) {
    int size = ring_size;
    if (size < RING_SIZE_MIN) size = RING_SIZE_MIN;
    if (size > RING_SIZE_MAX) size = RING_SIZE_MAX;
    record.ring_size = static_cast<int16_t>(size);
    // Marks follow the clamped size: a ring of 400 would get 300 and 100.
    record.high_water = static_cast<int16_t>(size * 3 / 4);
    record.low_water = static_cast<int16_t>(size / 4);
    record.flow_control = true;
}

}  // namespace

std::string serial_default_device(int16_t port_number) {
    if (port_number < 1 || port_number > 2) return {};
    return serial_port_default_device(port_number);
}

bool serial_open(PortRecord& record, SerialDevice& port, const char* name, int16_t port_number,
                 long baud, int16_t data_bits, int16_t parity, int16_t stop_bits,
                 int16_t ring_size, const std::string& device) {
    if (port_number < 1 || port_number > 2) return open_failed(record, EINVAL);
    // Reopening closes the earlier port first, so a failure after this point leaves the record
    // closed.
    if (record.port_number != 0) serial_close(record, port);
    record.device =
        device.empty() ? serial_default_device(port_number) : serial_port_device_name(device);
    record.open_error = 0;
    if (!uart_set_rate(record, baud)) return open_failed(record, EINVAL);
    if (!uart_set_format(record, parity, data_bits, stop_bits)) return open_failed(record, EINVAL);
    ring_set(record, ring_size);

    const LineSettings line{record.line_rate, data_bits, parity, stop_bits};
    const int error = port.open(record.device, line);
    if (error != 0) return open_failed(record, error);
    port.discard_input();  // nothing left over from before the open

    text_copy(record.name, name);
    record.port_number = port_number;
    ++record.opens;
    for (int i = 0; i < SERIAL_MODEM_TEXTS; ++i) text_copy(record.modem_texts[i], MODEM_TEXTS[i]);
    return true;
}

void serial_close(PortRecord& record, SerialDevice& port) {
    if (record.port_number < 1) return;
    port.close();
    record.port_number = 0;
}

std::string serial_open_failure(const PortRecord& record) {
    if (record.open_error == 0) return {};
    return serial_port_open_diagnosis(record.device, record.open_error);
}

long serial_line_rate(const PortRecord& record) {
    // line_rate outlives a close and is set even when the open then fails, hence the test of
    // port_number.
    return record.port_number > 0 ? record.line_rate : 0;
}

}  // namespace hx
