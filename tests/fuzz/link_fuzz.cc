// Fuzz target for everything the link takes from the bus: arbitrary timed
// characters (with line errors and gaps) arrive as the reply to a framed
// request, as the message after a send, as a received message with or without
// the acknowledgement, and as the replies of a block read; the termios byte
// stream goes through the mark decoder. No path may read or write past the
// room it was given, leave a failed transfer's buffer changed, give a status
// outside the link's numbers, or run past the link's own time limits. Built
// with -DHX_LIBFUZZER for libFuzzer; otherwise a deterministic driver runs
// generated and mutated inputs (and any files named on the command line).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "fuzz_random.h"
#include "link/bus_session.h"
#include "link/frame.h"
#include "link/radio_commands.h"
#include "link/stx.h"
#include "platform/posix/serial_posix.h"
#include "scripted_bus.h"
#include "scripted_radio.h"
#include "serial/serial.h"

namespace {

using hx::test::ScriptedBus;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t GUARD = 0xA5;
constexpr int GUARD_BYTES = 64;
// Far more than the longest a link call may take: five attempts of a busy
// bus, a whole request's echoes, a reply SOM and a reply with every gap.
constexpr int64_t TIME_LIMIT_US =
    5 * (9500 + 23 * hx::FRAME_MAX_CHARS + 1900 + 256 * hx::FRAME_MAX_CHARS) * hx::LINK_UNIT_US +
    60'000'000;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "link fuzz: %s\n", what);
        std::abort();
    }
}

struct Arrival {
    int64_t after_us;
    uint8_t ch;
    uint8_t errors;
};

// Each arrival is two bytes: the gap before it (its top bit asks for a line
// error) and the character.
std::vector<Arrival> script_of(const uint8_t* data, std::size_t size) {
    std::vector<Arrival> script;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const uint8_t g = data[i];
        const int64_t gap = (g & 0x7F) == 0x7F ? 200'000 : (g & 0x7F) * 150;
        uint8_t errors = 0;
        if (g & 0x80) errors = (data[i + 1] & 1) ? hx::RX_PARITY : hx::RX_FRAMING;
        script.push_back({gap, data[i + 1], errors});
    }
    return script;
}

void play(ScriptedBus& bus, const std::vector<Arrival>& script, int64_t from_us) {
    int64_t t = from_us;
    for (const Arrival& a : script) {
        t += a.after_us;
        bus.arrive(t, a.ch, a.errors);
    }
}

bool guarded(const Bytes& buffer, std::size_t from) {
    return std::all_of(buffer.begin() + from, buffer.end(), [](uint8_t b) { return b == GUARD; });
}

int statuses_seen[9] = {};  // how often each status came out, for the driver's summary

void check_status(hx::LinkStatus s) {
    check(s >= 0 && s <= 8, "status outside the link's numbers");
    ++statuses_seen[s];
}

void fuzz_transact(hx::BusSession& session, ScriptedBus& bus, const std::vector<Arrival>& script,
                   int room) {
    uint8_t payload_count = static_cast<uint8_t>(room % 7);
    const int frame = hx::frame_chars(std::min<int>(payload_count, room));
    bus.on_write = [&bus, &script, frame, count = 0](uint8_t ch) mutable {
        if (ch == hx::STX_REQUEST_SOM) count = 0;
        if (++count == frame) play(bus, script, bus.now_us() + bus.char_us());
    };
    Bytes buffer(room + GUARD_BYTES, GUARD);
    for (int i = 0; i < room; ++i) buffer[i] = static_cast<uint8_t>(i * 31);
    const Bytes before = buffer;
    hx::LinkStatus status = -1;
    const hx::LinkStatus s = hx::stx_transact(session, status, buffer.data(), 0xB600, 5, 0x0079,
                                              0x04, payload_count, room);
    check(s == status, "status and result differ");
    check_status(s);
    check(guarded(buffer, room), "reply written past the caller's room");
    check(buffer[0] == before[0], "position 0 of the reply record changed");
    if (s != hx::LINK_OK) check(buffer == before, "failed transfer changed the buffer");
}

void fuzz_message(hx::BusSession& session, ScriptedBus& bus, const std::vector<Arrival>& script,
                  int op, bool expanded, bool acknowledge, int room) {
    Bytes message(room + GUARD_BYTES, GUARD);
    for (int i = 0; i < room; ++i) message[i] = static_cast<uint8_t>(0x40 + i);
    const Bytes before = message;
    uint16_t length = static_cast<uint16_t>(std::min(room, 3));
    const uint16_t length_before = length;
    hx::LinkStatus status = -1;
    hx::LinkStatus s;
    if (op == 1) {
        bus.on_write = [&bus, &script, sent = 0, n = length](uint8_t) mutable {
            if (++sent == n) play(bus, script, bus.now_us() + bus.char_us());
        };
        s = hx::stx_send(session, status, message.data(), length, expanded, 1, room);
    } else {
        play(bus, script, bus.now_us());
        s = hx::stx_receive(session, status, message.data(), length, expanded, acknowledge, room);
    }
    check(s == status, "status and result differ");
    check_status(s);
    check(guarded(message, room), "message written past the caller's room");
    check(length <= room, "length beyond the room");
    check(length <= hx::STX_MAX_MESSAGE, "message longer than 511");
    // A send delivers only on success; a receive also when only its
    // acknowledgement failed.
    const bool failed =
        op == 1 ? s != hx::LINK_OK : (s == hx::LINK_TIMEOUT || s == hx::LINK_PARITY_ERROR);
    if (failed) check(length == length_before && message == before, "failed receive delivered");
}

void fuzz_read_memory(hx::BusSession& session, ScriptedBus& bus, const std::vector<Arrival>& script,
                      int count) {
    hx::test::ScriptedRadio radio(bus);
    radio.answer = [&bus, &script](const hx::test::Request& r) -> std::optional<Bytes> {
        play(bus, script, r.end_us + bus.char_us());
        return std::nullopt;
    };
    Bytes data(count + GUARD_BYTES, GUARD);
    const hx::LinkStatus s =
        hx::radio_read_memory(session, 0xB600, static_cast<uint16_t>(count), data.data());
    check_status(s);
    check(guarded(data, count), "read written past its count");
}

void fuzz_parmrk(const uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    while (at < size) {
        hx::RxChar rx;
        const std::size_t used = hx::parmrk_decode(data + at, size - at, rx);
        if (used == 0) {
            check(size - at < 3 && data[at] == 0xFF, "decoder stopped before the end");
            break;
        }
        check(used <= size - at, "decoder used more than it had");
        at += used;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    ScriptedBus bus;
    hx::BusSession session{&bus};  // a fresh link state on the scripted bus
    const int op = data[0] % 4;
    const uint8_t flags = data[1];
    bus.echo = (data[0] & 0x1C) != 0x1C;  // now and then a line without its echo
    const bool expanded = flags & 0x02;
    const bool acknowledge = flags & 0x04;
    const int room = 1 + (flags >> 3) * 9;  // 1 to 280
    const std::vector<Arrival> script = script_of(data + 2, size - 2);

    const int64_t start = bus.now_us();
    switch (op) {
        case 0:
            fuzz_transact(session, bus, script, room);
            break;
        case 1:
        case 2:
            fuzz_message(session, bus, script, op, expanded, acknowledge, room);
            break;
        default:
            fuzz_read_memory(session, bus, script, 1 + flags % 40);
            break;
    }
    check(bus.now_us() - start <= TIME_LIMIT_US, "the call ran past the link's limits");
    bus.on_write = nullptr;
    fuzz_parmrk(data, size);
    return 0;
}

#ifndef HX_LIBFUZZER
namespace {

using Random = hx::test::FuzzRandom;

// A well-formed reply or message for the operation, as the script's bytes.
Bytes seed(Random& r, int op) {
    Bytes chars;
    if (op == 0 || op == 3) {
        Bytes payload(r.below(2) ? 1 + r.below(16) : r.below(256));
        for (uint8_t& b : payload) b = static_cast<uint8_t>(r.next());
        chars = hx::test::frame(r.below(4) ? 0x0079 : 0x0025, static_cast<uint8_t>(payload.size()),
                                0xB600, payload);
    } else {
        chars = {0x01, static_cast<uint8_t>(r.below(2) ? 0x24 : 0x50)};
        const int n = r.below(2) ? r.below(12) : r.below(600);
        for (int i = 0; i < n; ++i) chars.push_back(static_cast<uint8_t>(0x30 + r.below(16)));
        if (r.below(2)) chars.push_back(0x10);
    }
    Bytes script;
    for (uint8_t ch : chars) {
        script.push_back(static_cast<uint8_t>(r.below(8) ? 50 : r.below(128)));  // ~one character
        script.push_back(ch);
    }
    return script;
}

void mutate(Random& r, Bytes& input) {
    const int edits = r.below(4);
    for (int e = 0; e < edits && input.size() > 2; ++e) {
        const std::size_t at = 2 + r.below(static_cast<int>(input.size() - 2));
        switch (r.below(6)) {
            case 0:
                input[at] ^= static_cast<uint8_t>(1u << r.below(8));
                break;
            case 1:
                input[at] = static_cast<uint8_t>(r.next());
                break;
            case 2:
                input.erase(input.begin() + at);
                break;
            case 3:
                input.insert(input.begin() + at, static_cast<uint8_t>(r.next()));
                break;
            case 4:
                input.resize(at);
                break;
            default:
                input[at] |= 0x80;
                break;  // a line error or a long gap
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        const Bytes input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    if (argc > 1) return 0;
    Random r{0x5EED715};
    constexpr int RUNS = 3000;
    for (int run = 0; run < RUNS; ++run) {
        Bytes input;
        const int op = r.below(4);
        input.push_back(static_cast<uint8_t>(op + 4 * r.below(64)));
        input.push_back(static_cast<uint8_t>(r.next()));
        if (r.below(5) == 0) {
            const int n = r.below(400);
            for (int i = 0; i < n; ++i) input.push_back(static_cast<uint8_t>(r.next()));
        } else {
            const Bytes s = seed(r, op);
            input.insert(input.end(), s.begin(), s.end());
            mutate(r, input);
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("link fuzz: %d inputs; statuses", RUNS);
    for (int i = 0; i < 9; ++i) std::printf(" %d:%d", i, statuses_seen[i]);
    std::printf("\n");
    return 0;
}
#endif
