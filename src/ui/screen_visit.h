// The way into and out of a function screen, the same steps for every screen:
// on entry the screen's help topic and the menu level of a screen, the areas
// it clears and its title; on every way out the areas it clears after itself
// and the caller's topic and level back. Open a ScreenVisit at the top of the
// screen's function; whichever return the screen takes, the exit steps run.
#pragma once

#include <cstdint>
#include <span>

#include "ui/screen.h"

namespace hx {

// menu_level while a function screen runs.
constexpr int16_t MENU_LEVEL_SCREEN = 2;

// What most screens clear on their way out, in this order: the main menu
// then redraws only its title, items and labels.
inline constexpr int16_t SCREEN_EXIT_CLEARS[] = {AREA_WORK, AREA_PROMPT, AREA_MESSAGES_PLAIN,
                                                 AREA_SCREEN_TITLE};

// One screen's entry and exit steps. The areas are cleared in the order
// written; the lists are constant tables of the screen (or the one above).
struct ScreenVisitDef {
    int16_t help_topic;
    const char* title;  // put in AREA_SCREEN_TITLE; nullptr for a screen that draws its own
    std::span<const int16_t> clear_on_entry;  // cleared before the title is shown
    std::span<const int16_t> clear_on_exit;
};

class ScreenVisit {
  public:
    // The entry steps: help_topic and menu_level set, the entry areas
    // cleared, the title shown.
    explicit ScreenVisit(const ScreenVisitDef& def);
    // The exit steps: the exit areas cleared, help_topic and menu_level as
    // the caller had them.
    ~ScreenVisit();

    ScreenVisit(const ScreenVisit&) = delete;
    ScreenVisit& operator=(const ScreenVisit&) = delete;

  private:
    ScreenVisitDef def_;
    int16_t caller_topic_;
    int16_t caller_level_;
};

}  // namespace hx
