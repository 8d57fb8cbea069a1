// The radio's command set over the bus: start of a codeplug transfer, reset,
// memory read and write in blocks of 15 bytes, and the bus rate with the
// procedure that moves both ends of the bus to another rate.
#pragma once

#include <cstdint>

#include "link/link_status.h"

namespace hx {

constexpr uint16_t OP_BEGIN_TRANSFER = 0x0021;
constexpr uint16_t OP_RESET = 0x0023;
constexpr uint16_t OP_SET_RATE = 0x002E;
constexpr uint16_t OP_WRITE_MEMORY = 0x0059;
constexpr uint16_t OP_READ_MEMORY = 0x0079;
constexpr int RADIO_BLOCK_BYTES = 15;

LinkStatus radio_begin_transfer();
LinkStatus radio_reset();
LinkStatus radio_read_memory(uint16_t start, uint16_t count, uint8_t* destination);
// With `blocks_sent`, the number of blocks the radio may have heard: those
// whose request began going out, the failed one included.
LinkStatus radio_write_memory(uint16_t start, uint16_t count, const uint8_t* source,
                              int* blocks_sent = nullptr);
LinkStatus radio_set_rate();
// Moves the radio and the port to the rate code; a LinkStatus or PORT_OPEN_FAILED.
LinkStatus link_switch_rate(int16_t code);

// Optional progress report during multi-block transfers, called as each
// block starts: block (from 1) of blocks.
using TransferProgress = void (*)(int block, int blocks);
void radio_progress_install(TransferProgress progress);  // nullptr: none

}  // namespace hx
