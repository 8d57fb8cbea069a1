// The help subsystem's one state, shared by the file lookup and the viewer
// within this folder only: where the texts are looked for, the viewer's menus
// and what the open viewer covers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "help/help.h"
#include "platform/dosfs_host.h"
#include "ui/screen.h"

#ifndef HX_HELP_DIR
#define HX_HELP_DIR "/usr/local/share/hx715util/help"
#endif

namespace hx {

struct HelpState {
    // The configured help path (empty: the current directory) and the
    // program's own help directory, with the host's own file system for host
    // paths (that directory lies outside whatever drives the program has been
    // given), made when first needed.
    std::string configured_path{};
    std::string own_dir = HX_HELP_DIR;
    std::optional<HostDosFs> host{};
    // The viewer's menus (the main menu's entry as the program installed it),
    // each menu's text topics, and what the open viewer covers, for the way
    // back.
    MenuDef menus[HELP_MENU_TOPIC_MAX];
    int16_t subtopics[HELP_MENU_TOPIC_MAX][9];
    ScreenSaveBuffer saved_screen{};
};

// Program-wide because the viewer opens from the key reader of every screen
// (F1 through the toolkit's help hook), which is handed nothing to reach it by.
extern HelpState help_state;

}  // namespace hx
