// The emulated HX715 as the far end of the bus: its 64 KiB memory with the
// factory codeplug and the pass byte, the framed command set, key messages
// answered with display messages that wait for their acknowledgement, and
// faults on demand. It takes received characters one at a time and produces
// the characters it sends, with the time of each passed in: it never reads a
// clock and never blocks, so the virtual-time bus and the real-time pty share it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "radio/bus_peer.h"

namespace hx {

// The radio's memory as the utility uses it.
constexpr int RADIO_MEMORY_SIZE = 65536;
constexpr uint16_t RADIO_CODEPLUG_BASE = 0xB600;
constexpr int RADIO_CODEPLUG_SIZE = 512;
constexpr uint16_t RADIO_PASS_ADDRESS = 0xFFBF;
constexpr uint8_t RADIO_DEFAULT_PASS = 0x2A;

// Frame characters.
constexpr uint8_t RADIO_REQUEST_SOM = 0x04;
constexpr uint8_t RADIO_REPLY_SOM = 0x1C;
constexpr uint8_t RADIO_REFUSAL = 0x25;  // low byte of a refusal's opcode
constexpr uint8_t RADIO_PAD = 0x00;      // first payload byte of a read reply

// Raw messages.
constexpr uint8_t RADIO_KEY_MESSAGE = 0x09;
constexpr uint8_t RADIO_DISPLAY_START = 0x01;
constexpr uint8_t RADIO_DISPLAY_END = 0x10;
constexpr uint8_t RADIO_DISPLAY_ACK = 0x19;
constexpr uint8_t RADIO_SELECTOR_ACK00 = 0x24;  // its acknowledgement is 0x19 0x00

// Timing. The turnaround is the radio's pause between the end of a request
// and the first character of its answer.
constexpr int64_t RADIO_TURNAROUND_NS = 2'000'000;
constexpr int64_t RADIO_ACK_WAIT_NS = 400'000'000;   // for a display acknowledgement
constexpr int RADIO_DISPLAY_SENDS = 3;               // a display message is sent at most this often
constexpr int64_t RADIO_FRAME_GAP_NS = 300'000'000;  // a request pausing longer is dropped
constexpr int64_t RADIO_CHATTER_GAP_NS = 4'000'000;  // between characters of a busy bus
constexpr uint8_t RADIO_CHATTER = 0x55;
constexpr uint8_t RADIO_NOISE = 0x00;  // driven over the PC's characters
constexpr size_t RADIO_DISPLAY_QUEUE = 32;
// A display message that does not answer what the PC has just sent (one sent
// again for want of its acknowledgement, the next after one never
// acknowledged, the radio's own) waits until the PC has left the bus alone
// this long and is not in the middle of a message, so that the radio never
// breaks into what the PC is sending.
constexpr int64_t RADIO_QUIET_NS = 50'000'000;

// The misbehaviours; each produces one link status at the PC.
enum class RadioFault : uint8_t {
    PARITY_ERROR,   // one answer character with a wrong parity bit
    NO_REPLY,       // the request is ignored
    BROKEN_REPLY,   // the answer stops halfway
    BAD_CHECKSUM,   // the reply's checksum is off by one
    NO_ECHO,        // the PC does not hear its own characters
    WRONG_ECHO,     // noise over the PC's characters: their echo differs
    BUS_BUSY,       // the radio chatters without pause
    REFUSE,         // the reply is a refusal (opcode low byte 0x25)
    CORRUPT_WRITE,  // a memory write stores its first byte inverted, yet is acknowledged
};

// A fault applies to the requests numbered first .. first + count - 1 (from 1,
// counting every framed request and key message the PC starts, retries
// included); count 0 means every request from first on. A busy bus begins
// once request first - 1 has been dealt with (answered or not) and never ends
// by itself: the PC gives up before it starts another request. An echo fault
// (NO_ECHO, WRONG_ECHO) may be narrowed to one character of each such request:
// char_index k >= 1 spoils only the k-th character the PC sends in it, its SOM
// (or key message byte) being the first; 0 spoils every one. Other faults
// take no notice of it.
struct FaultRule {
    RadioFault kind = RadioFault::NO_REPLY;
    int first = 1;
    int count = 0;
    int char_index = 0;
};

// Name of a fault on the command line ("no-reply"...); false when unknown.
bool radio_fault_parse(const std::string& name, RadioFault& out);
const char* radio_fault_name(RadioFault fault);

// What the front cover shows, as the radio keeps it.
struct RadioDisplay {
    std::array<char, 5> text{};
    std::array<uint8_t, 10> on{};  // indicator values, 0 to 15
    std::array<uint8_t, 10> flash{};
};

// Fills mem (RADIO_MEMORY_SIZE bytes) with the memory of a radio fresh from the
// factory: 0xFF everywhere, the factory codeplug with correct checksums, the
// default pass byte.
void radio_factory_memory(uint8_t* mem);
// True when the codeplug's three checksum cells are right.
bool radio_codeplug_valid(const uint8_t* mem);

class RadioModel : public BusPeer {
  public:
    RadioModel();

    // Memory, 65536 bytes.
    uint8_t* memory() { return memory_.data(); }
    const uint8_t* memory() const { return memory_.data(); }
    // Called after every memory write request the radio carried out.
    void on_memory_written(std::function<void(uint16_t address, int count)> observer);
    // Called once every framed request the radio received has been dealt with
    // (answered or not, after its memory write if it made one), before the
    // first character of any answer.
    void on_request_end(std::function<void()> observer);

    void set_baud(long baud);  // at once, as at power-up
    void set_faults(std::vector<FaultRule> faults);
    void set_silent_after(int requests);  // negative: never falls silent
    // Every period_ns from now on, a display message of the radio's own: the
    // battery indicator turns from lit to flashing and back. 0: none.
    void set_display_every(int64_t period_ns);

    int requests_started() const { return requests_started_; }
    const RadioDisplay& display() const { return display_; }

    // BusPeer
    long baud_at(int64_t t_ns) const override;
    EchoFault pc_char_starting(uint8_t ch, int64_t t_ns) override;
    void receive(const RxChar& c, int64_t t_ns) override;
    int64_t next_send_ns() const override;
    PeerChar take_send(int64_t t_ns) override;

  private:
    // One message on its way out.
    struct Message {
        std::vector<PeerChar> chars;
        int request = 0;       // the request it answers (0: none)
        bool display = false;  // a display message: waits for its acknowledgement
        uint8_t selector = 0;
        long switch_to = 0;  // a rate to take up once it has been sent
    };

    enum class RxState : uint8_t { IDLE, FRAME, KEY, ACK00 };

    bool fault_active(RadioFault kind, int request) const;
    bool echo_fault_active(RadioFault kind) const;
    bool busy_active() const;
    bool silent_for(int request) const;
    void note_time(int64_t t_ns);

    void frame_char(uint8_t ch, int64_t t_ns);
    void frame_complete(int64_t t_ns);
    void carry_out_frame(int64_t t_ns);
    void key_pressed(uint8_t code, int64_t t_ns);
    void start_byte(int64_t t_ns);
    void ack_received(int64_t t_ns);

    void reply(uint16_t opcode, uint16_t address, const std::vector<uint8_t>& payload,
               long switch_to, int request, int64_t t_ns);
    void queue_display(std::vector<uint8_t> bytes, int request);
    Message damaged(Message m) const;
    void start_next_display(int64_t t_ns);
    int64_t display_queued_ns() const;
    int64_t own_due_ns() const;
    int64_t unprompted_ns() const;
    int64_t answer_ns() const;
    void own_display_due(int64_t t_ns);

    std::vector<uint8_t> memory_;
    std::function<void(uint16_t, int)> memory_written_;
    std::function<void()> request_ended_;
    std::vector<FaultRule> faults_;
    int silent_after_ = -1;

    long baud_ = 1200;
    long next_baud_ = 0;  // taken up at switch_at_ns_
    int64_t switch_at_ns_ = NEVER_NS;

    // Receiving.
    int requests_started_ = 0;
    int current_request_ = 0;  // the request the PC is sending now
    int current_char_ = 0;     // ... and how many of its characters it has started
    RxState rx_state_ = RxState::IDLE;
    std::vector<uint8_t> frame_;  // expanded characters after the SOM
    int frame_request_ = 0;
    int key_request_ = 0;
    int handled_request_ = 0;  // the latest request the radio has dealt with
    int64_t last_rx_ns_ = 0;

    // Sending.
    Message out_;  // the message being sent
    size_t out_pos_ = 0;
    int64_t out_not_before_ns_ = 0;
    int64_t tx_free_ns_ = 0;  // the end of the character last sent
    std::deque<Message> display_queue_;
    bool awaiting_ack_ = false;
    Message unacked_;
    int sends_left_ = 0;
    int64_t ack_deadline_ns_ = 0;
    int64_t display_not_before_ns_ = 0;
    int64_t latest_ns_ = 0;           // the latest time the radio has been told about
    int64_t own_period_ns_ = 0;       // the radio's own display messages (0: none)
    int64_t own_next_ns_ = NEVER_NS;  // ... the next one
    int64_t pc_last_ns_ = 0;          // the end of the PC's latest character

    RadioDisplay display_;
};

}  // namespace hx
