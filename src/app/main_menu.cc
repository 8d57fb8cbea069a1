#include "app/main_menu.h"

#include "help/help.h"
#include "platform/platform.h"
#include "ui/help_topics.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "ui/screen_visit.h"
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

// The items of the keys that are never functions, F1 and F10 (F10 has no
// label of its own: the frame's "EXIT" stands there).
struct FixedItem {
    int16_t key;
    const char* item;
    const char* help_item;
    const char* label;
};
constexpr FixedItem FIXED_ITEMS[] = {
    {KC_F1, "Help", "Not Used", "HELP"},
    {KC_F10, "Return To DOS", "Exit Help, Return to Main Menu", nullptr},
};
// The item of a free key that has no row, in both menus.
constexpr const char* NOT_USED = "Not Used";

constexpr int LABELLED_KEYS = 9;  // F1 to F9

int key_index(int16_t key) {
    return key - KC_F1;
}

// One key's item and labels; F10 has an item only.
void key_set(MenuDef& menu, int16_t key, const char* item, const char* upper, const char* lower) {
    const int i = key_index(key);
    menu.items[i] = item;
    if (i >= LABELLED_KEYS) return;
    menu.labels.upper[i] = upper;
    menu.labels.lower[i] = lower;
}

void invalid_key_answer() {
    area_clear(AREA_PROMPT);
    invalid_key_show();
}

void screen_run(const MainMenuFunction& function, Workspace& work) {
    menu_level = MENU_LEVEL_SCREEN;
    help_topic = function.help_topic;
    function.run(work);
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

const MainMenuFunction* main_menu_function(MainMenuTable table, int16_t key) {
    if (!main_menu_key_free(key)) return nullptr;
    for (const MainMenuFunction& function : table)
        if (function.key == key) return &function;
    return nullptr;
}

// Both menus are made key by key, each free key looked up in the table: a
// row's key is never used as an index.
MenuDef main_menu_def(MainMenuTable table) {
    MenuDef menu{MAIN_MENU_TITLE, {}, {}};
    for (const FixedItem& fixed : FIXED_ITEMS)
        key_set(menu, fixed.key, fixed.item, fixed.label, "");
    for (int16_t key = KC_F2; key <= KC_F9; ++key) {
        if (const MainMenuFunction* function = main_menu_function(table, key))
            key_set(menu, key, function->item, function->label_upper, function->label_lower);
        else
            key_set(menu, key, NOT_USED, "", "");
    }
    return menu;
}

MenuDef main_help_menu_def(MainMenuTable table, int16_t (&help_texts)[9]) {
    MenuDef menu{HELP_MENU_TITLE, {}, {}};
    for (int16_t& text : help_texts) text = 0;
    for (const FixedItem& fixed : FIXED_ITEMS) key_set(menu, fixed.key, fixed.help_item, "", "");
    for (int16_t key = KC_F2; key <= KC_F9; ++key) {
        if (const MainMenuFunction* function = main_menu_function(table, key)) {
            key_set(menu, key, function->help_item, function->label_upper, function->label_lower);
            help_texts[key_index(key)] = function->help_text;
        } else {
            key_set(menu, key, NOT_USED, "", "");
        }
    }
    return menu;
}

void main_help_menu_install(HelpViewer& viewer, MainMenuTable table) {
    int16_t help_texts[9];
    const MenuDef menu = main_help_menu_def(table, help_texts);
    help_main_menu_install(viewer, menu, help_texts);
}

void main_screen_show(MainMenuTable table) {
    screen_clear();
    area_show(HEAD1_TEXT, AREA_HEAD1);
    area_show(HEAD2_TEXT, AREA_HEAD2);
    frame_draw();
    menu_show(main_menu_def(table));
}

bool exit_confirmed() {
    return question_strict(EXIT_QUESTION, TEXT_ARE_YOU_SURE);
}

void interactive_program(MainMenuTable table, Workspace& work, void (*port_close)()) {
    work.srec.interactive = true;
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
            if (const MainMenuFunction* function = main_menu_function(table, k)) {
                if (function->run) {
                    screen_run(*function, work);
                    menu_show(menu);
                } else {
                    invalid_key_answer();
                }
            } else if (k == KC_F10 || k == KC_EXIT_REQUEST) {
                leave = exit_confirmed();
            } else if (k == KC_ESC) {
                menu_show(menu);
            } else {
                invalid_key_answer();  // the "Not Used" items
            }
        }
    }
    if (port_close) port_close();
    screen_clear();
    screen_shutdown();
    platform_video().stop();
}

}  // namespace hx
