/*
 * Sets a function screen up on construction and closes it on destruction. The initializer list
 * copies the caller's topic and level before the body overwrites both globals.
 */
#include "ui/screen_visit.h"

#include "ui/screen.h"
#include "ui/ui_state.h"

namespace hx {

ScreenVisit::ScreenVisit(const ScreenVisitDef& def)
    : def_(def), caller_topic_(help_topic), caller_level_(menu_level) {
    help_topic = def_.help_topic;
    menu_level = MENU_LEVEL_SCREEN;
    for (int16_t area : def_.clear_on_entry) area_clear(area);
    if (def_.title != nullptr) area_show(def_.title, AREA_SCREEN_TITLE);
}

ScreenVisit::~ScreenVisit() {
    for (int16_t area : def_.clear_on_exit) area_clear(area);
    help_topic = caller_topic_;
    menu_level = caller_level_;
}

}  // namespace hx
