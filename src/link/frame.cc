/*
 * Builds the characters of a bus request and turns received characters back into bytes. Header and
 * payload are first gathered as plain bytes, so the checksum covers them before expansion.
 * Decoding does not verify the checksum.
 */
#include "link/frame.h"

namespace hx {

void expand_byte(uint8_t byte, uint8_t* pair) {
    pair[0] = static_cast<uint8_t>(NIBBLE_BASE + (byte >> 4));
    pair[1] = static_cast<uint8_t>(NIBBLE_BASE + (byte & 0x0F));
}

uint8_t decode_pair(uint8_t high, uint8_t low) {
    // The pair 0x3A, 0x35 gives 10 * 16 + 5 = 0xA5. Characters outside 0x30 to 0x3F are not
    // rejected; the result just wraps.
    return static_cast<uint8_t>((high - NIBBLE_BASE) * 16 + (low - NIBBLE_BASE));
}

uint8_t frame_checksum(const uint8_t* bytes, int count) {
    unsigned sum = 0;
    for (int i = 0; i < count; ++i) sum += bytes[i];
    // Unsigned negation wraps: a sum of 0x1F0 gives 0x10, and 0x200 ends in a zero byte.
    return static_cast<uint8_t>(0u - sum);
}

int frame_build(uint8_t* chars, uint8_t som, uint16_t opcode, uint8_t length, uint16_t address,
                const uint8_t* payload, int payload_count) {
    if (payload_count < 0) payload_count = 0;
    if (payload_count > 255) payload_count = 255;
    // Bytes 1 to 6 + N of the frame; byte 0, the SOM, never travels expanded.
    uint8_t bytes[FRAME_HEADER_BYTES + 255];
    int n = 0;
    bytes[n++] = static_cast<uint8_t>(opcode >> 8);
    bytes[n++] = static_cast<uint8_t>(opcode);
    bytes[n++] = length;
    bytes[n++] = static_cast<uint8_t>(address >> 8);
    bytes[n++] = static_cast<uint8_t>(address);
    for (int i = 0; i < payload_count; ++i) bytes[n++] = payload[i];
    // The sum runs from the opcode to the last payload byte; the SOM is left out.
    bytes[n] = frame_checksum(bytes, n);
    ++n;

    chars[0] = som;
    for (int i = 0; i < n; ++i) expand_byte(bytes[i], chars + 1 + 2 * i);
    return 1 + 2 * n;
}

int expanded_decode(const uint8_t* chars, int count, uint8_t* bytes, int room) {
    if (count < 1 || room < 1) return 0;
    bytes[0] = chars[0];
    int n = 1;
    for (int i = 1; i + 1 < count && n < room; i += 2)
        bytes[n++] = decode_pair(chars[i], chars[i + 1]);
    return n;
}

}  // namespace hx
