// The video page and the keyboard on a real terminal (ncursesw sets it up;
// the terminal painter draws). The page is drawn only by present(), and then
// only what changed; keys arrive as the DOS console delivers them. Nothing reaches the terminal before start(), so the
// start-up's width check and its messages come before anything is drawn.
#pragma once

#include <cstdint>
#include <string>

#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/posix/terminal_painter.h"
#include "platform/tty.h"
#include "platform/video_page.h"

namespace hx {

class TerminalVideo : public VideoPage {
  public:
    TerminalVideo();
    ~TerminalVideo() override;  // gives the terminal back if still started
    TerminalVideo(const TerminalVideo&) = delete;
    TerminalVideo& operator=(const TerminalVideo&) = delete;

    // The start-up's width check (tty_screen_columns), measured without curses;
    // 0 when there is no terminal that curses could drive.
    int columns() const override;
    // A terminal without colours is a monochrome display.
    bool monochrome() const override;
    void bell() override;
    void present() override;
    // Take the terminal (raw, no echo, alternate screen) / give it back.
    // start() fails only when curses cannot drive the terminal; active() then
    // stays false and nothing is shown.
    void start() override;
    void stop() override;

    // start() succeeded and stop() has not run: the page is being shown.
    bool active() const { return active_; }
    // The terminal is too small: the notice stands where the page should be.
    bool page_hidden() const { return active_ && too_small_; }
    // Act on a window-size change (present() does so too): show the
    // too-small notice, or redraw the whole page once there is room again.
    void handle_resize();

  private:
    void measure();
    void render();
    CursorShape cursor_shape() const;

    bool active_ = false;
    bool too_small_ = false;
    int rows_ = 0, cols_ = 0;          // the terminal's size at the last measure
    int colours_ = 0;                  // 0 none (monochrome), 8, or 16
    bool can_blink_ = true;            // terminfo has a blink attribute
    mutable int probed_colours_ = -1;  // from terminfo, for monochrome() before start()
    std::string saved_locale_;
    TerminalPainter painter_;
};

class TerminalKeyboard : public Keyboard {
  public:
    static constexpr int ESCAPE_DELAY_MS = 100;

    // Reads `fd`; `video` (may be null) is told about window-size changes
    // that arrive while the keyboard waits.
    explicit TerminalKeyboard(TerminalVideo* video = nullptr, int fd = 0,
                              int escape_delay_ms = ESCAPE_DELAY_MS);

    // Wait for the next DOS byte; sleeps in poll(), never spins.
    int get() override;
    // The next DOS byte if one is waiting; waits at most the escape delay
    // (to finish a sequence that has begun).
    int poll(uint8_t& ch) override;
    // Reads what the terminal holds without waiting and drops it.
    void discard_waiting() override;
    // A key is decoded, or a sequence has begun; reads what the terminal
    // holds without waiting.
    bool waiting() override;
    int wake_fd() const override { return fd_; }

  private:
    // Wait up to timeout_ms (-1: for ever) for terminal bytes and decode them.
    void wait_input(int timeout_ms);
    void drop_unseen_keys();

    TerminalVideo* video_;
    int fd_;
    int escape_delay_ms_;
    KeyDecoder decoder_;
};

}  // namespace hx
