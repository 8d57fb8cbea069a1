/*
 * Checks the directory listing: which entries appear, how they are paged, and how the highlight
 * moves and fills the file field. A test builds a small file tree, queues the answers to the
 * paging prompt, and calls list(), which derives the directory from the specification and then
 * draws the page. The name table and its count are left in the fixture, and the selection tests go
 * on from there. Expected entries are compared as full 16-column cells, markers and padding
 * included.
 */
#include "files/dir_list.h"

#include <cstdio>

#include "files_fixture.h"

namespace hx {
namespace {

using V = std::vector<std::string>;

class DirList : public test::FilesTest {
protected:
    // NAME001.CPD ... in DATA, so that the search order is the number order.
    void data_files(int n) {
        tree.dir("Data");
        for (int i = 1; i <= n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Data/F%03d.CPD", i);
            tree.file(name);
        }
    }
    // Lists a specification from a clean state, with nothing highlighted. list_dir_derive has to
    // run first, because it sets the directory from the specification. The result is 0 if no key
    // was asked for, otherwise the kind of key that answered the prompt.
    int16_t list(const std::string& spec, bool first = false) {
        files.list_spec = spec;
        files.list_selection = -1;
        list_dir_derive(files, first);
        return dir_list(files, "CPD", table, count);
    }
    // The entry drawn in slot i of the page.
    std::string slot(int i) const { return row(7 + i / 5, 16 * (i % 5), 16); }
    // The names on the page, in table order.
    V names() const {
        V out;
        for (int i = 0; i < count; ++i) out.push_back(table.entry[i].data());
        return out;
    }
    static std::string file_entry(const std::string& name) {
        // The marker takes 4 columns, which leaves 12 for the name: shorter names are padded and
        // longer ones are cut.
        return (" -  " + name + std::string(16, ' ')).substr(0, 16);
    }
    static std::string dir_entry(const std::string& name) {
        return (" - \\" + name + std::string(16, ' ')).substr(0, 16);
    }
    NameTable table;
    int16_t count = 0;
};

TEST_F(DirList, FortyNineEntriesMakeOnePageWithoutThePrompt) {
    // One less than the 50 cells of the page; the last cell stays free for the dots that announce
    // more.
    data_files(49);
    EXPECT_EQ(list("C:\\DATA"), 0);  // no key was asked for
    EXPECT_EQ(count, 49);
    EXPECT_EQ(text(5), "Listed Directory:");
    EXPECT_EQ(text(6), "C:\\DATA");
    EXPECT_EQ(slot(0), file_entry("F001"));
    EXPECT_EQ(slot(48), file_entry("F049"));
    EXPECT_EQ(row(16, 64, 16), std::string(16, ' '));
    EXPECT_EQ(text(18), "Directory:");
}

TEST_F(DirList, TheFiftiethEntryIsHeldBackForTheNextPage) {
    data_files(50);
    // Fifty entries bring up the prompt after 49. Going on clears the page and the table, so only
    // the last entry is left, with count 1.
    keys.type("y");
    EXPECT_EQ(list("C:\\DATA"), KC_LETTER);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(count, 1);
    EXPECT_EQ(names(), V{file_entry("F050")});
    EXPECT_EQ(slot(0), file_entry("F050"));
    EXPECT_EQ(slot(1), std::string(16, ' '));
    EXPECT_EQ(text(0, 41), "");  // the prompt has gone again

    keys.type("N");
    list("C:\\DATA");
    EXPECT_EQ(count, 49);
    // The dots stand in the fiftieth cell, at row 16, column 64, where the held back entry would
    // have been.
    EXPECT_EQ(row(16, 64, 8), "........");
    EXPECT_EQ(slot(48), file_entry("F049"));
}

TEST_F(DirList, AHundredAndTwentyEntriesPageFortyNineAtATime) {
    data_files(120);
    // 120 entries make pages of 49, 49 and 22, so two answers lead to the last page, which starts
    // at entry 99 and asks nothing more.
    keys.type("YY");
    list("C:\\DATA");
    EXPECT_EQ(count, 22);
    EXPECT_EQ(names().front(), file_entry("F099"));
    EXPECT_EQ(names().back(), file_entry("F120"));

    keys.type("Y").type("N");
    list("C:\\DATA");
    EXPECT_EQ(count, 49);
    EXPECT_EQ(names().front(), file_entry("F050"));
    EXPECT_EQ(names().back(), file_entry("F098"));
    EXPECT_EQ(row(16, 64, 8), "........");

    keys.key('X');  // any key but Y declines
    list("C:\\DATA");
    EXPECT_EQ(count, 49);
    EXPECT_EQ(names().back(), file_entry("F049"));
}

TEST_F(DirList, EscConfirmedAtThePromptEndsTheListing) {
    data_files(60);
    // Esc needs a Y to confirm it. The page shown at that moment stays in the table.
    keys.esc().type("Y");
    EXPECT_EQ(list("C:\\DATA"), KC_ESC);
    EXPECT_EQ(count, 49);
}

TEST_F(DirList, OnlyDirectoriesAndDataFilesAreListed) {
    tree.dir("Data/Sub");
    tree.dir("Data/A");        // one character
    tree.dir("Data/Old.bak");  // a directory with an extension
    tree.dir("Data/.git");     // hidden
    tree.file("Data/X.CPD");
    tree.file("Data/y.cpd");
    tree.file("Data/Notes.txt");
    tree.file("Data/F.bak");
    tree.file("Data/.hidden.CPD");
    tree.file("Data/CPD");
    // "*.*" also takes names without an extension, while "*" leaves out Old.bak but keeps the data
    // files. A plain name that matches nothing lists the whole directory, whereas a wildcard that
    // matches nothing gives an empty page. The one-letter directory A and the hidden entries
    // appear in no row.
    struct Case {
        const char* spec;
        V entries;
    } cases[] = {
        {"C:\\DATA", {dir_entry("Old.bak"), dir_entry("Sub"), file_entry("X"), file_entry("y")}},
        {"C:\\DATA\\*.*", {dir_entry("Old.bak"), dir_entry("Sub"), file_entry("X"), file_entry("y")}},
        {"C:\\DATA\\*.BAK", {dir_entry("Old.bak")}},
        {"C:\\DATA\\*", {dir_entry("Sub"), file_entry("X"), file_entry("y")}},
        {"C:\\DATA\\X", {file_entry("X")}},  // that one data file
        {"C:\\DATA\\NOPE", {dir_entry("Old.bak"), dir_entry("Sub"), file_entry("X"), file_entry("y")}},
        {"C:\\DATA\\Z*", {}},
    };
    for (const auto& c : cases) {
        list(c.spec);
        EXPECT_EQ(names(), c.entries) << c.spec;
        EXPECT_EQ(text(6), c.spec) << c.spec;
    }
}

TEST_F(DirList, DerivingTheListedDirectory) {
    tree.dir("Data/Sub");
    tree.file("Data/NAME.CPD");
    // A last part that is no directory is left out of the listed directory. With first set, a
    // plain name is cut from the specification too, so C:\DATA\NAME becomes C:\DATA; a wildcard
    // stays in it either way. The root keeps its backslash in the specification but not in the
    // directory.
    struct Case {
        const char* spec;
        bool first;
        const char* dir;
        const char* spec_after;
    } cases[] = {
        {"C:\\", true, "C:", "C:\\"},
        {"C:\\DATA  ", true, "C:\\DATA", "C:\\DATA"},
        {"C:\\DATA\\NAME", true, "C:\\DATA", "C:\\DATA"},
        {"C:\\DATA\\NAME", false, "C:\\DATA", "C:\\DATA\\NAME"},
        {"C:\\NAME", true, "C:", "C:\\"},
        {"C:\\DATA\\*.*", true, "C:\\DATA", "C:\\DATA\\*.*"},
        {"C:\\DATA\\SUB\\*.CPD", false, "C:\\DATA\\SUB", "C:\\DATA\\SUB\\*.CPD"},
        {"C:\\DATA\\", true, "C:\\DATA", "C:\\DATA"},
        {"", true, "", ""},
    };
    for (const auto& c : cases) {
        files.list_spec = c.spec;
        list_dir_derive(files, c.first);
        EXPECT_EQ(files.list_dir, c.dir) << c.spec;
        EXPECT_EQ(files.list_spec, c.spec_after) << c.spec;
    }
}

TEST_F(DirList, HighlightMovesWrapWithinRowsAndColumns) {
    // Twelve entries: rows 0-4, 5-9 and a short last row 10-11.
    struct Case {
        int16_t from;
        int16_t key;
        int16_t to;
    } cases[] = {
        {-1, KC_TAB, 0},        {-1, KC_DOWN, 0},      {-1, KC_SHIFT_TAB, 11}, {-1, KC_UP, 11},
        {2, KC_TAB, 3},         {4, KC_TAB, 0},        {11, KC_TAB, 10},       {3, KC_SHIFT_TAB, 2},
        {0, KC_SHIFT_TAB, 4},   {10, KC_SHIFT_TAB, 11}, {1, KC_DOWN, 6},       {6, KC_DOWN, 11},
        {7, KC_DOWN, 2},        {11, KC_DOWN, 1},      {6, KC_UP, 1},          {1, KC_UP, 11},
        {2, KC_UP, 7},          {0, KC_UP, 10},
    };
    for (const auto& c : cases) {
        files.list_selection = c.from;
        // The last argument is the index of the last entry, not the number of entries.
        selection_move(files, c.key, 11);
        EXPECT_EQ(files.list_selection, c.to) << "from " << c.from << " key " << c.key;
    }
    files.list_selection = 3;
    // A key that does not move the highlight leaves the selection as it is.
    selection_move(files, KC_ENTER, 11);
    EXPECT_EQ(files.list_selection, 3);
}

TEST_F(DirList, TakingTheSelectionHighlightsItAndFillsTheField) {
    tree.dir("Data");
    tree.file("NAME.CPD");
    tree.file("a-very-long-host-name.CPD");
    list("C:\\", true);
    // Directories and files are sorted together, without regard to case.
    ASSERT_EQ(names(), (V{file_entry("a-very-long-"), dir_entry("Data"), file_entry("NAME")}));
    const uint8_t normal = style_attr(STYLE_NORMAL), inverse = style_attr(STYLE_INVERSE);

    files.file_field = "C:\\OLD ";
    // The first Tab goes from no selection to entry 0, the second to entry 1, the directory.
    // Moving alone changes only the number; selection_take redraws and fills the field.
    selection_move(files, KC_TAB, 2);
    selection_move(files, KC_TAB, 2);
    selection_take(files, table);
    EXPECT_EQ(files.file_field, "C:\\Data ");
    EXPECT_EQ(video.at(7, 16).attr, inverse);
    // The highlight reaches column 28, well past the short name, but not the full 16 columns of
    // the cell.
    EXPECT_EQ(video.at(7, 28).attr, inverse);
    EXPECT_EQ(video.at(7, 29).attr, normal);

    selection_move(files, KC_TAB, 2);
    selection_take(files, table);
    EXPECT_EQ(files.file_field, "C:\\NAME ");
    EXPECT_EQ(video.at(7, 16).attr, normal);  // the entry left is plain again
    EXPECT_EQ(video.at(7, 32).attr, inverse);

    // From entry 2, the last one, Tab wraps to entry 0, the one with the long name.
    selection_move(files, KC_TAB, 2);
    selection_take(files, table);
    EXPECT_EQ(files.file_field, "C:\\a-very-long-host-name ");  // the whole name, not the 12 shown
}

TEST_F(DirList, ASelectionTooLongForTheFieldKeepsTheField) {
    // The full path comes to 3 + 25 + 1 + 25 + 1 + 8 = 63 characters, more than the field takes.
    std::string deep = std::string(25, 'D') + "/" + std::string(25, 'E');
    tree.dir(deep);
    tree.file(deep + "/NAME1234.CPD");
    list("C:\\" + std::string(25, 'D') + "\\" + std::string(25, 'E'), true);
    ASSERT_EQ(count, 1);
    files.file_field = "C:\\KEPT ";
    selection_move(files, KC_TAB, 0);
    selection_take(files, table);
    EXPECT_EQ(files.file_field, "C:\\KEPT ");
    EXPECT_EQ(message(), "Invalid specification");
    EXPECT_EQ(video.at(7, 0).attr, style_attr(STYLE_INVERSE));  // the highlight moved all the same
}

TEST_F(DirList, AnUnreadableDriveGivesAnEmptyPage) {
    // The drive fails when it is searched. The headings are still drawn, and the failure shows
    // only as an empty list, without a message.
    faulty.not_ready_drives = "A";
    list("A:\\DATA");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(text(5), "Listed Directory:");
    EXPECT_EQ(text(6), "A:\\DATA");
    EXPECT_EQ(text(7), "");
    EXPECT_EQ(message(), "");
}

}  // namespace
}  // namespace hx
