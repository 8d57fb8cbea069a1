// The radio's command set over the bus: start of a codeplug transfer, reset,
// memory read and write in blocks of 15 bytes, and the bus rate with the
// procedure that moves both ends of the bus to another rate and the search
// that finds a radio left at another rate and brings it back to the normal one.
#pragma once

#include <cstdint>

#include "link/bus_session.h"
#include "link/link_status.h"

namespace hx {

constexpr uint16_t OP_BEGIN_TRANSFER = 0x0021;
constexpr uint16_t OP_RESET = 0x0023;
constexpr uint16_t OP_SET_RATE = 0x002E;
constexpr uint16_t OP_WRITE_MEMORY = 0x0059;
constexpr uint16_t OP_READ_MEMORY = 0x0079;
constexpr int RADIO_BLOCK_BYTES = 15;

LinkStatus radio_begin_transfer(BusSession& bus);
LinkStatus radio_reset(BusSession& bus);
LinkStatus radio_read_memory(BusSession& bus, uint16_t start, uint16_t count, uint8_t* destination);
// With `blocks_sent`, the number of blocks the radio may have heard: those
// whose request began going out, the failed one included.
LinkStatus radio_write_memory(BusSession& bus, uint16_t start, uint16_t count, const uint8_t* source,
                              int* blocks_sent = nullptr);
LinkStatus radio_set_rate(BusSession& bus);
// Moves the radio and the port to the rate code; a LinkStatus or PORT_OPEN_FAILED.
LinkStatus link_switch_rate(BusSession& bus, int16_t code);

// The port's bit rate at a rate code (31250, and any unknown code, run at 1200).
long link_rate_bits_per_second(int16_t code);

constexpr int16_t RATE_NOT_FOUND = -1;
// Looks for a radio that does not answer at the normal rate (a transfer cut
// off at the codeplug rate leaves it there) at the other rates: `first` (the
// codeplug rate) first, then 9600, 1200, 600 and 300, each line speed once
// and never the normal rate's. At each the port is reopened and one rate
// request telling the radio the normal rate goes out, with a short wait for
// its answer. The port is back at the normal rate afterwards. LINK_OK, with
// `found` the code the radio answered at: it has taken up the normal rate.
// LINK_NO_REPLY: no rate answered, `found` is RATE_NOT_FOUND.
// PORT_OPEN_FAILED: the port did not reopen at the normal rate (`found`
// still says whether the radio answered).
LinkStatus link_find_radio(BusSession& bus, int16_t first, int16_t& found);

// Whether a radio answers at the present rate: one memory read of one byte
// at `address`, in one attempt with the search's short wait, nothing
// reported as progress. Harmless to a radio at any stage, and quick when no
// radio is there. LINK_OK when it answered; the byte it read into `value`,
// when given.
LinkStatus radio_probe(BusSession& bus, uint16_t address, uint8_t* value = nullptr);

}  // namespace hx
