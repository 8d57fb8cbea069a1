/*
 * Checks how a help text is cut into lines and pages, and how the page indicator is laid out. The
 * tests that read a text write it to a scratch file through TempText and pass the open file to the
 * reader functions. Reads move that file's position on, so the order of calls within a test
 * matters. CR LF, LF alone and CR alone each end a line, while a tail without a line end counts
 * neither as a line nor towards a page.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "help/help_text.h"
#include "platform/dosfs.h"
#include "platform/host_paths.h"

namespace hx {
namespace {

// A scratch file holding `content`, opened in text mode as the viewer opens
// its texts.
struct TempText {
    explicit TempText(const std::string& content) {
        char name[] = "/tmp/hxhelptextXXXXXX";
        int fd = mkstemp(name);
        // Copied only now, because mkstemp writes the final name over the X's in the array.
        path = name;
        ::close(fd);
        std::ofstream(path, std::ios::binary) << content;
        // The temporary stream above is closed at the end of its statement, so the whole content
        // is in the file before it is opened here.
        file = dosfs().open(host_path_as_dos(path), DosOpen::READ_TEXT);
        EXPECT_NE(file, nullptr);
        f = file.get();
    }
    // This body runs before the members are destroyed, so the name is removed while the file is
    // still open, which POSIX allows.
    ~TempText() { ::unlink(path.c_str()); }
    std::string path;
    std::unique_ptr<DosFile> file;
    DosFile* f = nullptr;
};

// The number in each line lets the seek test tell which line it landed on.
std::string lines(int count, const std::string& end = "\r\n") {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + end;
    return text;
}

// A started page counts as one, so 17 lines make 2 pages. The last case has 1589 lines, which
// would fill 100 pages, and the count stops at 99.
TEST(HelpPages, CountGroupsOfSixteenCompleteLines) {
    struct Case {
        const char* what;
        std::string content;
        int16_t pages;
    } cases[] = {
        {"16 lines", lines(16), 1},
        {"17 lines", lines(17), 2},
        {"32 lines", lines(32), 2},
        {"33 lines", lines(33), 3},
        {"17 LF lines", lines(17, "\n"), 2},
        {"17 CR lines", lines(17, "\r"), 2},
        {"16 lines and a last one without line end", lines(16) + "tail", 1},
        {"one line without line end", "tail", 0},
        {"empty file", "", 0},
        {"more than 99 pages", lines(99 * 16 + 5), 99},
    };
    for (const Case& c : cases) {
        TempText t(c.content);
        EXPECT_EQ(help_pages_count(*t.f), c.pages) << c.what;
    }
}

TEST(HelpLineRead, DropsTheLineEndAndCutsAtEightyColumns) {
    const std::string a80(80, 'a');
    struct Case {
        const char* what;
        std::string content;
        // The second line shows where the first read stopped: were the rest of a cut line left
        // unread, it would turn up here in place of "xyz".
        std::string first, second;
    } cases[] = {
        {"CR LF", "abc\r\nxyz\r\n", "abc", "xyz"},
        {"LF", "abc\nxyz\n", "abc", "xyz"},
        {"empty lines", "\r\n\n", "", ""},
        {"80 characters kept whole", a80 + "\r\nxyz\r\n", a80, "xyz"},
        {"81 characters cut", a80 + "b\r\nxyz\r\n", a80, "xyz"},
        {"long line read to its end", a80 + std::string(300, 'b') + "\nxyz\n", a80, "xyz"},
        {"CR alone ends a line", "abc\rxyz\r", "abc", "xyz"},
        {"CR alone after a long line", a80 + std::string(100, 'b') + "\rxyz\r", a80, "xyz"},
        {"line end past the cut", a80 + "b\r\nxyz\r\n", a80, "xyz"},
        {"NUL shown as a blank", std::string("a\0b\n", 4) + "xyz\n", "a b", "xyz"},
    };
    for (const Case& c : cases) {
        TempText t(c.content);
        std::string line;
        ASSERT_TRUE(help_line_read(*t.f, line)) << c.what;
        EXPECT_EQ(line, c.first) << c.what;
        ASSERT_TRUE(help_line_read(*t.f, line)) << c.what;
        EXPECT_EQ(line, c.second) << c.what;
        EXPECT_FALSE(help_line_read(*t.f, line)) << c.what;
    }
}

TEST(HelpLineRead, ALastLineWithoutLineEndIsNotALine) {
    TempText t("one\r\ntwo");
    std::string line;
    EXPECT_TRUE(help_line_read(*t.f, line));
    EXPECT_FALSE(help_line_read(*t.f, line));
    // The failed read also empties the string, which still held "one".
    EXPECT_EQ(line, "");
}

TEST(HelpPageSeek, ResumesAtTheFirstLineOfThePage) {
    TempText t(lines(33));
    std::string line;
    // This order makes the seek go backwards as well as forwards. Page 3 starts at line (3 - 1) *
    // 16 + 1 = 33, the last one in the file.
    for (int16_t page : {3, 1, 2}) {
        help_page_seek(*t.f, page);
        ASSERT_TRUE(help_line_read(*t.f, line));
        EXPECT_EQ(line, "line " + std::to_string((page - 1) * 16 + 1));
    }
    help_page_seek(*t.f, 5);  // past the end: nothing to read, no fault
    EXPECT_FALSE(help_line_read(*t.f, line));
}

// The page number is padded on the left and the total on the right, so the indicator keeps 13
// characters for numbers up to 99.
TEST(HelpPageIndicator, GivesEachNumberTwoPlaces) {
    EXPECT_EQ(help_page_indicator(1, 3), "Page  1 of 3 ");
    EXPECT_EQ(help_page_indicator(12, 15), "Page 12 of 15");
    EXPECT_EQ(help_page_indicator(9, 10), "Page  9 of 10");
}

}  // namespace
}  // namespace hx
