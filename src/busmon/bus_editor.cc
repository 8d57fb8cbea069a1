/*
 * Composes one request in a hex grid, sends it on F2 and lays the reply out in a second grid.
 * bus_editor loops over hex_grid_edit and hands F2 to message_send, which splits the cells into
 * opcode, length, address and payload and calls the link, then reply_show when the radio answered
 * or refused. One BusMessage carries the payload out and the reply back, so the reply is copied
 * into rx before a later send overwrites it.
 */
#include "busmon/bus_editor.h"

#include <algorithm>
#include <cstring>

#include "link/stx.h"
#include "ui/help_topics.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "ui/screen_visit.h"
#include "ui/texts.h"

namespace hx {

const FkeyLabels BUS_EDITOR_LABELS = {
    {"HELP", "SEND", "CANCEL", "CLEAR", "", "", "", "", ""},
    {"", "MESSAGE", "ENTRY", "ENTRY", "", "", "", "", ""},
};

namespace {

constexpr int16_t ENTRY_CLEARS[] = {AREA_WORK, AREA_MESSAGES_PLAIN};
constexpr ScreenVisitDef BUS_EDITOR_VISIT = {HELP_TOPIC_BUS_EDITOR, BUS_EDITOR_TITLE, ENTRY_CLEARS,
                                             SCREEN_EXIT_CLEARS};

constexpr Rect RECEIVE_PART = {14, 0, 19, 79};
constexpr int16_t TX_TITLE_ROW = 6, RX_TITLE_ROW = 14, TITLE_COL = 8;

// The screen's two buffers and their grids.
struct BusEditor {
    // Holds references only, so the session and the message must outlive the editor.
    BusEditor(BusSession& line, BusMessage& message) : session(line), bus(message) {}
    BusSession& session;
    BusMessage& bus;
    uint16_t tx[BUS_TX_CELLS] = {};
    uint16_t rx[BUS_RX_CELLS] = {};
    HexGrid tx_grid;
    HexGrid rx_grid;
};

// The reply record in bus_message (1 opcode, 3 length, 4-5 address, then the
// payload) into the receive buffer from cell 0, cut to the buffer.
void reply_show(BusEditor& e) {
    // Five header cells precede the payload: a length of 3 fills 8 cells, and 255 would give 260,
    // cut to 255.
    const int n = e.bus.bus_message[3];
    const int cells = std::min(n + 5, static_cast<int>(BUS_RX_CELLS));
    for (int i = 0; i < cells; ++i) e.rx[i] = e.bus.bus_message[i + 1];
    hex_grid_show(e.rx_grid, e.rx, BUS_RX_GRID, BUS_RX_TITLE, RX_TITLE_ROW, TITLE_COL);
    // Editing of the request starts again on its first cell.
    e.tx_grid.cursor_row = 0;
    e.tx_grid.cursor_col = 0;
}

void message_send(BusEditor& e) {
    const uint16_t opcode = static_cast<uint16_t>(e.tx[0] << 8 | e.tx[1]);
    const uint16_t length = e.tx[2];
    const uint16_t address = static_cast<uint16_t>(e.tx[3] << 8 | e.tx[4]);
    // A read's length still goes to the link as typed; only the count of payload bytes sent with
    // it becomes 0.
    const uint16_t payload = opcode == BUS_READ_OPCODE ? 0 : length;
    if (payload > BUS_MAX_PAYLOAD) {
        area_show(TEXT_MESSAGE_TOO_LONG, AREA_ERROR);
        return;
    }

    std::fill(e.rx, e.rx + BUS_RX_GRID.count, 0);
    std::memset(e.bus.bus_message, 0, BUS_TX_CELLS);
    // The payload goes in from byte 0 without its header, since opcode, length and address travel
    // as arguments.
    for (int i = 0; i < payload; ++i) e.bus.bus_message[i] = static_cast<uint8_t>(e.tx[5 + i]);
    rect_clear(RECEIVE_PART);

    LinkStatus status;
    stx_transact(e.session, status, e.bus.bus_message, address, length, opcode, STX_REQUEST_SOM, payload,
                 static_cast<int>(sizeof e.bus.bus_message), StxRefusal::DELIVER);
    if (status == LINK_OK) {
        area_show(TEXT_COMMS_OK, AREA_STATUS);
        reply_show(e);
        return;
    }
    comms_failed_show(status, AREA_ERROR);
    // A refusal also leaves a reply to show, because the call asks for StxRefusal::DELIVER.
    if (status == LINK_REFUSED) reply_show(e);
}

}  // namespace

void bus_editor(BusSession& session, BusMessage& bus) {
    const ScreenVisit visit(BUS_EDITOR_VISIT);
    BusEditor e(session, bus);
    fkey_bar_show(BUS_EDITOR_LABELS);
    hex_grid_show(e.tx_grid, e.tx, BUS_TX_GRID, BUS_TX_TITLE, TX_TITLE_ROW, TITLE_COL);
    area_show(BUS_EDITOR_PROMPT, AREA_PROMPT1);

    for (;;) {
        const int16_t k = hex_grid_edit(e.tx_grid, e.tx, BUS_TX_GRID);
        if (k == KC_ESC || k == KC_F10) break;
        if (k == KC_F2)
            message_send(e);
        else
            invalid_key_show();
    }
}

}  // namespace hx
