// The directory listing above the dialogs' entry field: which directory and
// pattern are searched, which entries qualify (subdirectories and the data
// files carrying the tag), pages of 50 with the " More files Y/N" prompt, and
// the highlight the user moves over the entries into the entry field.
// It shows no error for a directory that cannot be read: the page stays empty.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "files/files_state.h"

namespace hx {

constexpr int NAME_TABLE_SIZE = 50;
constexpr int NAME_ENTRY_LENGTH = 16;

// One page of entries as drawn (" - \NAME" for a directory, " -  NAME" for a
// data file without its tag, 16 characters), with each entry's whole name
// beside it: the 12 places on screen may cut a long host name, the selection
// never does.
struct NameTable {
    std::array<std::array<char, NAME_ENTRY_LENGTH + 1>, NAME_TABLE_SIZE> entry{};
    std::array<std::string, NAME_TABLE_SIZE> name;
};

// Search modes.
constexpr int16_t LIST_DIRECTORY = 1;          // directories and data files
constexpr int16_t LIST_WITH_EXTENSION = 2;     // directories only
constexpr int16_t LIST_WITHOUT_EXTENSION = 3;  // directories without "." and data files

// Where the page sits: rows 7-16, five entries to a row, 16 columns each.
constexpr int16_t LIST_FIRST_ROW = 7;
constexpr int16_t LIST_PER_ROW = 5;
constexpr int16_t LIST_COLUMN_WIDTH = 16;
constexpr int16_t LIST_HIGHLIGHT_WIDTH = 13;

// All on the dialogs' state they are handed.
// list_dir from list_spec; first (a dialog has just opened) also cuts
// list_spec back to its directory.
void list_dir_derive(FileDialogState& files, bool first);
// Lists list_spec page by page into the table. Returns the key class of the
// last answer to " More files Y/N" (KC_ESC: the dialog ends), 0 without prompt.
int16_t dir_list(FileDialogState& files, const std::string& tag, NameTable& table, int16_t& count);
// The search pattern and mode from list_spec, and its first entry; 1 when nothing matches.
int16_t dir_search_start(FileDialogState& files, const std::string& tag);
void dir_page_fill(FileDialogState& files, NameTable& table, int16_t& count, const std::string& tag);
void dir_page_show(const FileDialogState& files, const NameTable& table, int16_t count);
// Moves list_selection (KC_TAB, KC_SHIFT_TAB, KC_DOWN, KC_UP) over last + 1 entries.
void selection_move(FileDialogState& files, int16_t direction, int16_t last);
// Highlights the entry at list_selection and puts its path into the entry field.
void selection_take(FileDialogState& files, const NameTable& table);

}  // namespace hx
