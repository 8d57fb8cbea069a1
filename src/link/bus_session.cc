#include "link/bus_session.h"

#include "link/radio_commands.h"

namespace hx {

namespace {

// The character format of the bus, and what the port record keeps of it.
constexpr const char* PORT_NAME = "COM";
constexpr int16_t PORT_DATA_BITS = 7;
constexpr int16_t PORT_PARITY_EVEN = 2;
constexpr int16_t PORT_STOP_BITS = 1;
constexpr int16_t PORT_RING_SIZE = 1024;

}  // namespace

// The unit is a fixed 0.499 ms on the monotonic clock; there is nothing to
// measure, but a port open still starts from a known unit.
void link_calibrate(BusSession& bus) { bus.unit_us = LINK_UNIT_US; }

BusSettings bus_settings_from(const Settings& settings) {
    BusSettings wanted;
    wanted.serial_port = settings.serial_port;
    wanted.serial_device = settings.serial_device;
    wanted.baud_rate = settings.baud_rate;
    wanted.pacing = {settings.send_ahead, settings.adapter_latency};
    return wanted;
}

void bus_configure(BusSession& bus, const BusSettings& settings) {
    bus.serial_port = settings.serial_port == 2 ? 2 : 1;
    bus.serial_device = settings.serial_device;
    bus.baud_rate = settings.baud_rate;
    bus.current_rate = settings.baud_rate;
    bus.pacing = settings.pacing;
}

LinkStatus bus_open(BusSession& bus) {
    link_calibrate(bus);
    if (bus.device == nullptr) return PORT_OPEN_FAILED;
    const bool opened = serial_open(bus.port, *bus.device, PORT_NAME, bus.serial_port,
                                    link_rate_bits_per_second(bus.current_rate), PORT_DATA_BITS,
                                    PORT_PARITY_EVEN, PORT_STOP_BITS, PORT_RING_SIZE,
                                    bus.serial_device);
    return opened ? LINK_OK : PORT_OPEN_FAILED;
}

LinkStatus bus_open_normal(BusSession& bus) {
    bus.current_rate = bus.baud_rate;
    return bus_open(bus);
}

void bus_close(BusSession& bus) {
    if (bus.device != nullptr) serial_close(bus.port, *bus.device);
}

std::string bus_device(const BusSettings& settings) {
    if (!settings.serial_device.empty()) return settings.serial_device;
    return serial_default_device(settings.serial_port == 2 ? 2 : 1);
}

std::string bus_open_failure(const BusSession& bus) { return serial_open_failure(bus.port); }

}  // namespace hx
