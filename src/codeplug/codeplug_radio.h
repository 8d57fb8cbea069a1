// Reading the codeplug out of the radio and programming it in, and reading
// the radio's pass byte: sequences of radio commands at the codeplug rate that
// always leave the bus at the normal rate once they have left it, on the bus
// session their caller hands them, with its settings (the codeplug rate, the
// reset after a transfer, the checksum verification). A run may
// hand them a RateSearch, so that a radio left at another rate by a transfer
// cut off earlier is found and brought back. Nothing here is shown on the
// screen; every result is a status number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "codeplug/codeplug_image.h"
#include "config/settings.h"
#include "link/link_status.h"
#include "link/radio_commands.h"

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

// One run's search for a radio left at another rate (the codeplug rate, when
// a programming was cut off), owned by the caller and handed to every
// transfer of the run. The run's first request (the pass read, or the start
// of a read or a programming) that goes unanswered (LINK_NO_REPLY: its echoes
// came back but no reply) or whose echoes came back garbled (LINK_LINE_ERROR,
// as when a radio at another rate sends over it) has the radio looked for
// once at the other rates (link_find_radio). When it is found there it has
// moved to the normal rate: `found` is told the code it answered at and the
// request is made again; when it is not, the request's failure stands. Once
// the first request has succeeded, or the search has run, the search is done
// for the run. Without one (nullptr) a request fails as it always has, and
// nothing more is sent.
struct RateSearch {
    bool done = false;
    int16_t found_code = RATE_NOT_FOUND;      // where the radio answered, once found
    std::function<void(int16_t code)> found;  // may be empty
};

// Reads the pass byte at PASS_ADDRESS at the present rate; pass is set only
// when the result is 0.
LinkStatus codeplug_read_pass(BusSession& bus, const Settings& settings, uint16_t& pass,
                              RateSearch* search = nullptr);

// Reads the 512 bytes of the codeplug. The image takes them only when all
// 512 were read; a failure part-way leaves it as it was. Result: 0, a
// LinkStatus, PORT_OPEN_FAILED or a checksum error (with `checksums` on).
// With `taken`, it tells whether the image took the radio's bytes: also after
// a checksum error, or a failure of the switch back or the reset.
LinkStatus codeplug_read_radio(BusSession& bus, const Settings& settings, CodeplugImage& image,
                               bool* taken = nullptr, RateSearch* search = nullptr);

// Corrects the image's checksum cells, then programs cells start_offset to 511
// into the radio. Result: 0, a LinkStatus, PORT_OPEN_FAILED or
// CODEPLUG_BAD_OFFSET.
LinkStatus codeplug_program_radio(BusSession& bus, const Settings& settings, CodeplugImage& image,
                                  uint16_t start_offset, RateSearch* search = nullptr);
// The same, and with `verify` the programmed cells are read back at the
// codeplug rate, before the rate goes back, and compared with what was sent:
// CODEPLUG_VERIFY_FAILED when they differ.
LinkStatus codeplug_program_radio(BusSession& bus, const Settings& settings, CodeplugImage& image,
                                  uint16_t start_offset, bool verify, ProgramReport& report,
                                  RateSearch* search = nullptr);

// Which block of how many is on the bus, for a TransferProgress report:
// "Block 12 of 35" into text of `size` characters.
void progress_text(int block, int blocks, char* text, std::size_t size);

}  // namespace hx
