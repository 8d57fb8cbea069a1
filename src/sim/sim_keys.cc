/*
 * Turns a PC key into a radio key code and sends it as a two-byte message, or handles it locally
 * as help, the auto release switch or the end. Both lookups give 0 for a key without a code, and
 * the handler sends only a code other than 0.
 */
#include "sim/sim_keys.h"

#include "link/stx.h"
#include "ui/questions.h"
#include "ui/screen.h"

namespace hx {

namespace {

constexpr const char* TEXT_AUTO_ON = "Auto Key Release On";
constexpr const char* TEXT_AUTO_OFF = "Auto Key Release Off";

constexpr uint8_t SCAN_F1 = 0x3B, SCAN_F2 = 0x3C, SCAN_F10 = 0x44;
constexpr uint8_t CHAR_ESC = 0x1B;

// 0 can mean "not found" because no table entry has that code.
uint8_t keypad_code(uint8_t pc_key) {
    for (const KeypadKey& k : KEYPAD_KEYS)
        if (k.pc_key == pc_key) return k.code;
    return 0;
}

uint8_t fkey_code(uint8_t scan) {
    for (const RadioFkey& k : RADIO_FKEYS)
        if (k.scan == scan) return k.code;
    return 0;
}

}  // namespace

const FkeyLabels SIM_LABELS = {
    {"HELP", "AUTO", "", "", "USER 1", "USER 2", "SCAN", "DTMF", ""},
    {"", "RELEASE", "", "", "", "", "", "", ""},
};

void auto_release_show(const SimSettings& sim) {
    area_show(sim.auto_key_release ? TEXT_AUTO_ON : TEXT_AUTO_OFF, AREA_PROMPT);
}

int sim_key_handle(BusSession& session, uint8_t key, SimSettings& sim, BusMessage& bus) {
    area_clear(AREA_MESSAGES);
    uint8_t code = 0;
    int end = 0;
    if (key == 0) {
        // Read for unknown extended keys too; left waiting, the scan code 0x44 of F10 would be
        // taken for the character 'D'.
        const uint8_t scan = static_cast<uint8_t>(key_get());
        if (scan == SCAN_F1) {
            if (help_call() == KC_ESC) end = 1;
        } else if (scan == SCAN_F2) {
            sim.auto_key_release = sim.auto_key_release ? 0 : 1;
            auto_release_show(sim);
        } else if (scan == SCAN_F10) {
            end = 1;
        } else if ((code = fkey_code(scan)) == 0) {
            invalid_key_show();
        }
    } else if (key == CHAR_ESC) {
        end = 1;
    } else if ((code = keypad_code(key)) == 0) {
        invalid_key_show();
    }

    if (code != 0) {
        const LinkStatus status = sim_key_send(session, code, bus);
        // With auto release on, '5' sends 09 37 and then 09 3F. The release is skipped when the
        // key was not sent, and after '-', which is itself the release.
        if (sim.auto_key_release && status == LINK_OK && code != KEY_RELEASE)
            sim_key_send(session, KEY_RELEASE, bus);
    }
    return end;
}

// Overwrites whatever message bus held.
LinkStatus sim_key_send(BusSession& session, uint8_t code, BusMessage& bus) {
    bus.bus_message[0] = KEY_MESSAGE;
    bus.bus_message[1] = code;
    bus.bus_message_length = 2;
    LinkStatus status = LINK_OK;
    stx_send(session, status, bus.bus_message, bus.bus_message_length, 0, 0);
    if (status != LINK_OK) comms_failed_show(status, AREA_ERROR);
    return status;
}

}  // namespace hx
