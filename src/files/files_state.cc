/*
 * Holds dialog texts and a highlight index at namespace level; the reset empties the texts and
 * restores -1.
 */
#include "files/files_state.h"

namespace hx {

std::string file_field;
std::string file_field_saved;
std::string data_file_path;
std::string list_spec;
std::string list_dir;
int16_t list_selection = -1;

void files_state_reset() {
    file_field.clear();
    file_field_saved.clear();
    data_file_path.clear();
    list_spec.clear();
    list_dir.clear();
    list_selection = -1;
}

}  // namespace hx
