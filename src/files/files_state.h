// What the file dialogs keep between one key and the next and from one
// dialog to the next: the entry field, its last accepted text, the data file
// path, the listing's directory, pattern and highlight, and the directory
// search that pages through a listing. Its owner (the program's workspace)
// hands it to each dialog; reset() puts it back as at start-up.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dosfs.h"

namespace hx {

constexpr std::size_t DATA_PATH_MAX = 63;
constexpr std::size_t FIELD_FILL_MAX = 64;  // the program's fill: 63 characters and a blank
constexpr int16_t FIELD_TYPE_MAX = 59;      // what typing can lengthen the field to

// A listing's search, kept from one page to the next; every listing starts it anew.
struct DirSearch {
    DosFind find;
    bool has_entry = false;  // find holds an entry not yet decided on
    bool more = false;       // the page is full and its 50th entry is held back
    int16_t mode = 0;
};

// Texts as the dialogs keep them; the field ends in one blank when the program fills it.
struct FileDialogState {
    std::string file_field;        // up to 64 characters
    std::string file_field_saved;  // the last text that passed its check; F3 brings it back
    std::string data_file_path;    // up to 63 characters: drive, ":\", directory [\name]
    std::string list_spec;         // the directory or pattern listed, up to 64 characters
    std::string list_dir;          // its directory, without a trailing backslash
    int16_t list_selection = -1;   // highlighted entry, -1 for none
    DirSearch search;

    void reset() { *this = FileDialogState{}; }
};

}  // namespace hx
