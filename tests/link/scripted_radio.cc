#include "scripted_radio.h"

#include "link/frame.h"
#include "link/radio_commands.h"
#include "link/stx.h"

namespace hx::test {

std::vector<uint8_t> frame(uint16_t opcode, uint8_t length, uint16_t address,
                           const std::vector<uint8_t>& payload, uint8_t som) {
    std::vector<uint8_t> chars(FRAME_MAX_CHARS);
    const int n = frame_build(chars.data(), som, opcode, length, address, payload.data(),
                              static_cast<int>(payload.size()));
    chars.resize(n);
    return chars;
}

std::vector<uint8_t> expanded(uint8_t byte) {
    uint8_t pair[2];
    expand_byte(byte, pair);
    return {pair[0], pair[1]};
}

ScriptedRadio::ScriptedRadio(ScriptedBus& bus) : bus_(bus) {
    bus_.on_write = [this](uint8_t ch) { take(ch); };
}

void ScriptedRadio::take(uint8_t ch) {
    // The request SOM never appears inside the expanded rest: it always starts afresh.
    if (ch == STX_REQUEST_SOM) chars_.clear();
    if (chars_.empty() && ch != STX_REQUEST_SOM) return;
    chars_.push_back(ch);
    if (chars_.size() < 11) return;
    auto byte = [this](int i) { return decode_pair(chars_[2 * i - 1], chars_[2 * i]); };
    Request r;
    r.opcode = static_cast<uint16_t>(byte(1) << 8 | byte(2));
    r.length = byte(3);
    r.address = static_cast<uint16_t>(byte(4) << 8 | byte(5));
    // A read asks for `length` bytes and carries none; the others carry them.
    const int payload = r.opcode == OP_READ_MEMORY ? 0 : r.length;
    if (static_cast<int>(chars_.size()) < frame_chars(payload)) return;
    for (int i = 0; i < payload; ++i) r.payload.push_back(byte(6 + i));
    r.end_us = bus_.now_us();
    r.baud = bus_.line.baud;
    chars_.clear();
    requests.push_back(r);

    const std::optional<std::vector<uint8_t>> reply = answer ? answer(r) : memory_answer(r);
    // The radio hears the last character when its echo is on the bus: one
    // character time after it could start, behind those written before it.
    const int64_t heard = bus_.wire_free_us() + bus_.echo_extra_us;
    if (reply) bus_.arrive_all(heard + turnaround_us, *reply);
}

std::vector<uint8_t> ScriptedRadio::memory_answer(const Request& r) {
    if (r.opcode == OP_READ_MEMORY) {
        std::vector<uint8_t> data{0x00};  // the pad
        // The pad counts in the length, so a request for 16 yields 15 memory bytes. The mask wraps
        // addresses past 0xFFFF to 0.
        for (int i = 0; i + 1 < r.length; ++i) data.push_back(memory[(r.address + i) & 0xFFFF]);
        return frame(r.opcode, r.length, r.address, data);
    }
    if (r.opcode == OP_WRITE_MEMORY) {
        // payload[0] is the pad, so payload[1] lands at the request's address.
        for (std::size_t i = 1; i < r.payload.size(); ++i) {
            memory[(r.address + i - 1) & 0xFFFF] = r.payload[i];
        }
    }
    return frame(r.opcode, 0, r.address, {});
}

}  // namespace hx::test
