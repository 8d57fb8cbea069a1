/*
 * Plays a queue of steps, each a key byte, a check or a time, as keyboard input. The scripting
 * calls append steps; get() and poll() let run_checks() clear due times and checks from the front,
 * then take the key byte left there. get() sleeps on the platform clock until a later time is due,
 * while poll() returns 0.
 */
#include "platform/scripted_keyboard.h"

#include <algorithm>

#include "platform/clock.h"

namespace hx {

bool ScriptedKeyboard::run_checks() {
    while (!steps_.empty()) {
        Step& step = steps_.front();
        if (step.at_us >= 0) {
            if (platform_clock().now_us() < step.at_us) return false;
            steps_.pop_front();
        } else if (step.check) {
            // Moved out and popped before the call, so a check that itself asks for a key does not
            // find itself in front again.
            auto fn = std::move(step.check);
            steps_.pop_front();
            fn();
        } else {
            return true;
        }
    }
    return false;
}

int ScriptedKeyboard::get() {
    // Not yet due: the front step is a time to come.
    while (!run_checks() && !steps_.empty()) platform_clock().sleep_until_us(steps_.front().at_us);
    if (steps_.empty()) throw KeyScriptExhausted();
    int byte = steps_.front().byte;
    steps_.pop_front();
    idle_polls_ = 0;
    return byte;
}

int ScriptedKeyboard::poll(uint8_t& ch) {
    if (!run_checks()) {
        if (!steps_.empty()) return 0;  // the next key is still to come
        if (on_idle) on_idle();
        if (!run_checks()) {
            // Counts polls of an empty script since the last key taken: with a limit of 2, the
            // third throws.
            if (steps_.empty() && ++idle_polls_ > idle_poll_limit) throw KeyScriptExhausted();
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
    // n runs from 1 to 10: 10 gives 0x3B + 9 = 0x44.
    return ext(static_cast<uint8_t>(scan::F1 + n - 1));
}

ScriptedKeyboard& ScriptedKeyboard::at(int64_t t_us) {
    // A negative time becomes 0, because a negative at_us marks a step that is no time.
    steps_.push_back({0, nullptr, false, t_us < 0 ? 0 : t_us});
    return *this;
}

// Checks are not run here: they belong to the moment the program asks for
// the key.
bool ScriptedKeyboard::waiting() {
    return due_us() <= platform_clock().now_us();
}

// The latest time ahead of the first key, since all of them must pass: 500 then 200 gives 500.
// Checks are skipped, and without a key nothing is due.
int64_t ScriptedKeyboard::due_us() const {
    int64_t due = 0;
    for (const Step& step : steps_) {
        if (step.at_us >= 0)
            due = std::max(due, step.at_us);
        else if (!step.check)
            return due;
    }
    return KEY_NEVER_US;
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
    // A time step is not marked as typed during the transfer, so it ends the dropping too.
    while (!steps_.empty() && steps_.front().during_transfer) {
        steps_.pop_front();
        ++discarded_;
    }
}

}  // namespace hx
