// One serial line to the radio and everything the link keeps about it: the
// device in use, the port record, the rates of the bus, how the characters
// are paced and what the echoes taught, the trace, and who is told of the
// transfers. The entry point makes one (the interactive program in its
// workspace, an unattended run, each fleet member) and hands it to every
// transfer; nothing of it is program-wide.
#pragma once

#include <cstdint>
#include <string>

#include "link/link_pacing.h"
#include "link/link_status.h"
#include "config/settings.h"
#include "platform/keyboard.h"
#include "platform/serial_device.h"
#include "serial/serial.h"

namespace hx {

class SerialTrace;

constexpr int64_t LINK_UNIT_US = 499;  // the unit every limit of the link counts in
constexpr uint8_t STX_REPLY_SOM = 0x1C;

// Which way the blocks of a multi-block transfer go.
enum class TransferWay { READ, WRITE };

// Told of a multi-block transfer as each block starts: which way the blocks
// go, and block (from 1) of blocks. Whoever shows the progress owns the
// object, with whatever it keeps between blocks, and installs it in the
// session for as long as it shows.
class TransferProgress {
  public:
    virtual void block_starts(TransferWay way, int block, int blocks) = 0;
    // The transfers it was shown for are over (their outcome follows):
    // nothing of them should stay shown.
    virtual void transfers_over() {}

  protected:
    ~TransferProgress() = default;
};

// Told true as the rate switch takes the bus away from its normal rate and
// false once the bus is back there (or the port is lost), so that the program
// can keep its ending signals off meanwhile.
using RateAwayWatch = void (*)(bool away);

struct BusSession;
// Told once as a line that has echoed falls silent: an attempt heard nothing
// back, not even the PC's own characters (the radio stopped answering, or the
// cable came off), while its retries and any clean-up are still to come.
// Told again only after an echo has come back since.
using LinkSilenceWatch = void (*)(const BusSession& bus);

// Where and how the port opens: the configured port and device, the rate of
// normal traffic and how its characters are paced.
struct BusSettings {
    int16_t serial_port = 1;       // 1 COM1, 2 COM2
    std::string serial_device;     // a device path instead of COMn's
    int16_t baud_rate = RATE_1200;  // normal bus traffic
    PacingSettings pacing;
};

struct BusSession {
    // The line in use: the platform's serial port, a test's bus, or the
    // trace over either. nullptr: none, every open fails.
    SerialDevice* device = nullptr;
    // The port record: the device opened, its rate, how often it was opened.
    PortRecord port;
    // The configured port, device and normal rate, and the rate the port is
    // open at now.
    int16_t serial_port = 1;
    std::string serial_device;
    int16_t baud_rate = RATE_1200;
    int16_t current_rate = RATE_1200;
    // How characters are paced, and what the echoes taught.
    PacingSettings pacing;
    PacingLearnt learnt;
    // The timing unit and the reply's start character.
    int64_t unit_us = LINK_UNIT_US;
    uint8_t reply_som = STX_REPLY_SOM;
    // The trace over the device, when one runs: it is written out as every
    // transfer ends.
    SerialTrace* trace = nullptr;
    // Told of the transfers: the blocks of a multi-block transfer, the bus
    // leaving its normal rate, the line falling silent; and the keyboard
    // whose key ends a screen's wait for a message. nullptr: none.
    TransferProgress* progress = nullptr;
    RateAwayWatch rate_watch = nullptr;
    LinkSilenceWatch silence_watch = nullptr;
    Keyboard* key_wake = nullptr;

    explicit BusSession(SerialDevice* line = nullptr) : device(line) {}
    BusSession(const BusSession&) = delete;
    BusSession& operator=(const BusSession&) = delete;
};

// What the settings ask of the bus: their port, device, normal rate and pacing.
BusSettings bus_settings_from(const Settings& settings);
// The session takes the configured port, device, rate and pacing; the port
// is not opened (bus_open does it).
void bus_configure(BusSession& bus, const BusSettings& settings);
// (Re)opens the port at current_rate, the timing measured afresh: 0 or
// PORT_OPEN_FAILED. The rate switch reopens it so.
LinkStatus bus_open(BusSession& bus);
// Opens the port at the normal rate: 0 or PORT_OPEN_FAILED.
LinkStatus bus_open_normal(BusSession& bus);
// Closes the port when it is open.
void bus_close(BusSession& bus);
// The device a port so configured opens: serial_device, else the COM port's.
std::string bus_device(const BusSettings& settings);
// Why the port did not open, for the technician ("" when it did).
std::string bus_open_failure(const BusSession& bus);

// Measure the timing unit afresh (called before every port open).
void link_calibrate(BusSession& bus);

}  // namespace hx
