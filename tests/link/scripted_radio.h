// A radio on the scripted bus: it gathers each framed request the link sends
// and lets the test's answer schedule the reply (framed, raw or none) a
// turnaround time after the request's last character has gone out. A plain
// 64 KiB memory answers memory reads and writes when no answer is set.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "scripted_bus.h"

namespace hx::test {

struct Request {
    uint16_t opcode = 0;
    uint8_t length = 0;
    uint16_t address = 0;
    std::vector<uint8_t> payload;
    int64_t end_us = 0;  // when its last character was written
    long baud = 0;       // the line's rate then
};

// The characters of a frame: SOM, then header, payload and checksum expanded.
std::vector<uint8_t> frame(uint16_t opcode, uint8_t length, uint16_t address,
                           const std::vector<uint8_t>& payload, uint8_t som = 0x1C);
// The expanded characters of one byte.
std::vector<uint8_t> expanded(uint8_t byte);

class ScriptedRadio {
  public:
    explicit ScriptedRadio(ScriptedBus& bus);

    // Characters to send back for a request; nullopt: stay silent.
    using Answer = std::function<std::optional<std::vector<uint8_t>>(const Request&)>;
    Answer answer;
    int64_t turnaround_us = 2000;
    std::vector<Request> requests;
    std::array<uint8_t, 65536> memory{};

    // The memory's own answer: reads, writes, and an empty reply to anything else.
    std::vector<uint8_t> memory_answer(const Request& request);

  private:
    void take(uint8_t ch);
    ScriptedBus& bus_;
    std::vector<uint8_t> chars_;
};

}  // namespace hx::test
