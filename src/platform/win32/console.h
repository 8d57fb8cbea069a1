// The video page and the keyboard on the Windows console: the screen the
// console's cell buffer shows (WriteConsoleOutputW), the keys
// ReadConsoleInputW delivers, as the DOS console delivers them. This is the
// interface platform/host.h names as HostVideo and HostKeyboard, and the
// console screen implements it (console_video, console_keyboard).
//
// TEMPORARY: until the console screen is built this header declares a
// stand-in (console_stub.cc) that draws nothing and reads no key, and
// console_unusable_reason() refuses the interactive program with a reason;
// the unattended runs, which never draw, work in full.
#pragma once

#include <cstdint>
#include <string>

#include "platform/keyboard.h"
#include "platform/video_page.h"

namespace hx {

class ConsoleVideo : public VideoPage {
  public:
    ConsoleVideo() = default;
    ~ConsoleVideo() override = default;
    ConsoleVideo(const ConsoleVideo&) = delete;
    ConsoleVideo& operator=(const ConsoleVideo&) = delete;
    // The start-up's width check (as tty_screen_columns measures it).
    int columns() const override;
    void start() override {}
    void stop() override {}
};

class ConsoleKeyboard : public Keyboard {
  public:
    // `video` (may be null) is told about window-size changes.
    explicit ConsoleKeyboard(ConsoleVideo* video = nullptr) : video_(video) {}
    int get() override;
    int poll(uint8_t& ch) override;
    void discard_waiting() override {}
    bool waiting() override { return false; }

  private:
    ConsoleVideo* video_;
};

// Why the console screen cannot carry the interactive program; empty when it
// can (tty_unusable_reason asks it after its own checks).
std::string console_unusable_reason();

}  // namespace hx
