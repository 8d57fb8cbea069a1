// Reading the codeplug out of the radio and programming it in, and reading
// the radio's pass byte: sequences of radio commands at the codeplug rate that
// always leave the bus at the normal rate once they have left it. Nothing here
// is shown on the screen; every result is a status number.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codeplug/codeplug_image.h"
#include "link/link_status.h"

namespace hx {

// A start offset at or beyond the end of the image: nothing to program, and
// the radio is not contacted.
constexpr LinkStatus CODEPLUG_BAD_OFFSET = 14;
// The bytes read back after programming differ from those sent; the report
// names the first differing address and counts the differing bytes.
constexpr LinkStatus CODEPLUG_VERIFY_FAILED = 32;

// What a programming did besides its result, for the technician: whether a
// write block began going out (the radio may have taken it, so a failure may
// leave the radio partly programmed) and, after a failed verify, the first
// differing address and how many of the programmed bytes differ.
struct ProgramReport {
    bool writing_started = false;
    uint16_t verify_address = 0;
    uint16_t verify_differing = 0;
};

// Reads the pass byte at PASS_ADDRESS at the present rate; pass is set only
// when the result is 0.
LinkStatus codeplug_read_pass(uint16_t& pass);

// Reads the 512 bytes of the codeplug. The image takes them only when all
// 512 were read; a failure part-way leaves it as it was. Result: 0, a
// LinkStatus, PORT_OPEN_FAILED or a checksum error (with `checksums` on).
// With `taken`, it tells whether the image took the radio's bytes: also after
// a checksum error, or a failure of the switch back or the reset.
LinkStatus codeplug_read_radio(CodeplugImage& image, bool* taken = nullptr);

// Corrects the image's checksum cells, then programs cells start_offset to 511
// into the radio. Result: 0, a LinkStatus, PORT_OPEN_FAILED or
// CODEPLUG_BAD_OFFSET.
LinkStatus codeplug_program_radio(CodeplugImage& image, uint16_t start_offset);
// The same, and with `verify` the programmed cells are read back at the
// codeplug rate, before the rate goes back, and compared with what was sent:
// CODEPLUG_VERIFY_FAILED when they differ.
LinkStatus codeplug_program_radio(CodeplugImage& image, uint16_t start_offset, bool verify,
                                  ProgramReport& report);

// Which block of how many is on the bus, for a TransferProgress report:
// "Block 12 of 35" into text of `size` characters.
void progress_text(int block, int blocks, char* text, std::size_t size);

}  // namespace hx
