// The bus frame at byte level: the expanded form (each byte as two nibble
// characters 0x30 + nibble), the checksum, and the characters of a framed
// request. Pure functions over the caller's buffers; they never write past
// the room they are given.
#pragma once

#include <cstdint>

namespace hx {

constexpr int FRAME_HEADER_BYTES = 6;  // SOM, opcode (2), length, address (2)
constexpr uint8_t NIBBLE_BASE = 0x30;
// The characters of a frame with n payload bytes: the SOM, then the header,
// payload and checksum expanded.
constexpr int frame_chars(int payload) {
    return 1 + 2 * (payload + FRAME_HEADER_BYTES);
}
constexpr int FRAME_MAX_CHARS = frame_chars(255);

// The two characters of one byte: high nibble first.
void expand_byte(uint8_t byte, uint8_t* pair);
// A pair of characters back into a byte (kept to 8 bits, whatever the pair).
uint8_t decode_pair(uint8_t high, uint8_t low);
// The checksum that makes `count` bytes plus itself add up to 0 modulo 256.
uint8_t frame_checksum(const uint8_t* bytes, int count);

// The characters of a framed request into `chars` (room FRAME_MAX_CHARS):
// SOM, then opcode, length, address, payload and checksum expanded. Returns
// the number of characters. payload_count must be 0 to 255.
int frame_build(uint8_t* chars, uint8_t som, uint16_t opcode, uint8_t length, uint16_t address,
                const uint8_t* payload, int payload_count);

// A received expanded message into bytes: the first character as it is, then
// one byte per pair of the characters after it; an unpaired last character is
// dropped. At most `room` bytes are written; returns how many.
int expanded_decode(const uint8_t* chars, int count, uint8_t* bytes, int room);

}  // namespace hx
