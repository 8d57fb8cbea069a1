#include "radio/radio_model.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace hx {

namespace {

constexpr uint16_t OP_BEGIN = 0x0021;
constexpr uint16_t OP_RESET = 0x0023;
constexpr uint16_t OP_RATE = 0x002E;
constexpr uint16_t OP_WRITE = 0x0059;
constexpr uint16_t OP_READ = 0x0079;

struct FaultName {
    RadioFault fault;
    const char* name;
};
constexpr FaultName FAULT_NAMES[] = {
    {RadioFault::PARITY_ERROR, "parity"},
    {RadioFault::NO_REPLY, "no-reply"},
    {RadioFault::BROKEN_REPLY, "broken-reply"},
    {RadioFault::BAD_CHECKSUM, "bad-checksum"},
    {RadioFault::NO_ECHO, "no-echo"},
    {RadioFault::WRONG_ECHO, "wrong-echo"},
    {RadioFault::BUS_BUSY, "busy"},
    {RadioFault::REFUSE, "refuse"},
    {RadioFault::CORRUPT_WRITE, "corrupt-write"},
};

// The rate digits of the rate command.
struct RateDigit {
    uint8_t digit;
    long baud;
};
constexpr RateDigit RATE_DIGITS[] = {{'0', 9600}, {'3', 1200}, {'4', 600}, {'5', 300}};

// Keypad codes 0x33 to 0x3E, and the characters they put in the display.
constexpr uint8_t KEYPAD_FIRST = 0x33;
constexpr char KEYPAD_CHARS[] = "123456789*0#";

// Keys that toggle an indicator: indicator value number and bit.
struct IndicatorKey {
    uint8_t code;
    int value;
    uint8_t mask;
};
constexpr IndicatorKey INDICATOR_KEYS[] = {
    {0x45, 6, 0x04},  // User 1
    {0x48, 7, 0x08},  // User 2
    {0x4B, 3, 0x01},  // Scan
    {0x4E, 3, 0x02},  // DTMF
};

// The indicator the radio's own display messages change: Batt.
constexpr IndicatorKey BATTERY = {0, 5, 0x02};

// Display message selectors.
constexpr uint8_t SEL_CLEAR = 0x20;
constexpr uint8_t SEL_TEXT = 0x50;
constexpr uint8_t SEL_ON = 0x60;
constexpr uint8_t SEL_FLASH = 0x70;

// The codeplug's checksum regions: data cells first..checksum-1, then the checksum cell.
struct Region {
    int first;
    int checksum;
};
constexpr Region CODEPLUG_REGIONS[] = {{0x000, 0x011}, {0x012, 0x03F}, {0x040, 0x1FF}};

uint8_t region_sum(const uint8_t* cp, const Region& r) {
    unsigned sum = 0;
    for (int i = r.first; i < r.checksum; ++i) sum += cp[i];
    return static_cast<uint8_t>(0u - sum);
}

void put_bcd(uint8_t* out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = static_cast<uint8_t>((value % 10) | ((value / 10 % 10) << 4));
        value /= 100;
    }
}

// The factory codeplug: identity, radio-wide settings, sixteen channels.
void factory_codeplug(uint8_t* cp) {
    std::memset(cp, 0x00, RADIO_CODEPLUG_SIZE);
    // Region 1, identity: model, model code, serial number, firmware, band.
    std::memcpy(cp + 0x000, "HX715", 5);
    cp[0x005] = 0x07;
    cp[0x006] = 0x15;
    put_bcd(cp + 0x007, 40211337, 4);
    cp[0x00B] = 0x02;  // firmware 2.10
    cp[0x00C] = 0x10;
    cp[0x00D] = 0x03;  // UHF band
    // Region 2, radio-wide settings.
    const uint8_t settings[] = {
        0x05,  // squelch level
        0x3C,  // transmit time-out, seconds
        0x01,  // high power
        0x01,  // key beep on
        0x0A,  // backlight, seconds
        0x10,  // channels in use
        0x00,  // channel at power-up
        0x02,  // scan list: priority channel
    };
    std::memcpy(cp + 0x012, settings, sizeof settings);
    std::memcpy(cp + 0x01A, "SERVICE DEPT    ", 16);
    // Region 3: sixteen channels of 16 bytes, the rest unused (0xFF).
    std::memset(cp + 0x040, 0xFF, 0x1FF - 0x040);
    for (int ch = 0; ch < 16; ++ch) {
        uint8_t* c = cp + 0x040 + 16 * ch;
        const uint32_t freq_10hz = 44600625u + 1250u * static_cast<uint32_t>(ch);
        put_bcd(c + 0, freq_10hz, 4);  // receive
        put_bcd(c + 4, freq_10hz, 4);  // transmit
        c[8] = 0x08;                   // receive tone 88.5 Hz
        c[9] = 0x85;
        c[10] = 0x08;  // transmit tone
        c[11] = 0x85;
        c[12] = static_cast<uint8_t>(ch < 8 ? 0x01 : 0x03);  // in scan list; wide band
        c[13] = 0x01;                                        // high power
        c[14] = 0x00;
        c[15] = 0x00;
    }
    for (const Region& r : CODEPLUG_REGIONS) cp[r.checksum] = region_sum(cp, r);
}

// Two expanded characters (nibbles as 0x30 + value) back into their byte.
uint8_t decode_pair(uint8_t high, uint8_t low) {
    return static_cast<uint8_t>(((high - 0x30) << 4) | ((low - 0x30) & 0x0F));
}

std::vector<PeerChar> as_chars(const std::vector<uint8_t>& bytes) {
    std::vector<PeerChar> out;
    out.reserve(bytes.size());
    for (uint8_t b : bytes) out.push_back({b, false});
    return out;
}

}  // namespace

bool radio_fault_parse(const std::string& name, RadioFault& out) {
    for (const FaultName& f : FAULT_NAMES) {
        if (name == f.name) {
            out = f.fault;
            return true;
        }
    }
    return false;
}

const char* radio_fault_name(RadioFault fault) {
    for (const FaultName& f : FAULT_NAMES) {
        if (f.fault == fault) return f.name;
    }
    return "?";
}

void radio_factory_memory(uint8_t* mem) {
    std::memset(mem, 0xFF, RADIO_MEMORY_SIZE);
    factory_codeplug(mem + RADIO_CODEPLUG_BASE);
    mem[RADIO_PASS_ADDRESS] = RADIO_DEFAULT_PASS;
}

bool radio_codeplug_valid(const uint8_t* mem) {
    const uint8_t* cp = mem + RADIO_CODEPLUG_BASE;
    for (const Region& r : CODEPLUG_REGIONS) {
        if (cp[r.checksum] != region_sum(cp, r)) return false;
    }
    return true;
}

RadioModel::RadioModel() : memory_(RADIO_MEMORY_SIZE) {
    radio_factory_memory(memory_.data());
    std::memcpy(display_.text.data(), "CH  1", 5);
    display_.on[5] = 0x02;  // Batt
    display_.on[9] = 0x02;  // Backlight
}

void RadioModel::on_memory_written(std::function<void(uint16_t, int)> observer) {
    memory_written_ = std::move(observer);
}

void RadioModel::on_request_end(std::function<void()> observer) {
    request_ended_ = std::move(observer);
}

void RadioModel::set_baud(long baud) {
    baud_ = baud;
    next_baud_ = 0;
    switch_at_ns_ = NEVER_NS;
}

void RadioModel::set_faults(std::vector<FaultRule> faults) {
    faults_ = std::move(faults);
}

void RadioModel::set_silent_after(int requests) {
    silent_after_ = requests;
}

namespace {

// Whether the rule is of this kind and takes in this request.
bool covers(const FaultRule& f, RadioFault kind, int request) {
    if (f.kind != kind || request < 1 || request < f.first) return false;
    return f.count <= 0 || request < f.first + f.count;
}

}  // namespace

bool RadioModel::fault_active(RadioFault kind, int request) const {
    for (const FaultRule& f : faults_) {
        if (covers(f, kind, request)) return true;
    }
    return false;
}

// An echo fault on the character the PC is starting now.
bool RadioModel::echo_fault_active(RadioFault kind) const {
    for (const FaultRule& f : faults_) {
        if (!covers(f, kind, current_request_)) continue;
        if (f.char_index <= 0 || f.char_index == current_char_) return true;
    }
    return false;
}

bool RadioModel::busy_active() const {
    for (const FaultRule& f : faults_) {
        if (f.kind == RadioFault::BUS_BUSY && handled_request_ >= f.first - 1) return true;
    }
    return false;
}

bool RadioModel::silent_for(int request) const {
    return silent_after_ >= 0 && request > silent_after_;
}

void RadioModel::note_time(int64_t t_ns) {
    latest_ns_ = std::max(latest_ns_, t_ns);
    if (next_baud_ != 0 && t_ns >= switch_at_ns_) {
        baud_ = next_baud_;
        next_baud_ = 0;
        switch_at_ns_ = NEVER_NS;
    }
}

long RadioModel::baud_at(int64_t t_ns) const {
    return next_baud_ != 0 && t_ns >= switch_at_ns_ ? next_baud_ : baud_;
}

// Every framed request and key message begins with a character of its own;
// the faults are counted by them as the PC sends them, so that a request
// spoiled on the wire still counts.
EchoFault RadioModel::pc_char_starting(uint8_t ch, int64_t t_ns) {
    note_time(t_ns);
    // Its end, as far as the radio can tell while it is still on the wire.
    pc_last_ns_ = std::max(pc_last_ns_, t_ns + char_time_ns(baud_at(t_ns)));
    const uint8_t c = ch & 0x7F;
    if (c == RADIO_REQUEST_SOM || c == RADIO_KEY_MESSAGE) {
        current_request_ = ++requests_started_;
        current_char_ = 0;
    }
    if (current_char_ < std::numeric_limits<int>::max()) ++current_char_;
    if (echo_fault_active(RadioFault::NO_ECHO)) return EchoFault::SUPPRESS;
    if (echo_fault_active(RadioFault::WRONG_ECHO)) return EchoFault::NOISE;
    return EchoFault::NONE;
}

void RadioModel::receive(const RxChar& c, int64_t t_ns) {
    note_time(t_ns);
    pc_last_ns_ = std::max(pc_last_ns_, t_ns);
    if (rx_state_ != RxState::IDLE && t_ns - last_rx_ns_ > RADIO_FRAME_GAP_NS) {
        rx_state_ = RxState::IDLE;
    }
    last_rx_ns_ = t_ns;
    if (c.errors != 0) {  // a damaged character spoils the message it belongs to
        rx_state_ = RxState::IDLE;
        return;
    }
    const uint8_t ch = c.ch;
    switch (rx_state_) {
        case RxState::FRAME:
            if (ch >= 0x30 && ch <= 0x3F) {
                frame_char(ch, t_ns);
                return;
            }
            rx_state_ = RxState::IDLE;
            break;
        case RxState::KEY:
            rx_state_ = RxState::IDLE;
            key_pressed(ch, t_ns);
            return;
        case RxState::ACK00:
            rx_state_ = RxState::IDLE;
            if (ch == 0x00) {
                ack_received(t_ns);
                return;
            }
            break;
        case RxState::IDLE:
            break;
    }
    if (ch == RADIO_REQUEST_SOM) {
        rx_state_ = RxState::FRAME;
        frame_.clear();
        frame_request_ = current_request_;
    } else if (ch == RADIO_KEY_MESSAGE) {
        rx_state_ = RxState::KEY;
        key_request_ = current_request_;
    } else if (ch == 0x7F || ch == 0xFF) {  // 0xFF arrives as 0x7F on a 7-bit line
        start_byte(t_ns);
    } else if (ch == RADIO_DISPLAY_ACK && awaiting_ack_) {
        if (unacked_.selector == RADIO_SELECTOR_ACK00) {
            rx_state_ = RxState::ACK00;
        } else {
            ack_received(t_ns);
        }
    }
}

void RadioModel::frame_char(uint8_t ch, int64_t t_ns) {
    frame_.push_back(ch);
    if (frame_.size() < 10) return;
    auto byte_at = [this](size_t i) { return decode_pair(frame_[2 * i], frame_[2 * i + 1]); };
    const uint16_t opcode = static_cast<uint16_t>(byte_at(0) << 8 | byte_at(1));
    const size_t length = byte_at(2);
    const size_t payload = opcode == OP_READ ? 0 : length;  // a read asks; it carries nothing
    if (frame_.size() == 2 * (6 + payload)) frame_complete(t_ns);
}

void RadioModel::frame_complete(int64_t t_ns) {
    rx_state_ = RxState::IDLE;
    handled_request_ = std::max(handled_request_, frame_request_);
    carry_out_frame(t_ns);
    if (request_ended_) request_ended_();
}

// Decodes the request and carries it out: the memory written or read, the
// reply or refusal queued, or nothing at all for a spoiled or ignored one.
void RadioModel::carry_out_frame(int64_t t_ns) {
    std::vector<uint8_t> bytes(frame_.size() / 2);
    unsigned sum = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = decode_pair(frame_[2 * i], frame_[2 * i + 1]);
        sum += bytes[i];
    }
    if ((sum & 0xFF) != 0) return;  // a request with a wrong checksum is not answered

    const int request = frame_request_;
    if (silent_for(request) || fault_active(RadioFault::NO_REPLY, request)) return;
    const uint16_t opcode = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
    const uint8_t length = bytes[2];
    const uint16_t address = static_cast<uint16_t>(bytes[3] << 8 | bytes[4]);
    const uint8_t* payload = bytes.data() + 5;
    const uint16_t refusal = static_cast<uint16_t>((opcode & 0xFF00) | RADIO_REFUSAL);

    if (fault_active(RadioFault::REFUSE, request)) {
        reply(refusal, address, {}, 0, request, t_ns);
        return;
    }
    switch (opcode) {
        case OP_READ: {
            std::vector<uint8_t> data;
            if (length > 0) data.push_back(RADIO_PAD);
            for (int i = 1; i < length; ++i)
                data.push_back(memory_[static_cast<uint16_t>(address + i - 1)]);
            reply(opcode, address, data, 0, request, t_ns);
            return;
        }
        case OP_WRITE: {
            for (int i = 1; i < length; ++i)
                memory_[static_cast<uint16_t>(address + i - 1)] = payload[i];
            // A memory cell that does not hold what it was given: only a
            // read-back can tell.
            if (length > 1 && fault_active(RadioFault::CORRUPT_WRITE, request))
                memory_[address] = static_cast<uint8_t>(~payload[1]);
            if (length > 1 && memory_written_) memory_written_(address, length - 1);
            reply(opcode, address, {}, 0, request, t_ns);
            return;
        }
        case OP_BEGIN:
        case OP_RESET:
            reply(opcode, address, {}, 0, request, t_ns);
            return;
        case OP_RATE:
            if (length == 2) {
                for (const RateDigit& r : RATE_DIGITS) {
                    if (payload[1] == r.digit) {
                        reply(opcode, address, {}, r.baud, request, t_ns);
                        return;
                    }
                }
            }
            reply(refusal, address, {}, 0, request, t_ns);
            return;
        default:
            reply(refusal, address, {}, 0, request, t_ns);
            return;
    }
}

void RadioModel::reply(uint16_t opcode, uint16_t address, const std::vector<uint8_t>& payload,
                       long switch_to, int request, int64_t t_ns) {
    if (out_pos_ < out_.chars.size()) return;  // it cannot have heard while it was talking
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(opcode >> 8), static_cast<uint8_t>(opcode),
                                  static_cast<uint8_t>(payload.size()),
                                  static_cast<uint8_t>(address >> 8),
                                  static_cast<uint8_t>(address)};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    uint8_t checksum = static_cast<uint8_t>(0u - sum);
    if (fault_active(RadioFault::BAD_CHECKSUM, request)) ++checksum;
    bytes.push_back(checksum);

    Message m;
    m.chars.push_back({RADIO_REPLY_SOM, false});
    for (uint8_t b : bytes) {
        m.chars.push_back({static_cast<uint8_t>(0x30 + (b >> 4)), false});
        m.chars.push_back({static_cast<uint8_t>(0x30 + (b & 0x0F)), false});
    }
    m.request = request;
    m.switch_to = switch_to;
    out_ = damaged(std::move(m));
    out_pos_ = 0;
    out_not_before_ns_ = t_ns + RADIO_TURNAROUND_NS;
}

// The faults that spoil an answer on its way out.
RadioModel::Message RadioModel::damaged(Message m) const {
    if (m.chars.empty()) return m;
    if (fault_active(RadioFault::PARITY_ERROR, m.request)) {
        m.chars[std::min<size_t>(3, m.chars.size() - 1)].bad_parity = true;
    }
    if (fault_active(RadioFault::BROKEN_REPLY, m.request)) {
        m.chars.resize(std::max<size_t>(1, m.chars.size() / 2));
        m.switch_to = 0;
    }
    return m;
}

void RadioModel::key_pressed(uint8_t code, int64_t t_ns) {
    const int request = key_request_;
    handled_request_ = std::max(handled_request_, request);
    if (silent_for(request) || fault_active(RadioFault::NO_REPLY, request)) return;
    if (code >= KEYPAD_FIRST && code < KEYPAD_FIRST + 12) {
        std::rotate(display_.text.begin() + 2, display_.text.begin() + 3, display_.text.end());
        display_.text[4] = KEYPAD_CHARS[code - KEYPAD_FIRST];
        std::vector<uint8_t> msg = {RADIO_DISPLAY_START, SEL_TEXT};
        msg.insert(msg.end(), display_.text.begin(), display_.text.end());
        msg.push_back(RADIO_DISPLAY_END);
        queue_display(std::move(msg), request);
    } else {
        for (const IndicatorKey& k : INDICATOR_KEYS) {
            if (k.code != code) continue;
            display_.on[k.value] ^= k.mask;
            queue_display({RADIO_DISPLAY_START, static_cast<uint8_t>(SEL_ON + k.value),
                           static_cast<uint8_t>(0x30 + display_.on[k.value]), RADIO_DISPLAY_END},
                          request);
        }
    }
    display_not_before_ns_ = std::max(display_not_before_ns_, t_ns + RADIO_TURNAROUND_NS);
}

// The start byte of the simulators: the radio sends its whole front cover.
void RadioModel::start_byte(int64_t t_ns) {
    if (silent_for(requests_started_)) return;
    queue_display({RADIO_DISPLAY_START, SEL_CLEAR, RADIO_DISPLAY_END}, 0);
    std::vector<uint8_t> text = {RADIO_DISPLAY_START, SEL_TEXT};
    text.insert(text.end(), display_.text.begin(), display_.text.end());
    text.push_back(RADIO_DISPLAY_END);
    queue_display(std::move(text), 0);
    for (uint8_t selector : {SEL_ON, SEL_FLASH}) {
        const auto& values = selector == SEL_ON ? display_.on : display_.flash;
        std::vector<uint8_t> msg = {RADIO_DISPLAY_START, selector};
        for (uint8_t v : values) msg.push_back(static_cast<uint8_t>(0x30 + v));
        msg.push_back(RADIO_DISPLAY_END);
        queue_display(std::move(msg), 0);
    }
    queue_display({RADIO_DISPLAY_START, RADIO_SELECTOR_ACK00, '0', RADIO_DISPLAY_END}, 0);
    display_not_before_ns_ = std::max(display_not_before_ns_, t_ns + RADIO_TURNAROUND_NS);
}

void RadioModel::queue_display(std::vector<uint8_t> bytes, int request) {
    Message m;
    m.chars = as_chars(bytes);
    m.request = request;
    m.display = true;
    m.selector = bytes[1];
    if (display_queue_.size() >= RADIO_DISPLAY_QUEUE) display_queue_.pop_front();
    display_queue_.push_back(damaged(std::move(m)));
}

// Lit wins over flashing on the front cover, so with the battery's flash bit
// set, toggling its lit bit alone turns it from lit to flashing and back.
void RadioModel::set_display_every(int64_t period_ns) {
    own_period_ns_ = period_ns > 0 ? period_ns : 0;
    own_next_ns_ = own_period_ns_ > 0 ? latest_ns_ + own_period_ns_ : NEVER_NS;
    if (own_period_ns_ > 0) display_.flash[BATTERY.value] |= BATTERY.mask;
}

void RadioModel::own_display_due(int64_t t_ns) {
    if (own_next_ns_ == NEVER_NS || t_ns < own_due_ns() || !display_queue_.empty()) return;
    own_next_ns_ = t_ns + own_period_ns_;
    display_.on[BATTERY.value] ^= BATTERY.mask;
    queue_display({RADIO_DISPLAY_START, static_cast<uint8_t>(SEL_ON + BATTERY.value),
                   static_cast<uint8_t>(0x30 + display_.on[BATTERY.value]), RADIO_DISPLAY_END},
                  0);
}

int64_t RadioModel::own_due_ns() const {
    return std::max(own_next_ns_, unprompted_ns());
}

// When a display message nothing prompted may start: the bus quiet for a
// while (after the radio's own answer it is the PC's turn) and, if the PC
// paused in the middle of a message, that message given up.
int64_t RadioModel::unprompted_ns() const {
    int64_t t = std::max(pc_last_ns_, tx_free_ns_) + RADIO_QUIET_NS;
    if (rx_state_ != RxState::IDLE) t = std::max(t, last_rx_ns_ + RADIO_FRAME_GAP_NS);
    return t;
}

// When a display message that answers the PC (a key, the start byte, an
// acknowledgement) may start: its turnaround after the PC's last character,
// never while the PC is still sending.
int64_t RadioModel::answer_ns() const {
    int64_t t = std::max(display_not_before_ns_, pc_last_ns_ + RADIO_TURNAROUND_NS);
    if (rx_state_ != RxState::IDLE) t = std::max(t, last_rx_ns_ + RADIO_FRAME_GAP_NS);
    return t;
}

// When the next display message may start: the queue's, or the radio's own.
int64_t RadioModel::display_queued_ns() const {
    if (!display_queue_.empty()) return answer_ns();
    if (own_next_ns_ != NEVER_NS) return std::max(answer_ns(), own_due_ns());
    return NEVER_NS;
}

void RadioModel::ack_received(int64_t t_ns) {
    awaiting_ack_ = false;
    display_not_before_ns_ = t_ns + RADIO_TURNAROUND_NS;
}

int64_t RadioModel::next_send_ns() const {
    if (out_pos_ < out_.chars.size()) {
        return std::max({out_not_before_ns_, tx_free_ns_, latest_ns_});
    }
    int64_t display = NEVER_NS;
    const int64_t queued = display_queued_ns();
    if (awaiting_ack_) {
        if (sends_left_ > 0) {
            display =
                std::max({ack_deadline_ns_, display_not_before_ns_, tx_free_ns_, unprompted_ns()});
        } else if (queued != NEVER_NS) {
            display = std::max({ack_deadline_ns_, queued, tx_free_ns_, unprompted_ns()});
        }
    } else if (queued != NEVER_NS) {
        display = std::max(queued, tx_free_ns_);
    }
    const int64_t chatter = busy_active() ? tx_free_ns_ + RADIO_CHATTER_GAP_NS : NEVER_NS;
    const int64_t next = std::min(display, chatter);
    return next == NEVER_NS ? NEVER_NS : std::max(next, latest_ns_);
}

void RadioModel::start_next_display(int64_t t_ns) {
    if (awaiting_ack_) {
        if (t_ns < std::max(ack_deadline_ns_, unprompted_ns())) return;
        awaiting_ack_ = false;
        if (sends_left_ > 0) {  // no acknowledgement in time: send it again
            --sends_left_;
            out_ = unacked_;
            out_pos_ = 0;
            out_not_before_ns_ = t_ns;
            return;
        }
    }
    if (display_queue_.empty() || t_ns < answer_ns()) return;
    out_ = std::move(display_queue_.front());
    display_queue_.pop_front();
    out_pos_ = 0;
    out_not_before_ns_ = t_ns;
    sends_left_ = RADIO_DISPLAY_SENDS - 1;
}

PeerChar RadioModel::take_send(int64_t t_ns) {
    note_time(t_ns);
    if (out_pos_ >= out_.chars.size()) {
        own_display_due(t_ns);
        start_next_display(t_ns);
    }
    PeerChar c{RADIO_CHATTER, false};
    const bool from_message = out_pos_ < out_.chars.size();
    if (from_message) c = out_.chars[out_pos_++];
    tx_free_ns_ = t_ns + char_time_ns(baud_at(t_ns));
    if (from_message && out_pos_ == out_.chars.size()) {
        if (out_.display) {
            awaiting_ack_ = true;
            unacked_ = out_;
            ack_deadline_ns_ = tx_free_ns_ + RADIO_ACK_WAIT_NS;
        }
        if (out_.switch_to != 0) {  // the new rate holds once the answer is on the wire
            next_baud_ = out_.switch_to;
            switch_at_ns_ = tx_free_ns_;
        }
        out_ = Message{};
        out_pos_ = 0;
    }
    return c;
}

}  // namespace hx
