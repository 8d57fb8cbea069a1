// The STX bus monitor: every message that arrives on the bus shown byte by
// byte in hexadecimal, and a message of up to 27 bytes typed by hand, sent raw
// or expanded, with the reply shown under it. The monitor neither frames nor
// checks what it shows or sends; it works on the bus message buffer and the
// recall copy the caller hands it.
#pragma once

#include <cstdint>

#include "link/bus_message.h"
#include "link/stx.h"

namespace hx {

constexpr int MONITOR_MESSAGE_LIMIT = 27;  // positions 0 to 26: one 80-column line
constexpr int MONITOR_LINE_BYTES = 26;     // a shown line: columns 0, 3, ..., 75
constexpr int16_t MONITOR_ROW = 19;        // new text is always written here

// Runs the monitor until the technician leaves it (F10 while monitoring, or
// the return to the main menu confirmed here or inside help). `recall` is the
// copy of the last message sent (recall_message / recall_length), for F6 in
// message entry.
void bus_monitor(BusSession& session, BusMessage& bus, BusMessage& recall);

// count bytes on fresh lines at the bottom of the monitor window, 26 a line;
// a count of 0 shows nothing.
void monitor_line_show(const uint8_t* bytes, int count, int16_t style);

// Edits the message on the bottom line byte by byte until a key the editing
// does not handle itself; returns that key's class. A byte that is not a
// number holds the cursor: every key but F3 then gives " Invalid number".
int16_t message_edit(uint8_t* message, uint16_t& length, int16_t& cursor, int16_t style);

}  // namespace hx
