// The keyboard as the DOS direct console services deliver it: one byte per
// call, an extended key as 0 followed by its scan code, no echo and no Ctrl-C
// processing (Ctrl-C is the character 0x03).
#pragma once

#include <cstdint>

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
};

}  // namespace hx
