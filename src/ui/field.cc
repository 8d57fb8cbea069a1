#include "ui/field.h"

#include <cstdio>
#include <utility>

#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/texts.h"
#include "ui/ui_state.h"

namespace hx {

void charset_hex(CharSet& set) {
    set = {1, CS_DIGIT, 'A', 'B', 'C', 'D', 'E', 'F', 0};
}

namespace {

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool hex_byte_parse(const std::string& text, uint8_t& value) {
    if (text.size() != 2) return false;
    char hi = text[0];
    char lo = text[1];
    if (hi == ' ' && lo == ' ') return false;
    if (lo == ' ') std::swap(hi, lo);  // "5 " is 05
    if (hi == ' ') hi = '0';
    const int h = hex_digit_value(hi);
    const int l = hex_digit_value(lo);
    if (h < 0 || l < 0) return false;
    value = static_cast<uint8_t>(h * 16 + l);
    return true;
}

std::string hex_byte_text(unsigned value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

void charset_filename(CharSet& set) {
    set = {1, CS_LETTER, CS_DIGIT, '.', '*', '?', ':', '\\', '_', 0};
}

namespace {

bool entry_names(int16_t entry, uint8_t ch) {
    switch (entry) {
        case CS_LETTER: return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
        case CS_DIGIT: return ch >= '0' && ch <= '9';
        case CS_ANY: return true;
        default: return entry == ch;
    }
}

}  // namespace

int16_t char_allowed(uint8_t ch, const CharSet& set) {
    if (set.empty()) return 0;
    bool named = false;
    // A list without its terminating 0 ends with the vector.
    for (std::size_t i = 1; i < set.size() && set[i] != 0; ++i) {
        if (entry_names(set[i], ch)) {
            named = true;
            break;
        }
    }
    const int16_t mode = set[0];
    return ((named && mode == 1) || (!named && mode == 0)) ? 1 : 0;
}

namespace {

// One edit in progress: where the field stands, how long it may grow, and its
// text (whose size is the field's length L).
struct Field {
    int16_t row, col;
    int16_t max_len;  // 0: fixed length
    std::string& text;

    bool fixed() const { return max_len <= 0; }
    int16_t length() const { return static_cast<int16_t>(text.size()); }
    int16_t last() const { return static_cast<int16_t>(length() - 1); }

    void draw() const { text_show(row, col, text.c_str(), STYLE_INVERSE); }
    void write_at(int16_t index, uint8_t ch, int16_t style) const {
        cursor_move(row, static_cast<int16_t>(col + index));
        char_write(ch, style);
    }
};

void field_type(Field& f, int16_t& pos, uint8_t ch, const CharSet& charset) {
    if (char_allowed(ch, charset) == 0) {
        area_show(TEXT_INVALID_KEY, AREA_ERROR);
        return;
    }
    f.text[pos] = static_cast<char>(ch);
    f.write_at(pos, ch, STYLE_INVERSE);
    if (pos < f.last()) {
        ++pos;  // overwrite mode: the next character replaces the next cell
    } else if (!f.fixed() && f.length() < f.max_len) {
        f.text.push_back(' ');
        ++pos;
        f.write_at(f.last(), ' ', STYLE_INVERSE);
    }
    // Otherwise the cursor stays on the last cell and the next character
    // replaces it again.
}

// The text has lost the character at `index`: a fixed field closes up with a
// blank at its end, a variable one shrinks and the freed screen cell is blanked.
void field_close_up(Field& f, int16_t index) {
    f.text.erase(static_cast<std::size_t>(index), 1);
    if (f.fixed()) {
        f.text.push_back(' ');
    } else {
        f.write_at(f.length(), ' ', STYLE_NORMAL);
    }
}

void field_backspace(Field& f, int16_t& pos) {
    if (pos <= 0) return;
    field_close_up(f, static_cast<int16_t>(pos - 1));
    --pos;
    f.draw();
}

void field_delete(Field& f, int16_t pos) {
    if (pos < f.last())
        field_close_up(f, pos);
    else
        f.text[pos] = ' ';  // the last cell is blanked; the length stays
    f.draw();
}

void field_insert(Field& f, int16_t pos) {
    if (pos < f.last()) {
        const bool grows = !f.fixed() && f.length() < f.max_len;
        f.text.insert(static_cast<std::size_t>(pos), 1, ' ');
        if (!grows) f.text.pop_back();  // a full field loses its last character
    } else {
        f.text[pos] = ' ';
    }
    f.draw();
}

void field_clear(Field& f, int16_t& pos) {
    if (f.fixed()) {
        f.text.assign(f.text.size(), ' ');
    } else {
        for (int16_t i = 0; i < f.length(); ++i) f.write_at(i, ' ', STYLE_NORMAL);
        f.text.assign(1, ' ');
    }
    pos = 0;
    f.draw();
}

bool is_typed_class(int16_t k) {
    return k == KC_DIGIT || k == KC_LETTER || (k >= KC_PUNCT_FIRST && k <= KC_PUNCT_LAST);
}

}  // namespace

int16_t field_edit(int16_t row, int16_t col, int16_t& pos, int16_t max_len, std::string& text,
                   const CharSet& charset) {
    // A field always holds at least one character, and the cursor stays on it.
    if (text.empty()) text.assign(1, ' ');
    if (pos < 0) pos = 0;
    if (pos > static_cast<int16_t>(text.size() - 1)) pos = static_cast<int16_t>(text.size() - 1);

    Field f{row, col, max_len, text};
    cursor_wanted = true;
    f.draw();

    int16_t k;
    for (;;) {
        cursor_move(row, static_cast<int16_t>(col + pos));
        uint8_t ch = 0;
        k = key_command(ch);
        if (is_typed_class(k)) {
            field_type(f, pos, ch, charset);
        } else if (k == KC_BACKSPACE) {
            field_backspace(f, pos);
        } else if (k == KC_DELETE) {
            field_delete(f, pos);
        } else if (k == KC_INSERT) {
            field_insert(f, pos);
        } else if (k == KC_RIGHT) {
            if (pos < f.last()) ++pos;
        } else if (k == KC_LEFT) {
            if (pos > 0) --pos;
        } else if (k == KC_F4) {
            field_clear(f, pos);
        } else {
            break;
        }
    }

    span_normal(row, col, static_cast<int16_t>(col + f.last()));
    cursor_wanted = false;
    cursor_hide();
    return k;
}

int16_t field_edit_fixed(int16_t row, int16_t col, int16_t& pos, std::string& text,
                         const CharSet& charset) {
    return field_edit(row, col, pos, 0, text, charset);
}

}  // namespace hx
