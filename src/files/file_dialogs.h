// The load and save dialogs: a listing of the directory of the last file used,
// one entry field for a file name (Enter loads or saves it) or for a directory
// or pattern (Enter lists it), and the overwrite question. The caller shows
// the title and sets help_topic first; the dialogs end with KC_F10 or KC_ESC
// (a confirmed return to the main menu). Every name is completed with "."
// and the tag; the user never types the extension.
#pragma once

#include <cstdint>
#include <string>

#include "files/dir_list.h"
#include "files/file_ops.h"

namespace hx {

enum class DialogKind { LOAD, SAVE };

// Each works on the dialogs' state it is handed, which keeps the last file
// used and the listing from one dialog to the next.
int16_t load_dialog(FileDialogState& files, const std::string& tag, const LineReader& reader);
int16_t save_dialog(FileDialogState& files, const std::string& tag, const LineWriter& writer);

// The field loops; each returns the key class that ended it.
int16_t load_name_entry(FileDialogState& files, const std::string& tag, NameTable& table,
                        int16_t& count, const LineReader& reader);
int16_t save_name_entry(FileDialogState& files, const std::string& tag, NameTable& table,
                        int16_t& count, const LineWriter& writer);
int16_t directory_entry(FileDialogState& files, const std::string& tag, NameTable& table,
                        int16_t& count, DialogKind kind);

}  // namespace hx
