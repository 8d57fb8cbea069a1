#include "busmon/bus_monitor.h"

#include <algorithm>
#include <string>

#include "ui/field.h"
#include "ui/help_topics.h"
#include "ui/keys.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "ui/screen_visit.h"
#include "ui/ui_state.h"

namespace hx {

namespace {

constexpr const char* TITLE = "STX Bus Monitor";
constexpr const char* MONITOR_PROMPT = "Press F2 if you wish to send a message";
constexpr const char* MONITOR_MESSAGE = "Monitoring receive data";
constexpr const char* ENTRY_PROMPT1 = "Use ENTER to increase message size";
constexpr const char* ENTRY_PROMPT2 = "Tab & Shift-Tab to move between bytes";

constexpr int16_t ENTRY_CLEARS[] = {AREA_WORK};
constexpr ScreenVisitDef MONITOR_VISIT = {HELP_TOPIC_MONITOR, TITLE, ENTRY_CLEARS,
                                          SCREEN_EXIT_CLEARS};

const FkeyLabels MONITOR_LABELS = {
    {"HELP", "TRANSMIT", "", "", "", "", "", "", ""},
    {"", "MESSAGE", "", "", "", "", "", "", ""},
};
const FkeyLabels ENTRY_LABELS = {
    {"HELP", "SEND", "CANCEL", "CLEAR", "SEND", "RECALL", "", "INSERT", ""},
    {"", "EXPANDED", "ENTRY", "ENTRY", "RAW", "MESS", "", "CHKSUM", ""},
};

constexpr int MESSAGE_CLEAR_BYTES = 48;  // cleared whenever a new message starts
constexpr int BYTE_COLUMNS = 3;          // two digits and a blank

// What the screen does after a key: go on monitoring, go on with a failed
// send's error still to be read, or leave.
enum class After { stay, stay_after_failure, leave };

void byte_show(int16_t col, uint8_t value, int16_t style) {
    text_show(MONITOR_ROW, col, hex_byte_text(value).c_str(), style);
}

// The message being edited, on the bottom line alone: all 27 positions fit
// there (columns 0 to 79), where a received line stops at 26 bytes.
void entry_line_show(const uint8_t* message, int length, int16_t style) {
    rect_clear(Rect{MONITOR_ROW, 0, MONITOR_ROW, 79});
    for (int i = 0; i < std::min(length, MONITOR_MESSAGE_LIMIT); ++i)
        byte_show(static_cast<int16_t>(BYTE_COLUMNS * i), message[i], style);
}

// A new message: the cleared one-byte message 00.
void message_start(BusMessage& bus) {
    std::fill(bus.bus_message, bus.bus_message + MESSAGE_CLEAR_BYTES, 0);
    bus.bus_message_length = 1;
}

// The two's complement of the bytes between the SOM and the cursor.
uint8_t checksum_before(const uint8_t* message, int cursor) {
    unsigned sum = 0;
    for (int i = 1; i < cursor; ++i) sum += message[i];
    return static_cast<uint8_t>(0x100 - (sum & 0xFF));
}

// Deletes the byte at the cursor; a one-byte message stays as it is.
void byte_delete(uint8_t* message, uint16_t& length, int16_t& cursor, int16_t style) {
    if (length <= 1) return;
    if (cursor >= length - 1) {
        cursor = static_cast<int16_t>(length - 2);
    } else {
        std::copy(message + cursor + 1, message + length, message + cursor);
    }
    --length;
    entry_line_show(message, length, style);
}

// Moves and edits that message_edit carries out itself; false for a key it
// hands back.
bool entry_key_act(int16_t key, uint8_t* message, uint16_t& length, int16_t& cursor, int16_t style,
                   int16_t& pos) {
    const int16_t last = static_cast<int16_t>(length - 1);
    switch (key) {
        case KC_TAB:
            cursor = cursor >= last ? 0 : cursor + 1;
            break;
        case KC_SHIFT_TAB:
            cursor = cursor <= 0 ? last : cursor - 1;
            break;
        case KC_HOME:
            cursor = 0;
            break;
        // The last byte of the message: a byte typed past it would never be sent.
        case KC_END:
            cursor = last;
            break;
        case KC_ENTER:
            if (cursor < last) {
                ++cursor;
            } else if (cursor < MONITOR_MESSAGE_LIMIT - 1) {
                ++cursor;  // the new byte is what the buffer holds there
                ++length;
            }
            break;
        case KC_F8:
            if (cursor > 0) message[cursor] = checksum_before(message, cursor);
            return true;
        case KC_F9:
            byte_delete(message, length, cursor, style);
            return true;
        default:
            return false;
    }
    pos = 0;
    return true;
}

// The monitoring prompts, message and labels. A failed send's error shares
// the message's cells and keeps them until the next key.
void monitoring_show(bool failure_shown) {
    help_topic = HELP_TOPIC_MONITOR;
    area_show(MONITOR_PROMPT, AREA_PROMPT);
    if (!failure_shown) area_show(MONITOR_MESSAGE, AREA_MESSAGES_PLAIN);
    fkey_bar_show(MONITOR_LABELS);
}

// Listens until a key is pressed, showing every message that arrives, and
// gives the key's class (KC_INVALID for a key in no class).
int16_t monitoring_key(BusSession& session, BusMessage& bus) {
    for (;;) {
        uint8_t c = 0;
        if (key_poll(c)) {
            const int scan = c == 0 ? key_get() : 0;
            uint8_t ch = 0;
            return key_classify(c, scan, ch);
        }
        // Receive errors are not reported: the monitor keeps listening.
        LinkStatus status;
        stx_receive(session, status, bus.bus_message, bus.bus_message_length, 0, 0);
        if (status == LINK_OK && bus.bus_message_length > 0)
            monitor_line_show(bus.bus_message, bus.bus_message_length, STYLE_NORMAL);
    }
}

// Sends the message raw or expanded and shows what came back under it; true
// when the send failed and its error is on the screen.
bool message_send(BusSession& session, BusMessage& bus, BusMessage& recall, bool expanded) {
    std::copy(bus.bus_message, bus.bus_message + bus.bus_message_length, recall.bus_message);
    recall.bus_message_length = bus.bus_message_length;

    LinkStatus status;
    stx_send(session, status, bus.bus_message, bus.bus_message_length, expanded ? 1 : 0, 1);
    if (status == LINK_TIMEOUT) return false;  // no reply: nothing to show
    if (status == LINK_OK) {
        area_show(TEXT_COMMS_OK, AREA_STATUS);
        monitor_line_show(bus.bus_message, bus.bus_message_length, STYLE_NORMAL);
        return false;
    }
    comms_failed_show(status, AREA_ERROR);
    return true;
}

// Message entry on a fresh bottom line, until the message is sent or dropped.
After message_entry(BusSession& session, BusMessage& bus, BusMessage& recall) {
    help_topic = HELP_TOPIC_MONITOR_ENTRY;
    message_start(bus);
    int16_t cursor = 0;
    area_scroll_up(AREA_WORK_LOW, 1);
    fkey_bar_show(ENTRY_LABELS);
    area_show(ENTRY_PROMPT1, AREA_PROMPT1);
    area_show(ENTRY_PROMPT2, AREA_PROMPT2);
    area_clear(AREA_MESSAGES_PLAIN);

    for (;;) {
        const int16_t k =
            message_edit(bus.bus_message, bus.bus_message_length, cursor, STYLE_BRIGHT);
        switch (k) {
            case KC_F2:
            case KC_F5:
                return message_send(session, bus, recall, k == KC_F2) ? After::stay_after_failure
                                                             : After::stay;
            case KC_F6:
                bus.bus_message_length =
                    std::min<uint16_t>(recall.bus_message_length, MONITOR_MESSAGE_LIMIT);
                std::copy(recall.bus_message, recall.bus_message + bus.bus_message_length,
                          bus.bus_message);
                entry_line_show(bus.bus_message, bus.bus_message_length, STYLE_BRIGHT);
                cursor = 0;
                break;
            case KC_F10:
                // The line being edited goes and the window is back where it was.
                area_scroll_down(AREA_WORK_LOW, 1);
                return After::stay;
            case KC_ESC:
                return After::leave;
            default:
                invalid_key_show();
        }
    }
}

// Acts on a key of monitoring mode.
After monitoring_key_act(BusSession& session, int16_t key, BusMessage& bus,
                          BusMessage& recall) {
    switch (key) {
        case KC_F1:
            cursor_hide();
            return help_call() == KC_ESC ? After::leave : After::stay;
        case KC_F2:
            return message_entry(session, bus, recall);
        case KC_F10:
            return After::leave;
        default:
            invalid_key_show();
            return After::stay;
    }
}

}  // namespace

void monitor_line_show(const uint8_t* bytes, int count, int16_t style) {
    for (int i = 0; i < count; ++i) {
        // Every message starts on a fresh line, and every line holds 26 bytes.
        const int place = i % MONITOR_LINE_BYTES;
        if (place == 0) area_scroll_up(AREA_WORK_LOW, 1);
        byte_show(static_cast<int16_t>(BYTE_COLUMNS * place), bytes[i], style);
    }
}

int16_t message_edit(uint8_t* message, uint16_t& length, int16_t& cursor, int16_t style) {
    CharSet hex;
    charset_hex(hex);
    if (length < 1) length = 1;
    if (cursor < 0 || cursor >= length) cursor = 0;

    std::string field;
    uint8_t loaded = 0;  // what F3 gives back
    int16_t pos = 0;
    auto load = [&] {
        field = hex_byte_text(message[cursor]);
        loaded = message[cursor];
    };
    load();

    for (;;) {
        const int16_t k = field_edit_fixed(MONITOR_ROW, static_cast<int16_t>(BYTE_COLUMNS * cursor),
                                           pos, field, hex);
        if (k == KC_F3) {
            message[cursor] = loaded;
            byte_show(static_cast<int16_t>(BYTE_COLUMNS * cursor), loaded, style);
            pos = 0;
            load();
            continue;
        }
        uint8_t value = 0;
        if (!hex_byte_parse(field, value)) {
            // Every key but F3 is refused, a confirmed Esc too.
            area_show(TEXT_INVALID_NUMBER, AREA_ERROR);
            continue;
        }
        message[cursor] = value;
        byte_show(static_cast<int16_t>(BYTE_COLUMNS * cursor), value, style);
        if (!entry_key_act(k, message, length, cursor, style, pos)) return k;
        load();
    }
}

void bus_monitor(BusSession& session, BusMessage& bus, BusMessage& recall) {
    const ScreenVisit visit(MONITOR_VISIT);
    stx_send_ff(session);
    message_start(bus);
    recall.bus_message_length = bus.bus_message_length;
    std::copy(bus.bus_message, bus.bus_message + bus.bus_message_length, recall.bus_message);

    After after = After::stay;
    while (after != After::leave) {
        const bool failure_shown = after == After::stay_after_failure;
        monitoring_show(failure_shown);
        const int16_t key = monitoring_key(session, bus);
        if (failure_shown) area_show(MONITOR_MESSAGE, AREA_MESSAGES_PLAIN);
        after = monitoring_key_act(session, key, bus, recall);
    }
}

}  // namespace hx
