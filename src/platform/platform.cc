#include "platform/platform.h"

#include "platform/headless_video.h"
#include "platform/scripted_keyboard.h"

namespace hx {

namespace {
// The console the entry point chose (the terminal, or a test's page and
// keys), and the stand-ins used until it chooses. Program-wide because it is
// the platform's injection point: every screen draws and reads keys through
// it without being handed it, so that no screen knows which it has.
struct Console {
    HeadlessVideo fallback_video;
    ScriptedKeyboard fallback_keyboard;
    VideoPage* video = nullptr;
    Keyboard* keyboard = nullptr;
};
Console console;
}  // namespace

VideoPage& platform_video() { return console.video ? *console.video : console.fallback_video; }

Keyboard& platform_keyboard() {
    return console.keyboard ? *console.keyboard : console.fallback_keyboard;
}

void platform_set_video(VideoPage* video) { console.video = video; }
void platform_set_keyboard(Keyboard* keyboard) { console.keyboard = keyboard; }

void platform_before_wait() { platform_video().present(); }

}  // namespace hx
