// The keyboard as the DOS direct console services deliver it: one byte per
// call, an extended key as 0 followed by its scan code, no echo and no Ctrl-C
// processing (Ctrl-C is the character 0x03).
#pragma once

#include <cstdint>
#include <limits>

namespace hx {

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Wait for the next byte.
    virtual int get() = 0;
    // Take the next byte when one is waiting: store it in ch and return 1; else 0.
    virtual int poll(uint8_t& ch) = 0;
    // Drop every key typed and not yet taken, a sequence begun included: the
    // keys typed while the program could not listen (a codeplug transfer).
    virtual void discard_waiting() = 0;

    // What a wait elsewhere (the bus) needs to end early when a key comes.
    // A byte is waiting now: the next get() would not have to wait. Takes nothing.
    virtual bool waiting() { return false; }
    // A descriptor that becomes readable when keys may have arrived; -1: none.
    virtual int wake_fd() const { return -1; }
    // On a simulated clock, the time at which the next key arrives
    // (KEY_NEVER_US: none is coming); a real keyboard cannot know.
    static constexpr int64_t KEY_NEVER_US = std::numeric_limits<int64_t>::max();
    virtual int64_t due_us() const { return KEY_NEVER_US; }
};

}  // namespace hx
