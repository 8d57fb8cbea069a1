#include "platform/key_decoder.h"

#include "platform/cp437.h"
#include "platform/dos_keys.h"

namespace hx {

namespace {

constexpr uint8_t ESC = 0x1B;

// The keys terminals send as sequences, by their DOS key.
enum Key { UP, DOWN, LEFT, RIGHT, HOME, END, PGUP, PGDN, INS, DEL, F1, F10 = F1 + 9, NONE };
static_assert(static_cast<int>(DosKey::F10) == F10 && static_cast<int>(DosKey::UP) == UP);

// ESC [ n ~ : the number names the key. 7/8 are rxvt's Home/End, 23-34 the
// shifted function keys of rxvt and the Linux console (VT220's F11-F20).
struct TildeKey {
    int number;
    Key key;
    bool shifted;
};

// clang-format off
constexpr TildeKey TILDE_KEYS[] = {
    {1, HOME, false},  {2, INS, false},        {3, DEL, false},        {4, END, false},
    {5, PGUP, false},  {6, PGDN, false},       {7, HOME, false},       {8, END, false},
    {11, F1, false},   {12, Key(F1 + 1), false}, {13, Key(F1 + 2), false}, {14, Key(F1 + 3), false},
    {15, Key(F1 + 4), false}, {17, Key(F1 + 5), false}, {18, Key(F1 + 6), false},
    {19, Key(F1 + 7), false}, {20, Key(F1 + 8), false}, {21, F10, false},
    {23, F1, true},    {24, Key(F1 + 1), true},  {25, Key(F1 + 2), true},  {26, Key(F1 + 3), true},
    {28, Key(F1 + 4), true}, {29, Key(F1 + 5), true}, {31, Key(F1 + 6), true},
    {32, Key(F1 + 7), true}, {33, Key(F1 + 8), true}, {34, F10, true},
};
// clang-format on

// ESC [ letter and ESC O letter.
struct LetterKey {
    uint8_t final_byte;
    Key key;
};

constexpr LetterKey LETTER_KEYS[] = {
    {'A', UP},  {'B', DOWN}, {'C', RIGHT},       {'D', LEFT},        {'H', HOME},
    {'F', END}, {'P', F1},   {'Q', Key(F1 + 1)}, {'R', Key(F1 + 2)}, {'S', Key(F1 + 3)},
};

Key letter_key(uint8_t final_byte) {
    for (const LetterKey& k : LETTER_KEYS)
        if (k.final_byte == final_byte) return k.key;
    return NONE;
}

// Keypad keys in application mode: ESC O p .. ESC O y are the digits.
struct KeypadChar {
    uint8_t final_byte, ch;
};

constexpr KeypadChar KEYPAD_CHARS[] = {
    {'M', 0x0D}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'}, {'o', '/'}, {'X', '='},
};

int keypad_char(uint8_t final_byte) {
    if (final_byte >= 'p' && final_byte <= 'y') return '0' + (final_byte - 'p');
    for (const KeypadChar& k : KEYPAD_CHARS)
        if (k.final_byte == final_byte) return k.ch;
    return -1;
}

// Modifier parameter of xterm-style sequences: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
uint8_t modified_code(Key key, int modifier, bool shifted) {
    int bits = modifier > 1 ? modifier - 1 : 0;
    return dos_key_scan(static_cast<DosKey>(key), (bits & 1) || shifted, (bits & 4) != 0,
                        (bits & (2 | 8)) != 0);
}

constexpr std::size_t MAX_PARAMS = 16;

// Numeric parameters "n;m"; false when the text holds anything else (private
// markers such as '<' or '?', or numbers beyond reason).
bool parse_params(const std::string& text, int& first, int& second) {
    int values[2] = {-1, -1};
    int index = 0;
    for (char c : text) {
        if (c == ';') {
            if (++index > 1) return false;
        } else if (c >= '0' && c <= '9') {
            int& v = values[index];
            v = (v < 0 ? 0 : v) * 10 + (c - '0');
            if (v > 9999) return false;
        } else {
            return false;
        }
    }
    first = values[0];
    second = values[1];
    return true;
}

}  // namespace

void KeyDecoder::feed(uint8_t byte) {
    switch (state_) {
        case State::GROUND:
            ground(byte);
            break;
        case State::ESC:
            after_esc(byte);
            break;
        case State::CSI:
        case State::CSI_LINUX:
            in_csi(byte);
            break;
        case State::SS3:
            in_ss3(byte);
            break;
        case State::UTF8:
            in_utf8(byte);
            break;
    }
}

void KeyDecoder::feed(const std::string& bytes) {
    for (char c : bytes) feed(static_cast<uint8_t>(c));
}

uint8_t KeyDecoder::take() {
    if (out_.empty()) return 0;
    uint8_t byte = out_.front();
    out_.pop_front();
    return byte;
}

void KeyDecoder::reset() {
    state_ = State::GROUND;
    params_.clear();
    params_overflow_ = false;
    utf8_left_ = 0;
    alt_ = false;
    out_.clear();
}

void KeyDecoder::put_scan(uint8_t scan) {
    out_.push_back(0);
    out_.push_back(scan);
}

void KeyDecoder::start_sequence(State state) {
    state_ = state;
    params_.clear();
    params_overflow_ = false;
}

// A sequence broke off at `byte`: the sequence is one unknown key, and the
// byte starts afresh (it may be the Esc of the next key).
void KeyDecoder::abandon(uint8_t byte) {
    put_scan(UNKNOWN_SCAN);
    state_ = State::GROUND;
    ground(byte);
}

void KeyDecoder::ground(uint8_t byte) {
    if (byte == ESC) {
        state_ = State::ESC;
    } else if (byte == 0x0D || byte == 0x0A) {
        put_char(0x0D);
    } else if (byte == 0x7F || byte == 0x08) {
        put_char(0x08);
    } else if (byte == 0x00) {
        put_scan(0x03);  // Ctrl-@, as the PC codes it; a bare 0 would announce a scan code
    } else if (byte < 0x80) {
        put_char(byte);
    } else {
        begin_utf8(byte, false);
    }
}

void KeyDecoder::begin_utf8(uint8_t byte, bool alt) {
    alt_ = alt;
    if (byte >= 0xC2 && byte <= 0xDF) {
        code_point_ = byte & 0x1F, utf8_left_ = 1, utf8_min_ = 0x80;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        code_point_ = byte & 0x0F, utf8_left_ = 2, utf8_min_ = 0x800;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        code_point_ = byte & 0x07, utf8_left_ = 3, utf8_min_ = 0x10000;
    } else {
        put_scan(UNKNOWN_SCAN);  // a stray continuation byte or no UTF-8 at all
        state_ = State::GROUND;
        return;
    }
    state_ = State::UTF8;
}

void KeyDecoder::in_utf8(uint8_t byte) {
    if ((byte & 0xC0) != 0x80) return abandon(byte);
    code_point_ = (code_point_ << 6) | (byte & 0x3F);
    if (--utf8_left_ > 0) return;
    state_ = State::GROUND;
    bool valid = code_point_ >= utf8_min_ && code_point_ <= 0x10FFFF &&
                 !(code_point_ >= 0xD800 && code_point_ <= 0xDFFF);
    int ch = valid ? unicode_to_cp437(code_point_) : -1;
    if (ch < 0 || alt_)
        put_scan(UNKNOWN_SCAN);
    else
        put_char(static_cast<uint8_t>(ch));
}

void KeyDecoder::after_esc(uint8_t byte) {
    if (byte == '[') return start_sequence(State::CSI);
    if (byte == 'O') return start_sequence(State::SS3);
    if (byte == ESC) {
        put_char(ESC);  // Esc pressed twice: the second one may begin a sequence
        return;
    }
    state_ = State::GROUND;
    if (byte >= '1' && byte <= '9')
        return put_scan(static_cast<uint8_t>(DOS_KEY_CODES[F1].plain + byte - '1'));
    if (byte == '0') return put_scan(DOS_KEY_CODES[F10].plain);
    if (byte >= 0x80) return begin_utf8(byte, true);
    int scan = dos_alt_scan(byte);
    put_scan(scan >= 0 ? static_cast<uint8_t>(scan) : UNKNOWN_SCAN);
}

void KeyDecoder::add_param(uint8_t byte) {
    if (params_.size() < MAX_PARAMS)
        params_.push_back(static_cast<char>(byte));
    else
        params_overflow_ = true;
}

void KeyDecoder::in_csi(uint8_t byte) {
    if (state_ == State::CSI_LINUX) {
        // The Linux console's F1-F5: ESC [ [ A .. ESC [ [ E.
        if (byte < 0x20 || byte >= 0x7F) return abandon(byte);
        state_ = State::GROUND;
        if (byte >= 'A' && byte <= 'E')
            put_scan(static_cast<uint8_t>(DOS_KEY_CODES[F1].plain + byte - 'A'));
        else
            put_scan(UNKNOWN_SCAN);
        return;
    }
    if (byte == '[' && params_.empty()) {
        state_ = State::CSI_LINUX;
    } else if (byte >= 0x30 && byte <= 0x3F) {
        add_param(byte);
    } else if (byte == '$' || (byte >= 0x40 && byte <= 0x7E)) {
        // '$' ends rxvt's shifted keys although it is an intermediate byte.
        state_ = State::GROUND;
        finish_csi(byte);
    } else if (byte >= 0x20 && byte <= 0x2F) {
        add_param(byte);  // an intermediate byte: no key of ours has one
    } else {
        abandon(byte);
    }
}

void KeyDecoder::finish_csi(uint8_t final_byte) {
    int first = -1, second = -1;
    if (params_overflow_ || !parse_params(params_, first, second)) return put_scan(UNKNOWN_SCAN);

    if (final_byte == '~' || final_byte == '^' || final_byte == '$' || final_byte == '@') {
        // rxvt marks Ctrl with '^', Shift with '$' and both with '@'.
        int modifier = second > 0 ? second : 1;
        if (final_byte == '^') modifier = 5;
        if (final_byte == '$') modifier = 2;
        if (final_byte == '@') modifier = 6;
        for (const TildeKey& t : TILDE_KEYS)
            if (t.number == first) return put_scan(modified_code(t.key, modifier, t.shifted));
        return put_scan(UNKNOWN_SCAN);
    }
    if (final_byte == 'Z') return put_scan(DOS_SHIFT_TAB);
    if (final_byte >= 'a' && final_byte <= 'd') {
        // rxvt's Shift-arrows.
        return put_scan(modified_code(letter_key(final_byte - 'a' + 'A'), 2, false));
    }
    Key key = letter_key(final_byte);
    if (key == NONE) return put_scan(UNKNOWN_SCAN);
    // xterm: ESC [ 1 ; m X; some older terminals put the modifier first.
    int modifier = second > 0 ? second : (first > 1 ? first : 1);
    put_scan(modified_code(key, modifier, false));
}

void KeyDecoder::in_ss3(uint8_t byte) {
    if (byte >= 0x30 && byte <= 0x3F) return add_param(byte);
    if (byte < 0x40 || byte > 0x7E) return abandon(byte);
    state_ = State::GROUND;
    int first = -1, second = -1;
    if (params_overflow_ || !parse_params(params_, first, second)) return put_scan(UNKNOWN_SCAN);
    int modifier = second > 0 ? second : (first > 1 ? first : 1);

    if (byte >= 'a' && byte <= 'd') {
        // rxvt's Ctrl-arrows.
        return put_scan(modified_code(letter_key(byte - 'a' + 'A'), 5, false));
    }
    Key key = letter_key(byte);
    if (key != NONE) return put_scan(modified_code(key, modifier, false));
    int ch = keypad_char(byte);
    if (ch >= 0 && params_.empty()) return put_char(static_cast<uint8_t>(ch));
    put_scan(UNKNOWN_SCAN);
}

void KeyDecoder::expire() {
    State state = state_;
    state_ = State::GROUND;
    switch (state) {
        case State::GROUND:
            break;
        case State::ESC:
            put_char(ESC);
            break;
        // Esc followed by '[' or 'O' and nothing more is Alt with that key.
        case State::CSI:
            put_scan(params_.empty() ? 0x1A : UNKNOWN_SCAN);
            break;
        case State::SS3:
            put_scan(params_.empty() ? 0x18 : UNKNOWN_SCAN);
            break;
        case State::CSI_LINUX:
        case State::UTF8:
            put_scan(UNKNOWN_SCAN);
            break;
    }
}

}  // namespace hx
