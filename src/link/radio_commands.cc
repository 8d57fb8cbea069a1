#include "link/radio_commands.h"

#include <algorithm>
#include <iterator>

#include "link/stx.h"

namespace hx {

namespace {

constexpr uint8_t PAD_BYTE = 0x00;  // first payload byte of a request; carries no data

// By rate code: the digit the radio is told and the port's bit rate.
struct RateLine {
    uint8_t digit;
    long bits_per_second;
};
constexpr RateLine RATE_LINES[] = {
    {'3', 1200},  // 0: 31250, which runs at 1200
    {'0', 9600},  // 1
    {'3', 1200},  // 2
    {'4', 600},   // 3
    {'5', 300},   // 4
};
constexpr RateLine RATE_LINE_OTHER = {'3', 1200};  // any other code runs the port at 1200

// Where a radio that no longer answers at the normal rate is looked for,
// after the codeplug rate: the codes of 9600, 1200, 600 and 300.
constexpr int16_t SEARCH_CODES[] = {1, 2, 3, 4};
// The wait for the answer to a search's rate request, in units. A radio
// answers within a few ms of a request's end, and the answer's SOM takes one
// character time more to arrive, 33 ms at 300 bit/s, the slowest rate. 200
// units (about 100 ms) cover that three times over; a USB adapter's delay
// still comes on top. The usual 1900 units would spend almost 1 s at each
// rate without a radio; with this the whole search of three rates, their
// requests' characters and quiet waits included, takes about 1.3 s.
constexpr int SEARCH_REPLY_UNITS = 200;

// Payload position of the first data byte in a read reply (after the pad).
constexpr int READ_DATA_AT = 7;

LinkStatus simple_command(BusSession& bus, uint16_t opcode) {
    uint8_t reply[STX_REPLY_ROOM] = {};
    LinkStatus status;
    return stx_transact(bus, status, reply, 0, 0, opcode, STX_REQUEST_SOM, 0);
}

int block_count(uint16_t count) {
    return (count + RADIO_BLOCK_BYTES - 1) / RADIO_BLOCK_BYTES;
}

void progress(BusSession& bus, TransferWay way, int block, int blocks) {
    if (TransferProgress* report = bus.progress) report->block_starts(way, block, blocks);
}

const RateLine& rate_line(int16_t code) {
    if (code < 0 || code >= static_cast<int16_t>(std::size(RATE_LINES))) return RATE_LINE_OTHER;
    return RATE_LINES[code];
}

uint8_t rate_digit(int16_t code) {
    return rate_line(code).digit;
}

// The rate command with the digit of `code`, sent at the port's present rate.
LinkStatus rate_command(BusSession& bus, int16_t code) {
    uint8_t request[STX_REPLY_ROOM] = {PAD_BYTE, rate_digit(code)};
    LinkStatus status;
    return stx_transact(bus, status, request, 0, 2, OP_SET_RATE, STX_REQUEST_SOM, 2);
}

void rate_away(BusSession& bus, bool away) {
    if (RateAwayWatch watch = bus.rate_watch) watch(away);
}

// The end of a switch: back at the normal rate, or without a port at all,
// there is nothing left to bring back.
LinkStatus rate_switched(BusSession& bus, LinkStatus reopened) {
    if (bus.current_rate == bus.baud_rate || reopened != LINK_OK) rate_away(bus, false);
    return reopened;
}

// The port at `code`, and there one rate request telling the radio
// `normal`, with the search's short wait: true when the radio answered (it
// takes up the normal rate once its answer is out). A port that does not
// open at `code` sends nothing.
bool answers_at(BusSession& bus, int16_t code, int16_t normal) {
    bus.current_rate = code;
    if (bus_open(bus) != LINK_OK) return false;
    uint8_t request[STX_REPLY_ROOM] = {PAD_BYTE, rate_digit(normal)};
    LinkStatus status;
    return stx_transact_once(bus, status, request, 0, 2, OP_SET_RATE, STX_REQUEST_SOM, 2,
                             SEARCH_REPLY_UNITS) == LINK_OK;
}

// The rates a search tries, in order: `first`, then SEARCH_CODES, each line
// speed once, never the normal rate's. Returns how many went into `codes`.
int search_order(int16_t first, int16_t normal, int16_t* codes) {
    long speeds[std::size(SEARCH_CODES) + 2];
    int known = 0;
    speeds[known++] = link_rate_bits_per_second(normal);
    int count = 0;
    auto consider = [&](int16_t code) {
        const long speed = link_rate_bits_per_second(code);
        if (std::find(speeds, speeds + known, speed) != speeds + known) return;
        speeds[known++] = speed;
        codes[count++] = code;
    };
    consider(first);
    for (int16_t code : SEARCH_CODES) consider(code);
    return count;
}

}  // namespace

long link_rate_bits_per_second(int16_t code) {
    return rate_line(code).bits_per_second;
}

LinkStatus radio_begin_transfer(BusSession& bus) {
    return simple_command(bus, OP_BEGIN_TRANSFER);
}

LinkStatus radio_reset(BusSession& bus) {
    return simple_command(bus, OP_RESET);
}

LinkStatus radio_read_memory(BusSession& bus, uint16_t start, uint16_t count,
                             uint8_t* destination) {
    const int blocks = block_count(count);
    for (int k = 0; k < blocks; ++k) {
        const int offset = RADIO_BLOCK_BYTES * k;
        const int b = std::min<int>(RADIO_BLOCK_BYTES, count - offset);
        progress(bus, TransferWay::READ, k + 1, blocks);
        uint8_t reply[STX_REPLY_ROOM] = {};
        LinkStatus status;
        stx_transact(bus, status, reply, static_cast<uint16_t>(start + offset),
                     static_cast<uint16_t>(b + 1), OP_READ_MEMORY, STX_REQUEST_SOM, 0);
        if (status != LINK_OK) return status;
        // A short reply fills only what it carries; the rest of the block keeps
        // its previous content.
        const int carried = std::max(0, static_cast<int>(reply[3]) - 1);
        std::copy(reply + READ_DATA_AT, reply + READ_DATA_AT + std::min(b, carried),
                  destination + offset);
    }
    return LINK_OK;
}

LinkStatus radio_write_memory(BusSession& bus, uint16_t start, uint16_t count,
                              const uint8_t* source, int* blocks_sent) {
    if (blocks_sent) *blocks_sent = 0;
    const int blocks = block_count(count);
    for (int k = 0; k < blocks; ++k) {
        const int offset = RADIO_BLOCK_BYTES * k;
        const int b = std::min<int>(RADIO_BLOCK_BYTES, count - offset);
        progress(bus, TransferWay::WRITE, k + 1, blocks);
        uint8_t request[STX_REPLY_ROOM] = {};
        request[0] = PAD_BYTE;
        std::copy(source + offset, source + offset + b, request + 1);
        LinkStatus status;
        bool sent = false;
        stx_transact(bus, status, request, static_cast<uint16_t>(start + offset),
                     static_cast<uint16_t>(b + 1), OP_WRITE_MEMORY, STX_REQUEST_SOM,
                     static_cast<uint16_t>(b + 1), STX_REPLY_ROOM, StxRefusal::DROP, &sent);
        if (sent && blocks_sent) ++*blocks_sent;
        if (status != LINK_OK) return status;
    }
    return LINK_OK;
}

LinkStatus radio_set_rate(BusSession& bus) {
    return rate_command(bus, bus.current_rate);
}

LinkStatus link_switch_rate(BusSession& bus, int16_t code) {
    // Away from the normal rate the bus must be brought back before the
    // program may end; the watch is told before the radio hears of it.
    if (code != bus.baud_rate) rate_away(bus, true);
    bus.current_rate = code;
    // The radio hears the new rate while the port still runs at the old one.
    const LinkStatus told = radio_set_rate(bus);
    if (told == LINK_OK) return rate_switched(bus, bus_open(bus));

    // The radio may have taken the new rate and only its answer was lost, or
    // it may still listen at the old one. Tell it the normal rate at the old
    // rate; when it does not answer there, tell it once more at the rate asked
    // for. Whichever of the two it listened at, it ends at the normal rate,
    // and so does the port.
    bus.current_rate = bus.baud_rate;
    if (radio_set_rate(bus) != LINK_OK) {
        bus.current_rate = code;
        if (bus_open(bus) == LINK_OK) rate_command(bus, bus.baud_rate);
    }
    bus.current_rate = bus.baud_rate;
    rate_switched(bus, bus_open(bus));
    return told;
}

LinkStatus link_find_radio(BusSession& bus, int16_t first, int16_t& found) {
    const int16_t normal = bus.baud_rate;
    found = RATE_NOT_FOUND;
    int16_t codes[std::size(SEARCH_CODES) + 1];
    const int count = search_order(first, normal, codes);
    for (int i = 0; i < count && found == RATE_NOT_FOUND; ++i) {
        if (answers_at(bus, codes[i], normal)) found = codes[i];
    }
    // The search only ever tells the radio the normal rate, so it never takes
    // the bus away from it; with the port back there (or lost) the watch is
    // told so all the same, whatever it heard before.
    bus.current_rate = normal;
    const LinkStatus reopened = rate_switched(bus, bus_open(bus));
    if (reopened != LINK_OK) return reopened;
    return found == RATE_NOT_FOUND ? LINK_NO_REPLY : LINK_OK;
}

LinkStatus radio_probe(BusSession& bus, uint16_t address, uint8_t* value) {
    uint8_t reply[STX_REPLY_ROOM] = {};
    LinkStatus status;
    status = stx_transact_once(bus, status, reply, address, 2, OP_READ_MEMORY, STX_REQUEST_SOM, 0,
                               SEARCH_REPLY_UNITS);
    // A reply that carries no byte leaves `value` as it was.
    if (status == LINK_OK && value != nullptr && reply[3] >= 2) *value = reply[READ_DATA_AT];
    return status;
}

}  // namespace hx
