#include "app/main_menu.h"

#include "codeplug/program_mode.h"
#include "platform/platform.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace hx {

const MenuDef MAIN_MENU = {
    "Main menu",
    {"Help", "Not Used", "Read/Write Codeplug Data", "Codeplug Editor", "Front Cover Simulator",
     "Keypad Simulator", "Message Monitor", "STX Bus Editor", "Not Used", "Return To DOS"},
    {{"HELP", "", "RD/WRT", "CDPLG", "COVER", "KPAD", "MESS", "BUS", ""},
     {"", "", "CDPLG", "EDIT", "SIM", "SIM", "MON", "EDIT", ""}},
};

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
constexpr int16_t MAIN_MENU_TOPIC = 1;

void invalid_key_answer() {
    area_clear(AREA_PROMPT);
    area_show("Invalid key", AREA_ERROR);
}

// Runs the screen of a function key; false when no such screen exists.
bool screen_run(const MainMenuScreens& screens, int16_t key) {
    for (const MainMenuScreen& screen : screens) {
        if (screen.key != key || !screen.run) continue;
        menu_level = 2;
        help_topic = screen.help_topic;
        screen.run();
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

void main_screen_show() {
    screen_clear();
    area_show(HEAD1_TEXT, AREA_HEAD1);
    area_show(HEAD2_TEXT, AREA_HEAD2);
    frame_draw();
    menu_show(MAIN_MENU);
}

bool exit_confirmed() {
    area_show(" Exit Programmer", AREA_PROMPT1);
    area_show(" Are You Sure (Y/N)", AREA_PROMPT2);
    bool yes = false;
    for (;;) {
        uint8_t ch = 0;
        int16_t k = key_read(ch);
        if (k == KC_LETTER && (ch == 'Y' || ch == 'N')) {
            yes = ch == 'Y';
            break;
        }
        area_show("Invalid key", AREA_ERROR);
    }
    area_clear(AREA_PROMPT);
    return yes;
}

void interactive_program(const MainMenuScreens& screens, void (*port_close)()) {
    interactive = 1;
    platform_video().start();
    screen_init();
    banner_show();
    if (!banner_says_leave()) {
        main_screen_show();
        for (bool leave = false; !leave;) {
            help_topic = MAIN_MENU_TOPIC;
            menu_level = 1;
            int16_t k = menu_choose();
            if (k >= KC_F3 && k <= KC_F8) {
                if (screen_run(screens, k))
                    menu_show(MAIN_MENU);
                else
                    invalid_key_answer();
            } else if (k == KC_F10 || k == KC_EXIT_REQUEST) {
                leave = exit_confirmed();
            } else if (k == KC_ESC) {
                menu_show(MAIN_MENU);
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
