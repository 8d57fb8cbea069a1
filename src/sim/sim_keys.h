// The radio's keys from the PC keyboard, shared by the keypad and the front
// cover simulators: the key table, the function keys that stand for radio
// keys, the auto key release kept for the whole run, and the key message on
// the bus. Nothing here reads the bus.
#pragma once

#include <cstdint>

#include "link/bus_message.h"
#include "link/bus_session.h"
#include "link/link_status.h"
#include "ui/keys.h"

namespace hx {

// What the simulators keep between visits, for the whole program run.
struct SimSettings {
    int16_t auto_key_release = 1;  // 1 On: every key message is followed by KEY_RELEASE

    void reset() { auto_key_release = 1; }
};

constexpr uint8_t KEY_MESSAGE = 0x09;
constexpr uint8_t KEY_RELEASE = 0x3F;

struct KeypadKey {
    uint8_t pc_key;
    uint8_t code;
};
// The codes run '1' to '9', '*', '0', '#': the code of '0' lies between '*' and '#'.
constexpr KeypadKey KEYPAD_KEYS[] = {
    {'1', 0x33}, {'2', 0x34}, {'3', 0x35},        {'4', 0x36}, {'5', 0x37},
    {'6', 0x38}, {'7', 0x39}, {'8', 0x3A},        {'9', 0x3B}, {'*', 0x3C},
    {'0', 0x3D}, {'#', 0x3E}, {'-', KEY_RELEASE},
};

// The function keys that stand for radio keys, by their scan codes.
struct RadioFkey {
    uint8_t scan;
    uint8_t code;
};
constexpr RadioFkey RADIO_FKEYS[] = {
    {0x3F, 0x45},  // F5 User 1
    {0x40, 0x48},  // F6 User 2
    {0x41, 0x4B},  // F7 Scan
    {0x42, 0x4E},  // F8 DTMF
};

// Both simulators' function-key labels.
extern const FkeyLabels SIM_LABELS;

// "Auto Key Release On" or "... Off" in AREA_PROMPT.
void auto_release_show(const SimSettings& sim);

// One key as key_get or key_poll delivered it (0: an extended key, whose scan
// code is read here). 1 when the simulator is to end, else 0.
int sim_key_handle(BusSession& session, uint8_t key, SimSettings& sim, BusMessage& bus);
// The key message 0x09 code, raw, no reply awaited; a failure is shown in
// AREA_ERROR. The link's status.
LinkStatus sim_key_send(BusSession& session, uint8_t code, BusMessage& bus);

}  // namespace hx
