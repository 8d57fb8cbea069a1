#include "help/help_text.h"

#include <cstdio>

namespace hx {

bool help_line_read(DosFile& f, std::string& line) {
    line.clear();
    // A row, its line end and the terminator; a longer line comes in pieces,
    // of which only the first 80 characters are kept.
    char piece[HELP_LINE_MAX + 2];
    for (;;) {
        const int n = f.read_line(piece, sizeof piece);
        if (n <= 0) {
            line.clear();
            return false;
        }
        const bool ends = piece[n - 1] == '\n';
        for (int i = 0; i < (ends ? n - 1 : n); ++i)
            if (line.size() < HELP_LINE_MAX) line += piece[i] == '\0' ? ' ' : piece[i];
        if (ends) return true;
    }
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
