// Turns the bytes a terminal sends for its keys (xterm, VT220, rxvt, the
// Linux console, tmux and screen) into the codes the DOS console delivers: a
// character, or 0 followed by a scan code. Pure: it reads nothing and never
// waits; whoever reads the terminal feeds it bytes and tells it when no byte
// followed within the escape delay. No input makes it fail or hold keys back.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace hx {

class KeyDecoder {
  public:
    // Scan code for keys and sequences that have no DOS code of their own;
    // the toolkit's key table does not know it, so it is an invalid key.
    static constexpr uint8_t UNKNOWN_SCAN = 0xFF;

    // One byte from the terminal.
    void feed(uint8_t byte);
    void feed(const std::string& bytes);
    // No further byte came within the escape delay: finish what has begun
    // (a lone Esc is the Esc key, a cut-off sequence an unknown key).
    void expire();
    // A sequence has begun and waits for more bytes or for expire().
    bool pending() const { return state_ != State::GROUND; }

    // Decoded DOS bytes, oldest first.
    bool has_output() const { return !out_.empty(); }
    uint8_t take();

    void reset();

  private:
    enum class State { GROUND, ESC, CSI, CSI_LINUX, SS3, UTF8 };

    void ground(uint8_t byte);
    void after_esc(uint8_t byte);
    void in_csi(uint8_t byte);
    void in_ss3(uint8_t byte);
    void in_utf8(uint8_t byte);
    void begin_utf8(uint8_t byte, bool alt);
    void start_sequence(State state);
    void add_param(uint8_t byte);
    void finish_csi(uint8_t final_byte);
    void abandon(uint8_t byte);

    void put_char(uint8_t ch) { out_.push_back(ch); }
    void put_scan(uint8_t scan);

    State state_ = State::GROUND;
    std::string params_;  // parameter bytes of a CSI or SS3 sequence
    bool params_overflow_ = false;
    uint32_t code_point_ = 0;  // UTF-8 sequence being collected
    int utf8_left_ = 0;
    uint32_t utf8_min_ = 0;
    bool alt_ = false;  // the character came with Alt (Esc first)
    std::deque<uint8_t> out_;
};

}  // namespace hx
