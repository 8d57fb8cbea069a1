// The help topics: the one each screen puts in help_topic while it runs, and
// the text topics the two help menus open. The text of topic N is K7QUTnnn.HLP.
#pragma once

#include <cstdint>

namespace hx {

constexpr int16_t HELP_TOPIC_MAIN_MENU = 1;
constexpr int16_t HELP_TOPIC_CODEPLUG_MENU = 2;
constexpr int16_t HELP_TOPIC_LOAD = 230;
constexpr int16_t HELP_TOPIC_SAVE = 250;
constexpr int16_t HELP_TOPIC_EDITOR = 400;
constexpr int16_t HELP_TOPIC_COVER = 500;
constexpr int16_t HELP_TOPIC_KEYPAD = 600;
constexpr int16_t HELP_TOPIC_MONITOR = 700;
constexpr int16_t HELP_TOPIC_MONITOR_ENTRY = 720;
constexpr int16_t HELP_TOPIC_BUS_EDITOR = 800;

// Every topic above, as the screens set them.
constexpr int16_t HELP_SCREEN_TOPICS[] = {
    HELP_TOPIC_MAIN_MENU,     HELP_TOPIC_CODEPLUG_MENU, HELP_TOPIC_LOAD,   HELP_TOPIC_SAVE,
    HELP_TOPIC_EDITOR,        HELP_TOPIC_COVER,         HELP_TOPIC_KEYPAD, HELP_TOPIC_MONITOR,
    HELP_TOPIC_MONITOR_ENTRY, HELP_TOPIC_BUS_EDITOR,
};

// Texts of the main menu's help menu, one per function.
constexpr int16_t HELP_TEXT_CODEPLUG_MENU = 13;
constexpr int16_t HELP_TEXT_EDITOR = 14;
constexpr int16_t HELP_TEXT_COVER = 15;
constexpr int16_t HELP_TEXT_KEYPAD = 16;
constexpr int16_t HELP_TEXT_MONITOR = 17;
constexpr int16_t HELP_TEXT_BUS_EDITOR = 18;

// Texts of the codeplug functions menu's help menu.
constexpr int16_t HELP_TEXT_READ = 22;
constexpr int16_t HELP_TEXT_LOAD = 23;
constexpr int16_t HELP_TEXT_PROGRAM = 24;
constexpr int16_t HELP_TEXT_SAVE = 25;
constexpr int16_t HELP_TEXT_PART_PROGRAM = 26;

}  // namespace hx
