/*
 * Paints blanks over the entry field and cuts its text back to the last backslash.
 */
#include "files/file_field.h"

#include <string>

#include "ui/screen.h"

namespace hx {

void field_blank(const std::string& field) {
    std::string blanks(field.size(), ' ');
    text_show(FIELD_ROW, FIELD_COL, blanks.c_str(), STYLE_NORMAL);
}

void field_cut_to_directory(std::string& field) {
    std::size_t cut = field.rfind('\\');
    // Without a backslash, only the one blank is left.
    field = (cut == std::string::npos ? std::string() : field.substr(0, cut + 1)) + " ";
}

}  // namespace hx
