// The two file operations: reading a named file line by line into a line
// reader, and writing a line writer's lines into it. A save
// never destroys the file it replaces: the new file takes its place only when
// every line and the close succeeded. No file stays open between calls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "files/file_errors.h"

namespace hx {

constexpr int LINE_BUFFER_SIZE = 150;  // a line written, with its terminating zero
// A line read, with its terminating zero: room for the longest record an
// S-record file may hold (514 characters) and its CR LF, whatever tool wrote it.
constexpr int LINE_READ_SIZE = 517;

// Called with each line read (at most LINE_READ_SIZE - 1 characters, the line
// end kept as it stands: LF, CR LF or CR; of a longer line its first
// characters and its line end, the rest dropped) and end 0, then once with
// end 1 after the last line. 1 goes on; anything else refuses the file.
using LineReader = std::function<int16_t(const char* line, int16_t end)>;

// restart starts a new file (the next line is the writer's first); it may be
// empty. next_line places the next line in a buffer of LINE_BUFFER_SIZE
// (text ending in CR LF, then a zero) and returns 0, or returns non-zero when
// the file is complete.
struct LineWriter {
    std::function<void()> restart;
    std::function<int16_t(char* buffer)> next_line;
};

// The file is name (as the entry field holds it: trailing blanks are dropped) + "." + tag.
FileError file_load(const std::string& name, const std::string& tag,
                    const LineReader& reader);  // 0, 5, 6 or 15
FileError file_save(const std::string& name, const std::string& tag,
                    const LineWriter& writer);  // 0, 5, 8, 9 or 10
// As file_save, but never over a file: 13 when the name is taken, before the
// save or while it ran (by another program), and that file stays as it is.
FileError file_save_new(const std::string& name, const std::string& tag,
                        const LineWriter& writer);  // 0, 5, 8-10 or 13

}  // namespace hx
