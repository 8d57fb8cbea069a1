// The dialogs' one entry field as it stands on the screen (row 19 from column
// 0): blanking what it showed, and cutting it back to its directory.
#pragma once

#include <cstdint>
#include <string>

namespace hx {

constexpr int16_t FIELD_ROW = 19;
constexpr int16_t FIELD_COL = 0;

// Blanks over the field's current text, so that a shorter text leaves nothing behind.
void field_blank(const std::string& field);
// C:\DATA\*.* becomes C:\DATA\ followed by one blank.
void field_cut_to_directory(std::string& field);

}  // namespace hx
