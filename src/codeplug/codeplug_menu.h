// The codeplug functions menu: reading the radio, programming it whole or in
// part, loading and saving the codeplug file, each on the working image the
// caller hands in. Also the small screen pieces these share: the radio pass,
// the programming confirmation and the block-by-block progress line. The
// working image changes only by the rules of each action, never by a
// transfer that failed part-way.
#pragma once

#include <cstdint>

#include "codeplug/codeplug_file.h"
#include "codeplug/codeplug_image.h"
#include "config/settings.h"
#include "files/files_state.h"
#include "link/bus_session.h"
#include "ui/help_topics.h"
#include "ui/keys.h"

namespace hx {

extern const MenuDef CODEPLUG_MENU;

// A programming that failed after its first write block went out; the
// screen's second message line has room for the short form.
constexpr const char* PARTLY_PROGRAMMED_TEXT = "Radio may be partly programmed - program it again";
constexpr const char* PARTLY_PROGRAMMED_SHORT_TEXT = "Partly programmed - program it again";

// Runs the menu until the technician leaves it (F10, or a confirmed Esc here
// or in a file dialog), on the bus session, the settings, the working copy,
// the file dialogs' state and the codeplug file's state its caller owns.
void codeplug_menu(BusSession& bus, const Settings& settings, WorkingCodeplug& working,
                   FileDialogState& files, SrecState& file);

// What a load came to, in the words and places of the screen: the refused
// record or the missing data as an error, wrong checksums as the radio error
// of that checksum, a good load as the status. Nothing while the load runs,
// and nothing at all when file.interactive is clear.
void srec_outcome_show(const SrecState& file);

// "Radio Pass : " and the pass in lower-case hexadecimal, in AREA_HEAD3.
void show_radio_pass(uint16_t pass);

// Asks for the programming confirmation: 0 when the answer is Y, else 1.
int16_t confirm_programming();

// progress_text in AREA_STATUS2 while a transfer runs; installed only for
// the codeplug read and program, and the line cleared when they end.
void codeplug_progress_show(int block, int blocks);

}  // namespace hx
