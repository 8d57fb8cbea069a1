// A keyboard for tests, fed with a script of keys. Running out of keys in a
// wait is a fault of the test, never a hang: get() then throws
// KeyScriptExhausted, and so does poll() after `idle_poll_limit` empty polls
// in a row. An idle hook lets a test move a simulation on while a screen polls,
// and a check placed between keys runs when the program asks for the next
// key, so it sees the screen as the technician would at that moment. Keys
// scripted between during_transfer() and after_transfer() stand for keys
// typed while a transfer runs: they wait at the front of the script, and the
// program's discard_waiting() drops them (a program that does not would take
// them as keys typed ahead). A time placed in the script (at) holds back
// every key and check after it until the platform clock reaches it, as a key
// typed later: a wait on the bus then ends when it comes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "platform/keyboard.h"

namespace hx {

struct KeyScriptExhausted : std::runtime_error {
    KeyScriptExhausted() : std::runtime_error("the key script ran out of keys") {}
};

// DOS scan codes of the extended keys.
namespace scan {
constexpr uint8_t SHIFT_TAB = 0x0F, F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F,
                  F6 = 0x40, F7 = 0x41, F8 = 0x42, F9 = 0x43, F10 = 0x44, HOME = 0x47, UP = 0x48,
                  PGUP = 0x49, LEFT = 0x4B, RIGHT = 0x4D, END = 0x4F, DOWN = 0x50, PGDN = 0x51,
                  INSERT = 0x52, DELETE = 0x53, SHIFT_F1 = 0x54, SHIFT_F10 = 0x5D,
                  CTRL_LEFT = 0x73, CTRL_RIGHT = 0x74, CTRL_END = 0x75, CTRL_PGDN = 0x76,
                  CTRL_HOME = 0x77, CTRL_PGUP = 0x84, ALT_X = 0x2D;
}  // namespace scan

class ScriptedKeyboard : public Keyboard {
public:
    int get() override;
    int poll(uint8_t& ch) override;
    // Drops the keys typed during the transfer from the front of the script,
    // up to the first key or check scripted after it.
    void discard_waiting() override;

    // Ordinary characters, one key each.
    ScriptedKeyboard& type(const std::string& text);
    ScriptedKeyboard& key(uint8_t ch);
    // An extended key: 0 then the scan code.
    ScriptedKeyboard& ext(uint8_t scan_code);
    ScriptedKeyboard& fkey(int n);  // F1 .. F10
    ScriptedKeyboard& esc() { return key(0x1B); }
    ScriptedKeyboard& enter() { return key(0x0D); }
    ScriptedKeyboard& tab() { return key(0x09); }
    // Runs fn when the program next asks for a key, before that key.
    ScriptedKeyboard& check(std::function<void()> fn);
    // The keys scripted from here on are typed during a transfer; checks
    // cannot be among them.
    ScriptedKeyboard& during_transfer();
    // ... and from here on after it again.
    ScriptedKeyboard& after_transfer();
    // Bytes dropped by discard_waiting() so far (an extended key is two).
    int discarded() const { return discarded_; }
    // What follows arrives when the platform clock reaches t_us.
    ScriptedKeyboard& at(int64_t t_us);

    bool waiting() override;
    int64_t due_us() const override;

    bool empty() const { return steps_.empty(); }
    void clear() { steps_.clear(); }
    std::size_t pending() const { return steps_.size(); }

    std::function<void()> on_idle;  // called at every empty poll
    int idle_poll_limit = 100000;

private:
    struct Step {
        uint8_t byte;
        std::function<void()> check;  // set: a check, not a key
        bool during_transfer = false;
        int64_t at_us = -1;  // 0 or more: a time, neither key nor check
    };
    // Runs the checks and passes the times that are due; true when a key is
    // next (not held back by a time to come).
    bool run_checks();

    std::deque<Step> steps_;
    int idle_polls_ = 0;
    bool during_transfer_ = false;
    int discarded_ = 0;
};

}  // namespace hx
