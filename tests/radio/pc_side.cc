/*
 * Plays the PC's part on the simulated bus and builds and decodes the framed characters it
 * exchanges. A request gets its checksum first and is then expanded, so the checksum travels as
 * two characters like any other byte. Waits are measured from the bus's own clock, and running out
 * of time shows only as a shorter or empty result.
 */
#include "pc_side.h"

namespace hx::test {

std::vector<uint8_t> with_checksum(std::vector<uint8_t> bytes) {
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    // The checksum brings the sum of all bytes to 0 modulo 256: 0x01 0x02 gets 0xFD.
    bytes.push_back(static_cast<uint8_t>(0u - sum));
    return bytes;
}

std::vector<uint8_t> expand(uint8_t som, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out = {som};
    for (uint8_t b : bytes) {
        // High nibble first: 0x5C becomes 0x35 0x3C.
        out.push_back(static_cast<uint8_t>(0x30 + (b >> 4)));
        out.push_back(static_cast<uint8_t>(0x30 + (b & 0x0F)));
    }
    return out;
}

std::vector<uint8_t> collapse(const std::vector<uint8_t>& chars) {
    std::vector<uint8_t> out;
    // Starts past the SOM; a last character without a partner is dropped. The checksum byte, if
    // present, stays in the result.
    for (size_t i = 1; i + 1 < chars.size(); i += 2) {
        out.push_back(
            static_cast<uint8_t>(((chars[i] - 0x30) << 4) | ((chars[i + 1] - 0x30) & 0x0F)));
    }
    return out;
}

std::vector<uint8_t> request(uint16_t opcode, uint8_t length, uint16_t address,
                             const std::vector<uint8_t>& payload) {
    // Opcode and address go high byte first. The length is sent as given, not checked against the
    // payload.
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(opcode >> 8), static_cast<uint8_t>(opcode),
                                  length, static_cast<uint8_t>(address >> 8),
                                  static_cast<uint8_t>(address)};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return expand(0x04, with_checksum(bytes));
}

bool Heard::has_errors() const {
    for (uint8_t e : errors) {
        if (e != 0) return true;
    }
    return false;
}

Heard PcSide::send(const std::vector<uint8_t>& chars) {
    Heard echoes;
    for (uint8_t ch : chars) {
        bus_.write_char(ch);
        RxChar c;
        if (!bus_.read_char(c, bus_.now_us() + 20'000)) break;
        echoes.chars.push_back(c.ch);
        echoes.errors.push_back(c.errors);
    }
    return echoes;
}

Heard PcSide::listen(int64_t silence_us) {
    Heard heard;
    RxChar c;
    // The deadline is renewed after each character, so silence_us limits the gap, not the total
    // time.
    while (bus_.read_char(c, bus_.now_us() + silence_us)) {
        heard.chars.push_back(c.ch);
        heard.errors.push_back(c.errors);
    }
    return heard;
}

Heard PcSide::next_message(int64_t within_us) {
    Heard heard;
    RxChar c;
    if (!bus_.read_char(c, bus_.now_us() + within_us)) return heard;
    heard.chars.push_back(c.ch);
    heard.errors.push_back(c.errors);
    Heard rest = listen(50'000);
    heard.chars.insert(heard.chars.end(), rest.chars.begin(), rest.chars.end());
    heard.errors.insert(heard.errors.end(), rest.errors.begin(), rest.errors.end());
    return heard;
}

Heard PcSide::exchange(const std::vector<uint8_t>& chars, int64_t silence_us) {
    // The echoes are dropped, so a missing one goes unreported here.
    send(chars);
    return listen(silence_us);
}

}  // namespace hx::test
