#include "link/stx.h"

#include <algorithm>

#include "link/frame.h"
#include "link/link_pacing.h"
#include "link/bus_session.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/serial_device.h"
#include "serial/serial.h"
#include "serial/serial_trace.h"

namespace hx {

namespace {

// Limits of the link, in units (the session's unit_us).
constexpr int QUIET_UNITS = 36;            // the bus is quiet after this long without a character
constexpr int BUSY_UNITS = 9500;           // the wait for a quiet bus gives up
constexpr int ECHO_UNITS = 23;             // the echo of a transmitted character
constexpr int SLOW_CHAR_UNITS = 20;        // a character slower than this gets its own echo time
constexpr int64_t ECHO_SLACK_US = 3000;    // ... its character time plus this
constexpr int CHAR_UNITS = 255;            // between two characters of a reply or message
constexpr int REPLY_SOM_UNITS = 1900;      // for the reply SOM after a framed request
constexpr int MESSAGE_START_UNITS = 1900;  // for the start character of a message
constexpr int ATTEMPTS = 5;

constexpr int REPLY_HEAD_CHARS = 10;      // opcode, length, address expanded
constexpr uint8_t REFUSED_OPCODE = 0x25;  // low byte of a refusal's opcode
constexpr uint8_t NOT_START_BITS = 0x60;  // a message starts with a character having neither
constexpr uint8_t DLE = 0x10;
constexpr uint8_t DISPLAY_SOM = 0x01;
constexpr uint8_t DISPLAY_ACK = 0x19;
constexpr uint8_t LONG_ACK_SELECTOR = 0x24;  // acknowledged with 0x19 0x00
constexpr int STX_MAX_EXPANDED_SEND = (STX_MAX_SEND + 1) / 2;

// The device and clock of one transfer, its waits as deadlines, and the
// allowance the device's delay adds to the waits that count from the PC's
// own characters.
class Line {
  public:
    explicit Line(BusSession& bus)
        : bus_(bus),
          dev_(*bus.device),
          clock_(platform_clock()),
          unit_(bus.unit_us),
          allowance_(link_adapter_allowance_us(bus.pacing, bus.learnt)) {}
    // A transfer ends with its line: what the trace holds of it reaches the
    // file, so that a program killed outright leaves the trace whole up to
    // its last transfer.
    ~Line() {
        if (bus_.trace) bus_.trace->flush();
    }

    int64_t now() { return clock_.now_us(); }
    int64_t after(int units) { return clock_.now_us() + units * unit_; }
    int64_t units(int n) const { return n * unit_; }
    // As after, for a wait that counts from the PC's own characters: the
    // units are the floor, the device's delay comes on top.
    int64_t after_own(int units) { return after(units) + allowance_; }
    int64_t allowance_us() const { return allowance_; }

    // The next character by the deadline. A device that gives up before the
    // deadline still leaves the whole wait spent, so every limit holds.
    bool take(RxChar& rx, int64_t deadline) {
        if (dev_.read_char(rx, deadline)) return true;
        clock_.sleep_until_us(deadline);
        return false;
    }

    // As take, but a key waiting on `keys` (when given) ends the wait early,
    // false with `key` set.
    bool take_or_key(RxChar& rx, int64_t deadline, Keyboard* keys, bool& key) {
        key = false;
        if (keys == nullptr) return take(rx, deadline);
        if (dev_.read_char_or_key(rx, deadline, *keys, key)) return true;
        if (!key) clock_.sleep_until_us(deadline);
        return false;
    }

    SerialDevice& dev() { return dev_; }
    BusSession& bus() { return bus_; }
    const PacingSettings& pacing() const { return bus_.pacing; }
    // What an echo just seen taught: the allowance of later waits follows.
    void echo_seen(int64_t delay_us) {
        link_echo_seen(bus_.pacing, bus_.learnt, delay_us);
        allowance_ = link_adapter_allowance_us(bus_.pacing, bus_.learnt);
    }
    // The latest echo that failed: how late it came back, -1 when it never came.
    void late_echo_note(int64_t late_us) { bus_.learnt.late_echo_us = late_us; }
    // An attempt heard nothing back at all. On a line that has echoed before
    // the radio has stopped answering: its watch is told at once, once, while
    // the retries are still to come.
    void heard_nothing() {
        PacingLearnt& learnt = bus_.learnt;
        if (!learnt.echo_seen || learnt.silent) return;
        learnt.silent = true;
        if (LinkSilenceWatch watch = bus_.silence_watch) watch(bus_);
    }
    // An echo whose watch ended without it: should it still come before the
    // next attempt's characters, it is reported late all the same.
    struct Owed {
        bool owed = false;
        uint8_t ch = 0;
        int64_t on_wire = 0;
        int64_t due = 0;
        int64_t char_us = 0;
    };
    void owe(uint8_t ch, int64_t on_wire, int64_t due, int64_t char_us) {
        owed_ = {true, ch, on_wire, due, char_us};
    }
    // A character heard while nothing of the PC's is on its way: the owed
    // echo, when it is that one, unchanged.
    void heard_meanwhile(const RxChar& rx) {
        if (!owed_.owed || rx.errors != 0 || rx.ch != owed_.ch) return;
        owed_.owed = false;
        came_late(rx.ch, owed_.on_wire, owed_.due, owed_.char_us);
    }
    void forget_owed() { owed_.owed = false; }
    bool owes() const { return owed_.owed; }
    // An echo came back, unchanged, after its allowed time `due`: reported
    // late with its delay, and what it teaches covers the next attempt.
    void came_late(uint8_t ch, int64_t on_wire, int64_t due, int64_t char_us) {
        const int64_t t = now();
        const int64_t late = std::max<int64_t>(t - due, 1);
        dev_.note_late_echo(ch, late);
        echo_seen(t - on_wire - char_us);
        late_echo_note(late);
    }
    // One character's time on the wire at the port's rate (0 with no port).
    int64_t char_time_us() const {
        const long rate = serial_line_rate(bus_.port);
        if (rate <= 0) return 0;
        const PortRecord& port = bus_.port;
        const int64_t bits = 1 + port.data_bits + (port.parity != 0 ? 1 : 0) + port.stop_bits;
        return (bits * 1000000 + rate - 1) / rate;
    }

  private:
    BusSession& bus_;
    SerialDevice& dev_;
    Clock& clock_;
    int64_t unit_;
    int64_t allowance_;
    Owed owed_;
};


// 23 units, unless a character at the port's rate takes longer than 20 units:
// then its echo cannot be back in 23 and it gets its own time plus 3 ms.
int64_t echo_wait_us(const Line& line) {
    const int64_t char_us = line.char_time_us();
    if (char_us > line.units(SLOW_CHAR_UNITS)) return char_us + ECHO_SLACK_US;
    return line.units(ECHO_UNITS);
}

// Quiet after quiet_us without a character; busy when that has not happened
// within 9500 units. What is pending from before is dropped first, and what
// comes meanwhile is dropped too, once looked at for an echo still owed.
LinkStatus wait_quiet(Line& line, int64_t quiet_us) {
    RxChar rx;
    if (line.owes()) {
        // What is pending may hold the echo an attempt before missed.
        const int64_t t = line.now();
        while (line.dev().read_char(rx, t)) line.heard_meanwhile(rx);
    } else {
        line.dev().discard_input();
    }
    const int64_t give_up = line.after(BUSY_UNITS);
    int64_t quiet_at = line.now() + quiet_us;
    for (;;) {
        if (!line.take(rx, std::min(quiet_at, give_up))) {
            line.forget_owed();
            return quiet_at <= give_up ? LINK_OK : LINK_BUS_BUSY;
        }
        line.heard_meanwhile(rx);
        const int64_t t = line.now();
        if (t >= give_up) {
            line.forget_owed();
            return LINK_BUS_BUSY;
        }
        quiet_at = t + quiet_us;
    }
}

LinkStatus wait_quiet(Line& line) {
    return wait_quiet(line, line.units(QUIET_UNITS));
}

// 36 units and the device's delay (a character the far end began just
// before the wait reaches the PC that much later), and where a character at
// the port's rate takes longer than 20 units, two character times on top:
// back-to-back characters at 300 bit/s arrive 33 ms apart, longer than 36
// units, and on a port just opened in the middle of one the first may take
// two character times to be heard.
int64_t character_spanning_quiet_us(const Line& line) {
    const int64_t char_us = line.char_time_us();
    const int64_t quiet_us = line.units(QUIET_UNITS) + line.allowance_us();
    if (char_us > line.units(SLOW_CHAR_UNITS)) return quiet_us + 2 * char_us;
    return quiet_us;
}

// An echo that did not come in its time (due) is still listened for a while,
// so that a device which delays more than the bus allows is told from one
// that sends nothing back: true when it came, unchanged, and was only late.
// One that has not come by the end of the watch is owed: the next attempt's
// wait for a quiet bus still takes it as late. Nothing at all in the whole
// wait is a line that fell silent.
bool late_echo(Line& line, uint8_t sent, int64_t on_wire, int64_t due, int64_t char_us) {
    RxChar rx;
    if (line.take(rx, due + LATE_ECHO_WATCH_US)) {
        if (rx.errors == 0 && rx.ch == sent) {
            line.came_late(rx.ch, on_wire, due, char_us);
            return true;
        }
        line.late_echo_note(-1);
        return false;
    }
    line.late_echo_note(-1);
    line.owe(sent, on_wire, due, char_us);
    line.heard_nothing();
    return false;
}

// How a send ended: its status, and whether every character went out and
// came back unchanged although some echo came later than allowed (the far
// end then heard the whole of it, and may answer).
struct Sent {
    LinkStatus status = LINK_OK;
    bool heard_late = false;
};

// Every character must come back as its echo, unchanged and without a line
// error, in order. Characters go out while fewer than the pace's number wait
// for their echo, and the first echo that fails ends the send before another
// character is written. An echo's time counts from when its character can
// have started on the wire, behind those before it; the device's delay comes
// on top. One at a time, what came in since the last echo is dropped before
// every character. A late echo once every character is out still fails the
// send, but the rest are checked as they come, to tell whether all were heard.
Sent send_checked(Line& line, const uint8_t* chars, int count) {
    const int64_t char_us = line.char_time_us();
    const int64_t window_us = echo_wait_us(line);
    int64_t on_wire[STX_MAX_SEND];
    int64_t wire_free = 0;
    int written = 0;
    bool late = false;
    for (int i = 0; i < count; ++i) {
        const EchoPace pace = link_echo_pace(line.bus().pacing, line.bus().learnt, char_us);
        while (!late && written < count && written - i < pace.ahead) {
            if (written == i) line.dev().discard_input();  // nothing is due back but echoes
            if (!line.dev().write_char(chars[written])) {
                line.late_echo_note(-1);
                return {LINK_NO_ECHO};
            }
            on_wire[written] = std::max(line.now(), wire_free);
            wire_free = on_wire[written] + char_us;
            ++written;
        }
        int64_t allowed = window_us + pace.allowance_us;
        if (pace.first_unlearnt) allowed = window_us + FIRST_ECHO_CEILING_US;
        // Behind a late echo the rest are only checked, within the watch.
        const int64_t due = on_wire[i] + allowed + (late ? LATE_ECHO_WATCH_US : 0);
        RxChar rx;
        if (!line.take(rx, due)) {
            if (late || !late_echo(line, chars[i], on_wire[i], due, char_us)) return {LINK_NO_ECHO};
            if (written < count) return {LINK_NO_ECHO};
            late = true;
            continue;
        }
        // Only the character sent, unchanged, is its echo and teaches a delay.
        if (rx.errors != 0 || rx.ch != chars[i]) return {LINK_LINE_ERROR};
        if (!late) line.echo_seen(line.now() - on_wire[i] - char_us);
    }
    return {late ? LINK_NO_ECHO : LINK_OK, late};
}

LinkStatus char_errors(const RxChar& rx) {
    if (rx.errors & RX_PARITY) return LINK_PARITY_ERROR;
    if (rx.errors & (RX_OVERRUN | RX_FRAMING)) return LINK_LINE_ERROR;
    return LINK_OK;
}

// One character of a framed reply, within 255 units and the device's delay
// (a reply may reach the PC in bursts).
LinkStatus receive_char(Line& line, uint8_t& ch) {
    RxChar rx;
    if (!line.take(rx, line.after_own(CHAR_UNITS))) return LINK_TIMEOUT;
    const LinkStatus s = char_errors(rx);
    if (s == LINK_OK) ch = rx.ch;
    return s;
}

LinkStatus receive_chars(Line& line, uint8_t* chars, int count) {
    for (int i = 0; i < count; ++i) {
        const LinkStatus s = receive_char(line, chars[i]);
        if (s != LINK_OK) return s;
    }
    return LINK_OK;
}

// The framed reply into bytes 0 to N + 6 (0 the SOM, N + 6 the checksum),
// its SOM within som_units and the device's delay; `payload` gets N.
LinkStatus receive_reply(Line& line, int som_units, uint8_t* bytes, int& payload) {
    uint8_t chars[FRAME_MAX_CHARS];
    const uint8_t som = line.bus().reply_som;
    const int64_t give_up = line.after_own(som_units);
    RxChar rx;
    for (;;) {
        if (!line.take(rx, give_up)) return LINK_NO_REPLY;
        if (rx.ch == som) break;
        // Late echoes and other nodes' traffic are dropped; a device that always
        // has another character waiting must not hold the wait past its limit.
        if (line.now() >= give_up) return LINK_NO_REPLY;
    }
    chars[0] = som;

    LinkStatus s = receive_chars(line, chars + 1, REPLY_HEAD_CHARS);
    if (s != LINK_OK) return s;
    const int n = ((chars[5] & 0x0F) << 4) | (chars[6] & 0x0F);
    s = receive_chars(line, chars + 1 + REPLY_HEAD_CHARS, 2 * (n + 1));
    if (s != LINK_OK) return s;

    bytes[0] = som;
    for (int i = 1; i <= n + FRAME_HEADER_BYTES; ++i) {
        bytes[i] = decode_pair(chars[2 * i - 1], chars[2 * i]);
    }
    if (bytes[n + FRAME_HEADER_BYTES] != frame_checksum(bytes + 1, n + FRAME_HEADER_BYTES - 1)) {
        return LINK_BAD_CHECKSUM;
    }
    // The record's length is the one the reply was read by: length characters
    // outside '0'..'?' decode to another number than their low nibbles give.
    bytes[3] = static_cast<uint8_t>(n);
    payload = n;
    return bytes[2] == REFUSED_OPCODE ? LINK_REFUSED : LINK_OK;
}

// After the last attempt an echo still owed is listened for as the next
// attempt's wait for a quiet bus would have, and no longer than the watch:
// a late one is then reported late on the last attempt too.
void listen_for_owed(Line& line, int64_t quiet_us) {
    const int64_t give_up = line.now() + LATE_ECHO_WATCH_US;
    int64_t quiet_at = line.now() + quiet_us;
    RxChar rx;
    while (line.owes() && line.take(rx, std::min(quiet_at, give_up))) {
        line.heard_meanwhile(rx);
        quiet_at = line.now() + quiet_us;
    }
    line.forget_owed();
}

// A message: a start character within 1900 units (and the device's delay when
// it answers what the PC sent), then up to 510 more until 255 units of
// silence (or, with stop_at_dle, a DLE, which is kept). A key waiting on
// `keys` ends the wait for the start character as a time-out; a message that
// has begun is read to its end.
LinkStatus receive_message(Line& line, uint8_t* chars, int& count, bool stop_at_dle, Keyboard* keys,
                           bool answer) {
    const int64_t give_up =
        answer ? line.after_own(MESSAGE_START_UNITS) : line.after(MESSAGE_START_UNITS);
    RxChar rx;
    bool key = false;
    for (;;) {
        if (!line.take_or_key(rx, give_up, keys, key)) return LINK_TIMEOUT;
        if ((rx.ch & NOT_START_BITS) == 0) break;
        if (line.now() >= give_up) return LINK_TIMEOUT;  // endless chatter
    }
    int n = 0;
    chars[n++] = rx.ch;
    while (n < STX_MAX_MESSAGE) {
        if (!line.take(rx, line.after_own(CHAR_UNITS))) break;
        const LinkStatus s = char_errors(rx);
        if (s != LINK_OK) return s;
        chars[n++] = rx.ch;
        if (stop_at_dle && rx.ch == DLE) break;
    }
    count = n;
    return LINK_OK;
}

// A display message (0x01 ... 0x10) is answered at once, without waiting for
// a quiet bus: 0x19, and 0x00 after it for selector 0x24.
LinkStatus acknowledge_display(Line& line, const uint8_t* chars, int count) {
    if (count < 2 || chars[0] != DISPLAY_SOM || chars[count - 1] != DLE) return LINK_OK;
    const uint8_t ack[2] = {DISPLAY_ACK, 0x00};
    return send_checked(line, ack, chars[1] == LONG_ACK_SELECTOR ? 2 : 1).status;
}

// The received characters to the caller, decoded when expanded, cut to room.
void deliver(const uint8_t* chars, int count, bool expanded, uint8_t* message, uint16_t& length,
             int room) {
    int n = 0;
    if (room > 0) {
        if (expanded) {
            n = expanded_decode(chars, count, message, room);
        } else {
            n = std::min(count, room);
            std::copy(chars, chars + n, message);
        }
    }
    length = static_cast<uint16_t>(n);
}

// How hard a framed transaction tries: its attempts, how long each waits for
// the reply's SOM, and whether the quiet before each spans characters at a
// slow rate (character_spanning_quiet_us).
struct TransactLimits {
    int attempts = ATTEMPTS;
    int reply_som_units = REPLY_SOM_UNITS;
    bool quiet_spans_characters = false;
};

LinkStatus transact(BusSession& bus, const TransactLimits& limits, LinkStatus& status, uint8_t* buffer,
                    uint16_t address, uint16_t length, uint16_t opcode, uint16_t som,
                    uint16_t payload_count, int room, StxRefusal refusal, bool* sent) {
    platform_before_wait();
    Line line(bus);
    const int payload =
        std::clamp<int>(std::min<int>(payload_count, STX_MAX_PAYLOAD), 0, std::max(room, 0));
    uint8_t chars[FRAME_MAX_CHARS];
    const int count = frame_build(chars, static_cast<uint8_t>(som), opcode,
                                  static_cast<uint8_t>(length), address, buffer, payload);

    uint8_t reply[FRAME_HEADER_BYTES + STX_MAX_PAYLOAD + 1];
    int reply_payload = 0;
    LinkStatus s = LINK_OK;
    const int64_t quiet_us =
        limits.quiet_spans_characters ? character_spanning_quiet_us(line) : line.units(QUIET_UNITS);
    for (int attempt = 0; attempt < limits.attempts; ++attempt) {
        s = wait_quiet(line, quiet_us);
        if (s == LINK_BUS_BUSY) break;
        if (sent) *sent = true;
        const Sent request = send_checked(line, chars, count);
        s = request.status;
        if (s == LINK_OK) {
            s = receive_reply(line, limits.reply_som_units, reply, reply_payload);
        } else if (request.heard_late) {
            // A request the radio heard whole may have been carried out
            // although an echo came late: its answer, when it comes, is taken
            // rather than the request made again (a rate request repeated at
            // the old rate would find the radio at the new one).
            const LinkStatus replied =
                receive_reply(line, limits.reply_som_units, reply, reply_payload);
            if (replied == LINK_OK || replied == LINK_REFUSED) s = replied;
        }
        if (s == LINK_OK) break;
    }
    if (s == LINK_NO_ECHO) listen_for_owed(line, quiet_us);
    if (s == LINK_OK || (s == LINK_REFUSED && refusal == StxRefusal::DELIVER)) {
        // Opcode, length, address and payload; position 0 and the checksum stay out.
        const int last = std::min(FRAME_HEADER_BYTES + reply_payload, room);
        for (int i = 1; i < last; ++i) buffer[i] = reply[i];
    }
    status = s;
    return s;
}

}  // namespace

LinkStatus stx_transact(BusSession& bus, LinkStatus& status, uint8_t* buffer, uint16_t address, uint16_t length,
                        uint16_t opcode, uint16_t som, uint16_t payload_count, int room,
                        StxRefusal refusal, bool* sent) {
    return transact(bus, TransactLimits{}, status, buffer, address, length, opcode, som, payload_count,
                    room, refusal, sent);
}

LinkStatus stx_transact_once(BusSession& bus, LinkStatus& status, uint8_t* buffer, uint16_t address, uint16_t length,
                             uint16_t opcode, uint16_t som, uint16_t payload_count, int reply_units,
                             int room) {
    const TransactLimits once{1, std::clamp(reply_units, 0, REPLY_SOM_UNITS), true};
    return transact(bus, once, status, buffer, address, length, opcode, som, payload_count, room,
                    StxRefusal::DROP, nullptr);
}

LinkStatus stx_send(BusSession& bus, LinkStatus& status, uint8_t* message, uint16_t& length, int16_t expanded,
                    int16_t want_reply, int room) {
    platform_before_wait();
    Line line(bus);
    const int limit = expanded ? STX_MAX_EXPANDED_SEND : STX_MAX_SEND;
    const int bytes = std::clamp<int>(std::min<int>(length, limit), 0, std::max(room, 0));
    uint8_t chars[STX_MAX_SEND];
    int count = 0;
    if (bytes > 0) {
        chars[count++] = message[0];  // the SOM is never expanded
        for (int i = 1; i < bytes; ++i) {
            if (expanded) {
                expand_byte(message[i], chars + count);
                count += 2;
            } else {
                chars[count++] = message[i];
            }
        }
    }

    LinkStatus s = wait_quiet(line);
    if (s == LINK_OK) s = send_checked(line, chars, count).status;
    if (s == LINK_OK && want_reply) {
        uint8_t received[STX_MAX_MESSAGE];
        int received_count = 0;
        s = receive_message(line, received, received_count, false, nullptr, true);
        if (s == LINK_OK) deliver(received, received_count, expanded != 0, message, length, room);
    }
    status = s;
    return s;
}

LinkStatus stx_receive(BusSession& bus, LinkStatus& status, uint8_t* message, uint16_t& length, int16_t expanded,
                       int16_t acknowledge, int room) {
    platform_before_wait();
    Line line(bus);
    uint8_t received[STX_MAX_MESSAGE];
    int count = 0;
    LinkStatus s = receive_message(line, received, count, acknowledge != 0, bus.key_wake, false);
    if (s == LINK_OK) {
        if (acknowledge) s = acknowledge_display(line, received, count);
        deliver(received, count, expanded != 0, message, length, room);
    }
    status = s;
    return s;
}

void stx_send_ff(BusSession& bus) {
    uint8_t ff = 0xFF;
    uint16_t length = 1;
    LinkStatus ignored;
    stx_send(bus, ignored, &ff, length, 0, 0, 1);
}

}  // namespace hx
