// The configured values, filled once at start-up from the defaults and the
// configuration file into the Settings their owner keeps (the program's
// workspace, which the unattended runs and each fleet member work on too),
// and handed to what reads them: the bus session, the codeplug transfers,
// the S-record codec, the shop log and the dialogs. Each key's default is its
// member's initialiser below, and only there: the configuration starts from
// Settings{}.
#pragma once

#include <cstdint>
#include <string>

namespace hx {

constexpr int16_t RATE_31250 = 0;  // runs the port at 1200 bit/s
constexpr int16_t RATE_9600 = 1;
constexpr int16_t RATE_1200 = 2;
constexpr int16_t RATE_600 = 3;
constexpr int16_t RATE_300 = 4;

// The ranges of the pacing keys.
constexpr int SEND_AHEAD_MAX = 64;            // characters waiting for their echo at most
constexpr int ADAPTER_LATENCY_MAX_MS = 1000;  // the largest allowance a setting may pin

struct Settings {
    int16_t serial_port = 1;       // 1 COM1, 2 COM2
    uint16_t port_base = 0x3F8;    // 0x3F8 COM1, 0x2F8 COM2
    int16_t baud_rate = RATE_1200;     // normal bus traffic
    int16_t current_rate = RATE_1200;  // the rate the port is open at
    int16_t cplug_baud = RATE_9600;    // codeplug transfers
    int16_t reset_radio = 1;
    int16_t checksums = 1;
    std::string serial_device;     // our addition: a device path instead of COMn's
    int16_t verify = 0;            // our addition: read every programming back
    std::string backup_path;       // our addition: save the radio's codeplug here first
    std::string log_file;          // our addition: one line per read or programming here
    // Our additions for serial adapters: characters that may wait for their
    // echo at once (0: learnt from the echoes), and the adapter's delay in ms
    // added to the waits that count from the PC's own characters (-1: learnt).
    int16_t send_ahead = 0;
    int16_t adapter_latency = -1;
};

}  // namespace hx
