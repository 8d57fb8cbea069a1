// A minimal PC end for the radio tests: sends characters on the simulated bus
// one at a time, each after the echo of the one before, and collects what
// comes back until the line falls silent. Framing helpers build requests.
#pragma once

#include <cstdint>
#include <vector>

#include "radio/sim_bus.h"

namespace hx::test {

// Frame bytes (opcode, length, address, payload) with the checksum appended.
std::vector<uint8_t> with_checksum(std::vector<uint8_t> bytes);
// The SOM and then every byte in expanded form.
std::vector<uint8_t> expand(uint8_t som, const std::vector<uint8_t>& bytes);
// Decodes the characters after the SOM of a framed reply (pairs of nibbles).
std::vector<uint8_t> collapse(const std::vector<uint8_t>& chars);

std::vector<uint8_t> request(uint16_t opcode, uint8_t length, uint16_t address,
                             const std::vector<uint8_t>& payload = {});

struct Heard {
    std::vector<uint8_t> chars;
    std::vector<uint8_t> errors;
    bool has_errors() const;
};

class PcSide {
  public:
    explicit PcSide(SimBus& bus) : bus_(bus) {}
    // Sends the characters, each after the echo of the one before, and returns
    // the echoes; stops at the first echo that does not come within 20 ms.
    Heard send(const std::vector<uint8_t>& chars);
    // Collects characters until `silence_us` passes without one.
    Heard listen(int64_t silence_us = 300'000);
    // Waits up to within_us for a character, then collects until 50 ms of silence.
    Heard next_message(int64_t within_us);
    // send() and then listen().
    Heard exchange(const std::vector<uint8_t>& chars, int64_t silence_us = 300'000);

  private:
    SimBus& bus_;
};

}  // namespace hx::test
