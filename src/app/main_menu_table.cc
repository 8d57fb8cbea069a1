// The program's main menu functions: one row per function screen, on a key of
// F2 to F9. A new screen is its row here (and its help texts); the menus, the
// labels and the keys the main menu runs all follow from the rows.
#include "app/main_menu.h"
#include "busmon/bus_editor.h"
#include "busmon/bus_monitor.h"
#include "codeplug/codeplug_menu.h"
#include "editor/codeplug_editor.h"
#include "sim/front_cover.h"
#include "sim/keypad_simulator.h"
#include "ui/help_topics.h"

namespace hx {

namespace {

void codeplug_functions(Workspace& work) {
    codeplug_menu(work.bus_session, work.settings, work.codeplug, work.files, work.srec);
}
void cover_simulator(Workspace& work) {
    front_cover_simulator(work.bus_session, work.sim, work.bus);
}
void keypad(Workspace& work) {
    keypad_simulator(work.bus_session, work.sim, work.bus);
}
void editor(Workspace& work) {
    codeplug_editor(work.codeplug);
}
void bus_edit(Workspace& work) {
    bus_editor(work.bus_session, work.bus);
}
void monitor(Workspace& work) {
    bus_monitor(work.bus_session, work.bus, work.recall);
}

constexpr MainMenuFunction ROWS[] = {
    {KC_F3, "Read/Write Codeplug Data", "RD/WRT", "CDPLG", HELP_TOPIC_CODEPLUG_MENU,
     "Read/Write Codeplug Data", HELP_TEXT_CODEPLUG_MENU, codeplug_functions},
    {KC_F4, "Codeplug Editor", "CDPLG", "EDIT", HELP_TOPIC_EDITOR, "Codeplug Edit",
     HELP_TEXT_EDITOR, editor},
    {KC_F5, "Front Cover Simulator", "COVER", "SIM", HELP_TOPIC_COVER, "Front Cover Simulator",
     HELP_TEXT_COVER, cover_simulator},
    {KC_F6, "Keypad Simulator", "KPAD", "SIM", HELP_TOPIC_KEYPAD, "Keypad Simulator",
     HELP_TEXT_KEYPAD, keypad},
    {KC_F7, "Message Monitor", "MESS", "MON", HELP_TOPIC_MONITOR, "Message Monitor",
     HELP_TEXT_MONITOR, monitor},
    {KC_F8, "STX Bus Editor", "BUS", "EDIT", HELP_TOPIC_BUS_EDITOR, "STX Bus Editor",
     HELP_TEXT_BUS_EDITOR, bus_edit},
};
static_assert(main_menu_table_valid(ROWS), "every function needs a key of its own among F2 to F9");

}  // namespace

constinit const MainMenuTable MAIN_MENU_TABLE = ROWS;

}  // namespace hx
