// The video page and the keyboard on the Windows console. The page is drawn
// into a screen buffer of its own, 80x25, with WriteConsoleOutputW, only by
// present() and only the rows that changed; keys are read as console input
// records and arrive as the DOS console delivers them. The buffer the console
// showed, its input mode and cursor are given back on every way out. Nothing
// reaches the console before start(), so the start-up's width check and its
// messages come before anything is drawn.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/keyboard.h"
#include "platform/video_page.h"

namespace hx {

class ConsoleVideo : public VideoPage {
  public:
    ConsoleVideo();
    ~ConsoleVideo() override;  // gives the console back if still started
    ConsoleVideo(const ConsoleVideo&) = delete;
    ConsoleVideo& operator=(const ConsoleVideo&) = delete;

    // The start-up's width check: 80 when the console's window is, or can be
    // made, 80 columns by 25 rows; its columns when it cannot be that wide,
    // 0 when it cannot be that tall or there is no console.
    int columns() const override;
    // The console always has its sixteen colours.
    bool monochrome() const override { return false; }
    void bell() override;
    void present() override;
    // Take the console (a screen buffer of our own, raw input) / give it back.
    // start() fails only when there is no console; active() stays false then.
    void start() override;
    void stop() override;

    bool active() const { return active_; }

  private:
    void draw_changed();
    void cursor_place();

    bool active_ = false;
    void* page_buffer_ = nullptr;  // the screen buffer the page is drawn in
    bool shown_known_ = false;
    std::array<std::array<Cell, COLS>, ROWS> shown_{};
    bool cursor_known_ = false;
    int cursor_shown_row_ = -1, cursor_shown_col_ = -1, cursor_shown_size_ = 0;
    bool cursor_shown_visible_ = false;
};

class ConsoleKeyboard : public Keyboard {
  public:
    // Made with the screen the keys belong to, as the terminal keyboard is;
    // the console reports nothing to it (its buffer keeps the page's size).
    explicit ConsoleKeyboard(ConsoleVideo* video = nullptr);

    // Wait for the next DOS byte; sleeps on the console's input, never spins.
    int get() override;
    // The next DOS byte if one is waiting; never waits.
    int poll(uint8_t& ch) override;
    // Drops what the console holds and what was decoded.
    void discard_waiting() override;
    // Decodes what the console holds, without waiting: a wait elsewhere
    // (the bus) asks it often to end when a key comes.
    bool waiting() override;

  private:
    // Decode every record the console holds now, without waiting.
    void read_waiting();

    void* input_;
    std::deque<uint8_t> bytes_;
};

// Give the console back at once (the buffer it showed, its input mode), from
// any way out: a normal exit, the end of a run by a console event (through
// tty_give_back, console_ending.h), a crash. Does nothing when no screen has it.
void console_give_back();

// Why the console cannot carry the interactive program beyond its size
// (tty_unusable_reason says that); empty when it can.
std::string console_unusable_reason();

}  // namespace hx
