#include "app/main_menu.h"

#include "codeplug/program_mode.h"
#include "platform/platform.h"
#include "help/help.h"
#include "ui/help_topics.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace hx {

namespace {

struct BannerText {
    int16_t row, col;
    const char* text;
};

// The version text starts on the blank that ends "Version : ".
constexpr BannerText BANNER[] = {
    {17, 30, "HX715 Utility Program"},
    {20, 15, "Version : "},
    {20, 24, "B01.05.01"},
    {20, 56, "21.OCT.1991"},
    {22, 27, "Press Any Key To Continue"},
};

constexpr const char* HEAD1_TEXT = "VANTRELL RADIO SERVICE SOFTWARE";
constexpr const char* HEAD2_TEXT = "HX715 Utility Programmer";
constexpr const char* MAIN_MENU_TITLE = "Main menu";
constexpr const char* HELP_MENU_TITLE = "Help for Main Menu";
constexpr const char* EXIT_QUESTION = " Exit Programmer";

// The items of the keys that are not functions: F1, F2, F9 and F10.
struct FixedItem {
    int key_index;
    const char* item;
    const char* help_item;
    const char* label;
};
constexpr FixedItem FIXED_ITEMS[] = {
    {0, "Help", "Not Used", "HELP"},
    {1, "Not Used", "Not Used", ""},
    {8, "Not Used", "Not Used", ""},
    {9, "Return To DOS", "Exit Help, Return to Main Menu", nullptr},
};

int key_index(int16_t key) { return key - KC_F1; }

void invalid_key_answer() {
    area_clear(AREA_PROMPT);
    invalid_key_show();
}

// Runs the screen of a function key; false when no such screen exists.
bool screen_run(const MainMenuTable& table, Workspace& work, int16_t key) {
    for (const MainMenuFunction& function : table) {
        if (function.key != key || !function.run) continue;
        menu_level = 2;
        help_topic = function.help_topic;
        function.run(work);
        return true;
    }
    return false;
}

// The banner waits for one key; F10 there leaves the program at once.
bool banner_says_leave() {
    int16_t c = key_get();
    if (c != 0) return false;
    return key_get() == 0x44;
}

}  // namespace

void banner_show() {
    screen_clear();
    for (const BannerText& line : BANNER) text_show_normal(line.row, line.col, line.text);
}

MenuDef main_menu_def(const MainMenuTable& table) {
    MenuDef menu{MAIN_MENU_TITLE, {}, {}};
    for (const FixedItem& fixed : FIXED_ITEMS) {
        menu.items[fixed.key_index] = fixed.item;
        if (fixed.key_index < 9) menu.labels.upper[fixed.key_index] = fixed.label;
        if (fixed.key_index < 9) menu.labels.lower[fixed.key_index] = "";
    }
    for (const MainMenuFunction& function : table) {
        const int i = key_index(function.key);
        menu.items[i] = function.item;
        menu.labels.upper[i] = function.label_upper;
        menu.labels.lower[i] = function.label_lower;
    }
    return menu;
}

MenuDef main_help_menu_def(const MainMenuTable& table, int16_t (&help_texts)[9]) {
    MenuDef menu{HELP_MENU_TITLE, {}, {}};
    for (int16_t& text : help_texts) text = 0;
    for (const FixedItem& fixed : FIXED_ITEMS) {
        menu.items[fixed.key_index] = fixed.help_item;
        if (fixed.key_index < 9) menu.labels.upper[fixed.key_index] = "";
        if (fixed.key_index < 9) menu.labels.lower[fixed.key_index] = "";
    }
    for (const MainMenuFunction& function : table) {
        const int i = key_index(function.key);
        menu.items[i] = function.help_item;
        menu.labels.upper[i] = function.label_upper;
        menu.labels.lower[i] = function.label_lower;
        help_texts[i] = function.help_text;
    }
    return menu;
}

void main_help_menu_install(const MainMenuTable& table) {
    int16_t help_texts[9];
    const MenuDef menu = main_help_menu_def(table, help_texts);
    help_main_menu_install(menu, help_texts);
}

void main_screen_show(const MainMenuTable& table) {
    screen_clear();
    area_show(HEAD1_TEXT, AREA_HEAD1);
    area_show(HEAD2_TEXT, AREA_HEAD2);
    frame_draw();
    menu_show(main_menu_def(table));
}

bool exit_confirmed() { return question_strict(EXIT_QUESTION, TEXT_ARE_YOU_SURE); }

void interactive_program(const MainMenuTable& table, Workspace& work, void (*port_close)()) {
    interactive = 1;
    platform_video().start();
    screen_init();
    banner_show();
    if (!banner_says_leave()) {
        const MenuDef menu = main_menu_def(table);
        main_screen_show(table);
        for (bool leave = false; !leave;) {
            help_topic = HELP_TOPIC_MAIN_MENU;
            menu_level = 1;
            int16_t k = menu_choose();
            if (k >= KC_F3 && k <= KC_F8) {
                if (screen_run(table, work, k))
                    menu_show(menu);
                else
                    invalid_key_answer();
            } else if (k == KC_F10 || k == KC_EXIT_REQUEST) {
                leave = exit_confirmed();
            } else if (k == KC_ESC) {
                menu_show(menu);
            } else {
                invalid_key_answer();  // F2 and F9, the "Not Used" items
            }
        }
    }
    if (port_close) port_close();
    screen_clear();
    screen_shutdown();
    platform_video().stop();
}

}  // namespace hx
