#include "help/help_text.h"

#include <algorithm>
#include <cstdio>

namespace hx {

bool help_line_read(DosFile& f, std::string& line) {
    line.clear();
    // A row and its line end; the file drops the rest of a longer line. A
    // line that fills the buffer had its line end read without room for it.
    char text[HELP_LINE_MAX + 2];
    const int n = f.read_line(text, sizeof text);
    const bool ended = n > 0 && text[n - 1] == '\n';
    if (!ended && n != static_cast<int>(sizeof text) - 1) return false;
    const int length = std::min(ended ? n - 1 : n, HELP_LINE_MAX);
    for (int i = 0; i < length; ++i) line += text[i] == '\0' ? ' ' : text[i];
    return true;
}

int16_t help_pages_count(DosFile& f) {
    f.rewind();
    std::string line;
    int lines = 0;
    while (lines < HELP_PAGES_MAX * HELP_PAGE_LINES && help_line_read(f, line)) ++lines;
    return static_cast<int16_t>((lines + HELP_PAGE_LINES - 1) / HELP_PAGE_LINES);
}

void help_page_seek(DosFile& f, int16_t page) {
    f.rewind();
    std::string line;
    for (int skip = (page - 1) * HELP_PAGE_LINES; skip > 0 && help_line_read(f, line); --skip) {
    }
}

std::string help_page_indicator(int16_t page, int16_t count) {
    char text[24];
    std::snprintf(text, sizeof text, "Page %2d of %-2d", page, count);
    return text;
}

}  // namespace hx
