/*
 * Keeps one pointer each for the video page and the keyboard, looked up on every call, with a
 * built-in object standing in while it is null.
 */
#include "platform/platform.h"

#include "platform/headless_video.h"
#include "platform/scripted_keyboard.h"

namespace hx {

namespace {
HeadlessVideo fallback_video;
ScriptedKeyboard fallback_keyboard;
// Not owned: an installed object must stay alive until another or nullptr replaces it.
VideoPage* installed_video = nullptr;
Keyboard* installed_keyboard = nullptr;
}  // namespace

VideoPage& platform_video() { return installed_video ? *installed_video : fallback_video; }

Keyboard& platform_keyboard() {
    return installed_keyboard ? *installed_keyboard : fallback_keyboard;
}

void platform_set_video(VideoPage* video) { installed_video = video; }
void platform_set_keyboard(Keyboard* keyboard) { installed_keyboard = keyboard; }

void platform_before_wait() { platform_video().present(); }

}  // namespace hx
