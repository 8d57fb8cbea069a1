#include <string>
#include <vector>

#include "help/help.h"
#include "help/help_text.h"
#include "platform/host_paths.h"
#include "ui/help_topics.h"
#include "ui/screen.h"
#include "ui/texts.h"
#include "ui/ui_state.h"

namespace hx {

namespace {

// Until the program installs the main menu's own, its entry offers no texts.
const MenuDef MAIN_MENU_HELP_BUILT_IN = {
    "Help for Main Menu",
    {"Not Used", "Not Used", "Not Used", "Not Used", "Not Used", "Not Used", "Not Used", "Not Used",
     "Not Used", "Exit Help, Return to Main Menu"},
    {{"", "", "", "", "", "", "", "", ""}, {"", "", "", "", "", "", "", "", ""}}};

// The codeplug menu's entry: the texts of its functions.
const MenuDef CODEPLUG_MENU_HELP = {
    "Help for Codeplug Functions Menu",
    {"Not Used", "Read Codeplug Data from Radio.", "Load Codeplug Data From Disk.",
     "Program Radio with Codeplug Data.", "Save Codeplug Data to Disk.",
     "Part Program Radio with Codeplug Data.", "Not Used.", "Not Used.", "Not Used.",
     "Exit Help, Return to Functions Menu."},
    {{"", "READ", "LOAD", "PROGRAM", "SAVE", "PART", "", "", ""},
     {"", "RADIO", "DISK", "RADIO", "DISK", "PROG", "", "", ""}}};
constexpr int16_t CODEPLUG_MENU_SUBTOPICS[9] = {0, HELP_TEXT_READ, HELP_TEXT_LOAD,
                                                HELP_TEXT_PROGRAM, HELP_TEXT_SAVE,
                                                HELP_TEXT_PART_PROGRAM, 0, 0, 0};

}  // namespace

HelpViewer::HelpViewer() : menus{MAIN_MENU_HELP_BUILT_IN, CODEPLUG_MENU_HELP}, subtopics{} {
    for (int i = 0; i < 9; ++i) subtopics[1][i] = CODEPLUG_MENU_SUBTOPICS[i];
}

void help_main_menu_install(HelpViewer& viewer, const MenuDef& menu,
                            const int16_t (&subtopics)[9]) {
    viewer.menus[0] = menu;
    for (int i = 0; i < 9; ++i) viewer.subtopics[0][i] = subtopics[i];
}

namespace {

constexpr const char* NO_HELP = "No help available at this point";
constexpr const char* MENU_PROMPT1 = "Press function key to";
constexpr const char* MENU_PROMPT2 = "select required Help text";
constexpr const char* TEXT_TITLE = "Help Text";
constexpr const char* PAGING_PROMPT = "Use PgUp & PgDn to page through text";
constexpr int16_t INDICATOR_ROW = 3, INDICATOR_COL = 26;
constexpr int16_t TEXT_TOP_ROW = 5;

bool is_menu_topic(int16_t topic) { return topic >= 1 && topic <= HELP_MENU_TOPIC_MAX; }

// A text topic has help when its file opens and holds one complete line. The
// check is made before anything is covered, so that the message stays in
// view over the caller's untouched screen.
bool text_available(HelpFiles& files, int16_t topic) {
    std::unique_ptr<DosFile> f = help_file_open(files, topic);
    std::string line;
    return f && help_line_read(*f, line);
}

// Esc asks the return-to-main-menu question; true when it was confirmed.
bool escape_confirmed() {
    int16_t key = KC_ESC;
    return escape_confirm(key) == 1;
}

// What the help menu gave back: F10 or KC_ESC in `key`, or 0 and a sub-topic.
struct MenuChoice {
    int16_t key;
    int16_t topic;
};

MenuChoice help_menu_run(const HelpViewer& viewer, int16_t topic, bool redraw) {
    const MenuDef& menu = viewer.menus[topic - 1];
    const int16_t (&subtopics)[9] = viewer.subtopics[topic - 1];
    if (redraw) {
        menu_show(menu);
        area_show(MENU_PROMPT1, AREA_PROMPT1);
        area_show(MENU_PROMPT2, AREA_PROMPT2);
    }
    for (;;) {
        uint8_t ch = 0;
        int16_t k = key_read(ch);
        if (k == KC_ESC) {
            if (escape_confirmed()) return {KC_ESC, 0};
        } else if (k == KC_F10) {
            return {KC_F10, 0};
        } else if (k >= KC_F1 && k <= KC_F9 && subtopics[k - KC_F1] != 0) {
            return {0, subtopics[k - KC_F1]};
        } else {
            area_show(TEXT_INVALID_KEY, AREA_ERROR);
        }
    }
}

void text_page_show(DosFile& f, int16_t page, int16_t pages) {
    area_clear(AREA_WORK);
    text_show_normal(INDICATOR_ROW, INDICATOR_COL, help_page_indicator(page, pages).c_str());
    help_page_seek(f, page);
    std::string line;
    for (int16_t i = 0; i < HELP_PAGE_LINES && help_line_read(f, line); ++i)
        text_show_normal(static_cast<int16_t>(TEXT_TOP_ROW + i), 0, line.c_str());
}

// F10, a confirmed Esc, and PgUp / PgDn when the text has more than one page.
int16_t text_key_read(bool paged) {
    for (;;) {
        uint8_t ch = 0;
        int16_t k = key_read(ch);
        if (k == KC_ESC) {
            if (escape_confirmed()) return KC_ESC;
        } else if (k == KC_F10 || (paged && (k == KC_PGDN || k == KC_PGUP))) {
            return k;
        } else {
            area_show(TEXT_INVALID_KEY, AREA_ERROR);
        }
    }
}

// Shows the topic's text until F10 or a confirmed Esc; `shown` tells whether
// there was a text to show.
int16_t help_text_run(HelpFiles& files, int16_t topic, bool& shown) {
    std::unique_ptr<DosFile> f = help_file_open(files, topic);
    std::string line;
    shown = f && help_line_read(*f, line);
    if (!shown) {
        area_show(NO_HELP, AREA_ERROR);
        return KC_F10;
    }
    for (int16_t area : {AREA_HEAD_LOW, AREA_PROMPT, AREA_MESSAGES, AREA_WORK, AREA_FKEYS})
        area_clear(area);
    area_show(TEXT_TITLE, AREA_SCREEN_TITLE);

    int16_t pages = help_pages_count(*f);
    bool paged = pages > 1;
    if (paged) area_show(PAGING_PROMPT, AREA_PROMPT1);
    int16_t page = 1;
    for (;;) {
        text_page_show(*f, page, pages);
        int16_t k = text_key_read(paged);
        if (k == KC_F10 || k == KC_ESC) return k;
        if (k == KC_PGDN)
            page = page < pages ? page + 1 : 1;
        else
            page = page > 1 ? page - 1 : pages;
    }
}

int16_t help_run(HelpViewer& viewer, int16_t topic) {
    if (!is_menu_topic(topic)) {
        bool shown = false;
        return help_text_run(viewer.files, topic, shown);
    }
    bool redraw = true;
    for (;;) {
        MenuChoice choice = help_menu_run(viewer, topic, redraw);
        if (choice.key != 0) return choice.key;
        bool shown = false;
        if (help_text_run(viewer.files, choice.topic, shown) == KC_ESC) return KC_ESC;
        redraw = shown;  // without a text the menu is still there, with its message
    }
}

std::string running_executable() { return host_program_path(); }

}  // namespace

int16_t help_show(HelpViewer& viewer) {
    help_active = true;
    int16_t topic = help_topic;
    int16_t result = KC_F10;
    // Topics below 1 count as "no help" like 0: a screen can only mean that.
    if (topic < 1 || topic > HELP_TOPIC_MAX ||
        (!is_menu_topic(topic) && !text_available(viewer.files, topic))) {
        area_show(NO_HELP, AREA_ERROR);
    } else {
        screen_save(viewer.saved_screen);
        result = help_run(viewer, topic);
        if (result == KC_F10) {
            for (int16_t area : {AREA_HEAD_LOW, AREA_RIGHT, AREA_WORK, AREA_FKEYS})
                area_clear(area);
            screen_restore(viewer.saved_screen);
        }
    }
    help_active = false;
    return result;
}

void help_install(HelpViewer& viewer, const char* exe_path) {
    help_hook_install([&viewer] { return help_show(viewer); });
    std::string exe = exe_path ? std::string(exe_path) : running_executable();
    help_dir_default_set(viewer.files, help_dir_locate(exe.c_str()).c_str());
}

}  // namespace hx
