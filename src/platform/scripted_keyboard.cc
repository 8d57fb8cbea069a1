#include "platform/scripted_keyboard.h"

namespace hx {

void ScriptedKeyboard::run_checks() {
    while (!steps_.empty() && steps_.front().check) {
        auto fn = std::move(steps_.front().check);
        steps_.pop_front();
        fn();
    }
}

int ScriptedKeyboard::get() {
    run_checks();
    if (steps_.empty()) throw KeyScriptExhausted();
    int byte = steps_.front().byte;
    steps_.pop_front();
    idle_polls_ = 0;
    return byte;
}

int ScriptedKeyboard::poll(uint8_t& ch) {
    run_checks();
    if (steps_.empty()) {
        if (on_idle) on_idle();
        run_checks();
        if (steps_.empty()) {
            if (++idle_polls_ > idle_poll_limit) throw KeyScriptExhausted();
            return 0;
        }
    }
    ch = static_cast<uint8_t>(get());
    return 1;
}

ScriptedKeyboard& ScriptedKeyboard::type(const std::string& text) {
    for (char c : text) key(static_cast<uint8_t>(c));
    return *this;
}

ScriptedKeyboard& ScriptedKeyboard::key(uint8_t ch) {
    steps_.push_back({ch, nullptr, during_transfer_});
    return *this;
}

ScriptedKeyboard& ScriptedKeyboard::ext(uint8_t scan_code) { return key(0).key(scan_code); }

ScriptedKeyboard& ScriptedKeyboard::fkey(int n) {
    return ext(static_cast<uint8_t>(scan::F1 + n - 1));
}

ScriptedKeyboard& ScriptedKeyboard::check(std::function<void()> fn) {
    if (during_transfer_) throw std::logic_error("a check among keys typed during a transfer");
    steps_.push_back({0, std::move(fn), false});
    return *this;
}

ScriptedKeyboard& ScriptedKeyboard::during_transfer() {
    during_transfer_ = true;
    return *this;
}

ScriptedKeyboard& ScriptedKeyboard::after_transfer() {
    during_transfer_ = false;
    return *this;
}

void ScriptedKeyboard::discard_waiting() {
    while (!steps_.empty() && steps_.front().during_transfer) {
        steps_.pop_front();
        ++discarded_;
    }
}

}  // namespace hx
