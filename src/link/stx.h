// Timed transfers on the echoing bus: the framed request with its reply and
// five attempts (or one, with a shorter wait for the reply), a caller's raw
// or expanded message, the wait for the next message with the
// display-message acknowledgement, and the single 0xFF.
// Nothing here is shown on the screen; every result is a LinkStatus.
#pragma once

#include <cstdint>

#include "link/bus_session.h"
#include "link/link_status.h"

namespace hx {

constexpr uint8_t STX_REQUEST_SOM = 0x04;
constexpr int STX_MAX_PAYLOAD = 255;
constexpr int STX_REPLY_ROOM = 6 + STX_MAX_PAYLOAD;  // a reply record never needs more
constexpr int STX_MAX_SEND = 530;
constexpr int STX_MAX_MESSAGE = 511;

// What a transfer that ends refused leaves in the caller's buffer: nothing
// (the buffer stays as it was, as after every failure), or the radio's
// refusal reply laid out as a reply.
enum class StxRefusal : uint8_t { DROP, DELIVER };

// Build a framed request from the first payload_count bytes of buffer, send it
// and take the framed reply into buffer (positions 1-5 the header, 6.. the
// payload); up to five attempts. `room` is the size of buffer: a reply is cut
// to it. With `sent`, it is set true once an attempt began putting the
// request on the bus (the radio may have heard it, whatever the result) and
// left alone when none did (a bus that never fell quiet).
LinkStatus stx_transact(BusSession& bus, LinkStatus& status, uint8_t* buffer, uint16_t address, uint16_t length,
                        uint16_t opcode, uint16_t som, uint16_t payload_count,
                        int room = STX_REPLY_ROOM, StxRefusal refusal = StxRefusal::DROP,
                        bool* sent = nullptr);
// The same request in one attempt only, its wait for the reply's SOM cut to
// reply_units (at most the usual 1900; the device's delay still comes on
// top): for asking whether anything answers at all, where silence is an
// expected outcome and a radio that is there answers at once. A refusal
// leaves the buffer as it was.
LinkStatus stx_transact_once(BusSession& bus, LinkStatus& status, uint8_t* buffer, uint16_t address, uint16_t length,
                             uint16_t opcode, uint16_t som, uint16_t payload_count, int reply_units,
                             int room = STX_REPLY_ROOM);
// One attempt at sending the caller's message; with want_reply the next
// message replaces it. `room` is the size of message.
LinkStatus stx_send(BusSession& bus, LinkStatus& status, uint8_t* message, uint16_t& length, int16_t expanded,
                    int16_t want_reply, int room = STX_MAX_SEND);
// The next message. Its wait for a start character also ends, as
// LINK_TIMEOUT, as soon as a key waits on the session's key_wake keyboard; a
// message that has begun is always read to its end.
LinkStatus stx_receive(BusSession& bus, LinkStatus& status, uint8_t* message, uint16_t& length, int16_t expanded,
                       int16_t acknowledge, int room = STX_MAX_SEND);
void stx_send_ff(BusSession& bus);

}  // namespace hx
