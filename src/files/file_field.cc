#include "files/file_field.h"

#include <string>

#include "files/files_state.h"
#include "ui/screen.h"

namespace hx {

void field_blank() {
    std::string blanks(file_field.size(), ' ');
    text_show(FIELD_ROW, FIELD_COL, blanks.c_str(), STYLE_NORMAL);
}

void field_cut_to_directory() {
    std::size_t cut = file_field.rfind('\\');
    file_field = (cut == std::string::npos ? std::string() : file_field.substr(0, cut + 1)) + " ";
}

}  // namespace hx
