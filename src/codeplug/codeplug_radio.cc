#include "codeplug/codeplug_radio.h"

#include <cstdio>

#include "link/radio_commands.h"

namespace hx {

namespace {

// The first failure decides the result; later steps only fill in a success.
void keep_first(LinkStatus& status, LinkStatus next) {
    if (status == LINK_OK) status = next;
}

// Back at the normal rate, then the reset when it is configured: run after
// every transfer that reached the codeplug rate, whatever went wrong there.
void transfer_finish(BusSession& bus, const Settings& settings, LinkStatus& status) {
    keep_first(status, link_switch_rate(bus, bus.baud_rate));
    if (settings.reset_radio) keep_first(status, radio_reset(bus));
}

// The radio looked for at the other rates, once: LINK_OK when it was found
// (and is at the normal rate now), else why not.
LinkStatus search_run(BusSession& bus, const Settings& settings, RateSearch& search) {
    search.done = true;
    int16_t code = RATE_NOT_FOUND;
    const LinkStatus looked = link_find_radio(bus, settings.cplug_baud, code);
    if (looked != LINK_OK) return looked;
    search.found_code = code;
    if (search.found) search.found(code);
    return LINK_OK;
}

// Whether the first request's failure may be a radio at another rate: it
// hears nothing it understands and does not answer, or, taking the request
// for other characters, sends at its own rate over the later attempts, whose
// echoes then come back garbled.
bool radio_maybe_elsewhere(LinkStatus status) {
    return status == LINK_NO_REPLY || status == LINK_LINE_ERROR;
}

// A request of the run, under its search: the first one that fails as a
// radio at another rate would has the radio looked for and, once it is
// found, is made again. A port lost during the search is the result; a radio
// found nowhere leaves the request's own failure.
template <typename Request>
LinkStatus searched(BusSession& bus, const Settings& settings, RateSearch* search, Request request) {
    const LinkStatus status = request();
    if (search == nullptr || search->done) return status;
    if (status == LINK_OK) search->done = true;
    if (!radio_maybe_elsewhere(status)) return status;
    const LinkStatus looked = search_run(bus, settings, *search);
    if (looked == PORT_OPEN_FAILED) return looked;
    return looked == LINK_OK ? request() : status;
}

// The start of a transfer: the radio told, then both ends at the codeplug
// rate. A failure here needs no clean-up (the rate switch puts the bus back
// at the normal rate itself).
LinkStatus transfer_start(BusSession& bus, const Settings& settings, RateSearch* search) {
    LinkStatus status = searched(bus, settings, search, [&bus] { return radio_begin_transfer(bus); });
    if (status != LINK_OK) return status;
    return link_switch_rate(bus, settings.cplug_baud);
}

// Reads the cells just written back and compares them with what was sent,
// every one of them: the report counts all that differ.
LinkStatus codeplug_verify_written(BusSession& bus, uint16_t start, uint16_t count, const uint8_t* sent,
                                   ProgramReport& report) {
    // A reply may carry fewer bytes than were asked for; a byte that was not
    // read back must not count as verified, so each starts as the opposite
    // of what was sent.
    uint8_t held[CODEPLUG_SIZE];
    for (uint16_t i = 0; i < count; ++i) held[i] = static_cast<uint8_t>(~sent[i]);
    const LinkStatus status = radio_read_memory(bus, start, count, held);
    if (status != LINK_OK) return status;
    for (uint16_t i = 0; i < count; ++i) {
        if (held[i] == sent[i]) continue;
        if (report.verify_differing == 0) report.verify_address = static_cast<uint16_t>(start + i);
        ++report.verify_differing;
    }
    return report.verify_differing == 0 ? LINK_OK : CODEPLUG_VERIFY_FAILED;
}

}  // namespace

LinkStatus codeplug_read_pass(BusSession& bus, const Settings& settings, uint16_t& pass, RateSearch* search) {
    uint8_t byte = 0;
    LinkStatus status =
        searched(bus, settings, search, [&bus, &byte] { return radio_read_memory(bus, PASS_ADDRESS, 1, &byte); });
    if (status == LINK_OK) pass = byte;
    return status;
}

LinkStatus codeplug_read_radio(BusSession& bus, const Settings& settings, CodeplugImage& image, bool* taken,
                               RateSearch* search) {
    if (taken) *taken = false;
    LinkStatus status = transfer_start(bus, settings, search);
    if (status != LINK_OK) return status;

    uint8_t scratch[CODEPLUG_SIZE] = {};
    status = radio_read_memory(bus, CODEPLUG_BASE, CODEPLUG_SIZE, scratch);
    if (status == LINK_OK) {
        for (int i = 0; i < CODEPLUG_SIZE; ++i) image[i] = scratch[i];
        if (taken) *taken = true;
        if (settings.checksums) status = codeplug_verify(image);
    }

    transfer_finish(bus, settings, status);
    return status;
}

LinkStatus codeplug_program_radio(BusSession& bus, const Settings& settings, CodeplugImage& image,
                                  uint16_t start_offset, RateSearch* search) {
    ProgramReport report;
    return codeplug_program_radio(bus, settings, image, start_offset, false, report, search);
}

LinkStatus codeplug_program_radio(BusSession& bus, const Settings& settings, CodeplugImage& image,
                                  uint16_t start_offset, bool verify, ProgramReport& report,
                                  RateSearch* search) {
    report = ProgramReport{};
    if (start_offset >= CODEPLUG_SIZE) return CODEPLUG_BAD_OFFSET;
    LinkStatus status = transfer_start(bus, settings, search);
    if (status != LINK_OK) return status;

    codeplug_fix_checksums(image);
    uint8_t bytes[CODEPLUG_SIZE];
    for (int i = 0; i < CODEPLUG_SIZE; ++i) bytes[i] = static_cast<uint8_t>(image[i] & 0xFF);
    const uint16_t count = static_cast<uint16_t>(CODEPLUG_SIZE - start_offset);
    const auto start = static_cast<uint16_t>(CODEPLUG_BASE + start_offset);
    int blocks_sent = 0;
    status = radio_write_memory(bus, start, count, bytes + start_offset, &blocks_sent);
    report.writing_started = blocks_sent > 0;
    if (status == LINK_OK && verify) {
        status = codeplug_verify_written(bus, start, count, bytes + start_offset, report);
    }

    transfer_finish(bus, settings, status);
    return status;
}

void progress_text(int block, int blocks, char* text, std::size_t size) {
    std::snprintf(text, size, "Block %d of %d", block, blocks);
}

}  // namespace hx
