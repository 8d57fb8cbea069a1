// The platform services the program was started with: the video page and the
// keyboard. The program installs the terminal ones at start-up, tests install
// headless and scripted ones; screens never know which they have. Other
// services (serial device, clock, files) keep their own registries beside
// their interfaces.
#pragma once

#include "platform/keyboard.h"
#include "platform/video_page.h"

namespace hx {

VideoPage& platform_video();
Keyboard& platform_keyboard();

// Install a service; nullptr puts back the built-in fallback (a headless page,
// an empty scripted keyboard).
void platform_set_video(VideoPage* video);
void platform_set_keyboard(Keyboard* keyboard);

// Called before every wait (key wait, key poll, bus transfer), so that what
// was drawn is on screen while the program waits.
void platform_before_wait();

}  // namespace hx
