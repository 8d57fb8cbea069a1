// Key scripts written as words, for tables of screen cases: "pgdn", "f4",
// "stab" (Shift-Tab), "'7" (the character 7), "down*16" (the key sixteen
// times), separated by blanks.
#pragma once

#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/scripted_keyboard.h"

namespace hx {

// Splits the text at blanks and queues the keys word by word: a quoted character or a named plain
// key through key(), an extended one through ext(). A count after '*' repeats the word's key. Keys
// of earlier words are already queued when a later word is refused.
inline void key_words(ScriptedKeyboard& keys, const std::string& words) {
    struct Named {
        const char* word;
        int ch;    // the character, or -1 for an extended key
        int scan;  // its scan code
    };
    static constexpr Named NAMED[] = {
        {"enter", 0x0D, 0},         {"tab", 0x09, 0},          {"esc", 0x1B, 0},
        {"bs", 0x08, 0},            {"stab", -1, scan::SHIFT_TAB}, {"up", -1, scan::UP},
        {"down", -1, scan::DOWN},   {"left", -1, scan::LEFT},  {"right", -1, scan::RIGHT},
        {"home", -1, scan::HOME},   {"end", -1, scan::END},    {"pgup", -1, scan::PGUP},
        {"pgdn", -1, scan::PGDN},   {"ins", -1, scan::INSERT}, {"del", -1, scan::DELETE},
        {"f1", -1, scan::F1},       {"f2", -1, scan::F2},      {"f3", -1, scan::F3},
        {"f4", -1, scan::F4},       {"f5", -1, scan::F5},      {"f10", -1, scan::F10},
    };
    std::istringstream in(words);
    std::string word;
    while (in >> word) {
        int times = 1;
        if (const auto star = word.find('*'); star != std::string::npos) {
            // For "down*16" the count is 16, and the cut below leaves "down" for the lookup.
            times = std::stoi(word.substr(star + 1));
            word.resize(star);
        }
        for (int t = 0; t < times; ++t) {
            // Blanks separate the words, so a blank itself cannot be quoted this way.
            if (word.size() == 2 && word[0] == '\'') {
                keys.key(static_cast<uint8_t>(word[1]));
                continue;
            }
            bool found = false;
            for (const Named& n : NAMED) {
                if (word != n.word) continue;
                if (n.ch >= 0)
                    keys.key(static_cast<uint8_t>(n.ch));
                else
                    keys.ext(static_cast<uint8_t>(n.scan));
                found = true;
            }
            // A misspelt word stops the test here instead of quietly leaving a key out of the
            // script.
            if (!found) throw std::invalid_argument("unknown key word " + word);
        }
    }
}

}  // namespace hx
