// Reading a help text: lines up to the next line end (CR LF, LF or CR), cut to the
// 80 columns of a screen row, grouped into pages of 16, and the page indicator.
// A last line without a line end is not part of the text. Nothing here draws.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dosfs.h"

namespace hx {

constexpr int HELP_LINE_MAX = 80;   // one screen row
constexpr int HELP_PAGE_LINES = 16;  // rows 5 to 20
constexpr int HELP_PAGES_MAX = 99;   // the indicator has two places per number

// Reads one line of a file opened in text mode into `line` (line end
// dropped, cut to 80 characters, a NUL shown as a blank). False at the end of
// the file; the characters read since the last line end are then dropped.
bool help_line_read(DosFile& f, std::string& line);

// Pages of the whole file, from its start: groups of 16 that hold at least
// one complete line, at most 99 (lines after page 99 are not shown).
int16_t help_pages_count(DosFile& f);

// Back to the start of the file and past the lines of the pages before `page`.
void help_page_seek(DosFile& f, int16_t page);

// "Page " + page (two places, right-aligned) + " of " + count (two places,
// left-aligned): "Page  1 of 3 ", "Page 12 of 15".
std::string help_page_indicator(int16_t page, int16_t count);

}  // namespace hx
