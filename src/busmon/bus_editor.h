// The STX bus editor: one framed request composed byte by byte in a hex grid
// (opcode, length, address, payload; the SOM, expansion and checksum are the
// link's), sent with F2, and the radio's framed reply shown in a second grid
// laid out the same way. Both buffers live only while the screen is open;
// the message goes to the link and back through the BusMessage it is handed.
#pragma once

#include <cstdint>

#include "editor/hex_grid.h"
#include "link/bus_message.h"
#include "link/bus_session.h"
#include "ui/keys.h"

namespace hx {

constexpr int16_t BUS_TX_CELLS = 48;
constexpr int16_t BUS_RX_CELLS = 255;  // the receive buffer; its first 48 cells are shown
constexpr HexGridGeometry BUS_TX_GRID = {BUS_TX_CELLS, 3, 9, 8};
constexpr HexGridGeometry BUS_RX_GRID = {48, 3, 17, 8};
constexpr uint16_t BUS_READ_OPCODE = 0x0079;  // carries no payload whatever its length says
// The payload starts at cell 5; a longer one would come from cells past the grid.
constexpr int BUS_MAX_PAYLOAD = BUS_TX_CELLS - 5;

constexpr const char* BUS_EDITOR_TITLE = "STX Bus Editor";
constexpr const char* BUS_EDITOR_PROMPT = "Enter message for TX omitting SOM";
constexpr const char* BUS_TX_TITLE = "Transmission buffer";
constexpr const char* BUS_RX_TITLE = "Receive buffer";
constexpr const char* TEXT_MESSAGE_TOO_LONG = "Message too long for buffer";
extern const FkeyLabels BUS_EDITOR_LABELS;

// Runs until F10 or a confirmed Esc.
void bus_editor(BusSession& session, BusMessage& bus);

}  // namespace hx
