// The state the file dialogs share with the checks, the listing and the
// configuration: the entry field, its last accepted text, the data file path
// and the listing's directory, pattern and highlight. files_state_reset() puts
// them back as at start-up (for tests).
#pragma once

#include <cstdint>
#include <string>

namespace hx {

// Texts as the dialogs keep them; the field ends in one blank when the program fills it.
extern std::string file_field;        // up to 64 characters
extern std::string file_field_saved;  // the last text that passed its check; F3 brings it back
extern std::string data_file_path;    // up to 63 characters: drive, ":\", directory [\name]
extern std::string list_spec;         // the directory or pattern listed, up to 64 characters
extern std::string list_dir;          // its directory, without a trailing backslash
extern int16_t list_selection;        // highlighted entry, -1 for none

void files_state_reset();

constexpr std::size_t DATA_PATH_MAX = 63;
constexpr std::size_t FIELD_FILL_MAX = 64;  // the program's fill: 63 characters and a blank
constexpr int16_t FIELD_TYPE_MAX = 59;      // what typing can lengthen the field to

}  // namespace hx
