#include "platform/scripted_keyboard.h"

namespace hx {

int ScriptedKeyboard::get() {
    if (bytes_.empty()) throw KeyScriptExhausted();
    int byte = bytes_.front();
    bytes_.pop_front();
    idle_polls_ = 0;
    return byte;
}

int ScriptedKeyboard::poll(uint8_t& ch) {
    if (bytes_.empty()) {
        if (on_idle) on_idle();
        if (bytes_.empty()) {
            if (++idle_polls_ > idle_poll_limit) throw KeyScriptExhausted();
            return 0;
        }
    }
    ch = static_cast<uint8_t>(get());
    return 1;
}

ScriptedKeyboard& ScriptedKeyboard::type(const std::string& text) {
    for (char c : text) bytes_.push_back(static_cast<uint8_t>(c));
    return *this;
}

ScriptedKeyboard& ScriptedKeyboard::key(uint8_t ch) {
    bytes_.push_back(ch);
    return *this;
}

ScriptedKeyboard& ScriptedKeyboard::ext(uint8_t scan_code) {
    bytes_.push_back(0);
    bytes_.push_back(scan_code);
    return *this;
}

ScriptedKeyboard& ScriptedKeyboard::fkey(int n) {
    return ext(static_cast<uint8_t>(scan::F1 + n - 1));
}

}  // namespace hx
