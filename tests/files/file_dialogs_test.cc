#include "files/file_dialogs.h"

#include <cstdio>

#include "files_fixture.h"

namespace hx {
namespace {

using V = std::vector<std::string>;

class FileDialogs : public test::FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        tree.dir("Data/Sub");
        tree.dir("Empty");
        tree.file("Data/NAME.CPD", "S0 old\r\nS9 old\r\n");
        out.lines = {"S0 new\r\n", "S1 new\r\n", "S9 new\r\n"};
        files.data_file_path = "C:\\DATA";
    }
    int16_t load() { return load_dialog(files, "CPD", in.reader()); }
    int16_t save() { return save_dialog(files, "CPD", out.writer()); }
    // text() drops trailing blanks, so the blank that ends the entry text shows only in
    // files.file_field.
    std::string field() const { return text(19); }
    std::string label() const { return text(18); }
    std::string prompt1() const { return text(0, 42); }
    std::string prompt2() const { return text(1, 42); }
    // The same place on the screen as message(): an error and a success text replace each other,
    // and an empty message() also means that no status is shown.
    std::string status() const { return text(2, 42); }

    test::RecordingReader in;
    test::ListWriter out;
};

TEST_F(FileDialogs, BothOpenOnTheDirectoryOfTheLastFileUsed) {
    // A path that names a file is split for the listing only: row 6 shows its directory, while the
    // field keeps the whole name.
    files.data_file_path = "C:\\DATA\\NAME";
    keys.check([&] {
            EXPECT_EQ(text(6), "C:\\DATA");
            EXPECT_EQ(label(), "Load File:");
            EXPECT_EQ(field(), "C:\\DATA\\NAME");
            EXPECT_EQ(files.file_field, "C:\\DATA\\NAME ");
            EXPECT_EQ(row(23, 7, 9), "DIRECTORY");
            EXPECT_EQ(row(23, 50, 4), "LOAD");
        })
        .fkey(10);
    EXPECT_EQ(load(), KC_F10);

    // The first dialog ended without a load, so the remembered path is unchanged and the save
    // dialog opens on the same text.
    keys.check([&] {
            EXPECT_EQ(text(6), "C:\\DATA");
            EXPECT_EQ(label(), "Save File:");
            EXPECT_EQ(field(), "C:\\DATA\\NAME");
            EXPECT_EQ(prompt1(), "Enter pathname and filename");
            EXPECT_EQ(prompt2(), "Filename is maximum of 8 characters");
            EXPECT_EQ(row(23, 42, 4), "SAVE");
            EXPECT_EQ(row(23, 50, 4), "    ");
        })
        .fkey(10);
    EXPECT_EQ(save(), KC_F10);
    EXPECT_TRUE(keys.empty());
}

TEST_F(FileDialogs, ANameTypedBehindTheDirectoryIsLoadedAndRemembered) {
    // Typing goes on behind the opening text: "C:\DATA" and "\name" make one path, which is
    // remembered in upper case.
    keys.check([&] { EXPECT_EQ(field(), "C:\\DATA"); })
        .type("\\name")
        .enter()
        .check([&] {
            EXPECT_EQ(message(), "");
            EXPECT_EQ(in.lines, (V{"S0 old\r\n", "S9 old\r\n"}));
        })
        .fkey(10);
    EXPECT_EQ(load(), KC_F10);
    EXPECT_EQ(in.end_calls, 1);
    EXPECT_EQ(files.data_file_path, "C:\\DATA\\NAME");
    EXPECT_TRUE(keys.empty());
}

// A file the dialog found but could not open says why below the error.
TEST_F(FileDialogs, AFileThatDoesNotOpenSaysWhy) {
    faulty.read_denied = true;
    keys.type("\\name")
        .enter()
        .check([&] {
            EXPECT_EQ(message(), "Error opening file");
            EXPECT_EQ(text(3, 42), "not readable (permission denied)");
        })
        .type("X")
        .check([&] { EXPECT_EQ(text(3, 42), ""); })  // gone with the next key, as the error
        .fkey(10);
    EXPECT_EQ(load(), KC_F10);
    EXPECT_EQ(in.end_calls, 0);
    EXPECT_TRUE(keys.empty());
}

TEST_F(FileDialogs, BadNamesAreRefusedAndF3BringsBackTheLastGoodText) {
    faulty.not_ready_drives = "A";
    files.data_file_path = "C:\\DATA\\NAME";
    // Typed behind the opening text, this gives C:\DATA\NAME.X. Later names are typed after F4,
    // which empties the field, so they are checked on their own.
    keys.type(".X")
        .enter()
        .check([&] {
            EXPECT_EQ(message(), "Invalid specification");
            EXPECT_EQ(field(), "C:\\DATA\\NAME.X");  // the text stays for mending
        })
        .fkey(3)
        .check([&] { EXPECT_EQ(field(), "C:\\DATA\\NAME"); })  // the opening text
        .fkey(4)
        .type("C:\\DATA\\NONE")
        .enter()
        .check([&] { EXPECT_EQ(message(), "Invalid specification"); })
        .fkey(4)
        .type("DATA\\NAME")
        .enter()
        .check([&] { EXPECT_EQ(message(), "Invalid specification"); })
        .fkey(4)
        .type("A:\\NAME")
        .enter()
        .check([&] { EXPECT_EQ(message(), "Cannot access specified Drive"); })
        .fkey(5)
        .check([&] { EXPECT_EQ(message(), "Invalid key"); })
        .fkey(3)
        .check([&] { EXPECT_EQ(field(), "C:\\DATA\\NAME"); })
        .fkey(10);
    int bells = video.bells;
    EXPECT_EQ(load(), KC_F10);
    // Five refusals: NAME.X, NONE, DATA\NAME, the drive that is not ready, and the F5 key.
    EXPECT_GE(video.bells - bells, 5);
    EXPECT_TRUE(in.lines.empty());
    EXPECT_EQ(files.data_file_path, "C:\\DATA\\NAME");
    EXPECT_TRUE(keys.empty());
}

TEST_F(FileDialogs, AFileTheReaderRefusesIsStillRememberedForF3) {
    tree.file("Data/BAD.CPD", "junk\r\n");
    // Index 0 refuses the very first line. The name itself passed the check, and that is enough
    // for F3 to bring it back, while files.data_file_path changes only after a load that succeeds.
    in.refuse_at = 0;
    keys.type("\\BAD")
        .enter()
        .check([&] { EXPECT_EQ(message(), ""); })  // the reader shows its own message
        .fkey(4)
        .fkey(3)
        .check([&] { EXPECT_EQ(field(), "C:\\DATA\\BAD"); })
        .fkey(10);
    EXPECT_EQ(load(), KC_F10);
    EXPECT_EQ(files.data_file_path, "C:\\DATA");  // not a successful load
}

TEST_F(FileDialogs, DirectoryEntryListsAPatternAndLoadCutsItBackToTheDirectory) {
    tree.file("Data/Sub/INNER.CPD");
    // F2 switches to directory entry and F7 back to loading. F6 is the way back in the save
    // dialog, so here it is an invalid key.
    keys.fkey(2)
        .check([&] { EXPECT_EQ(label(), "Directory:"); })
        .fkey(4)
        .type("C:\\DATA\\SUB\\*.*")
        .enter()
        .check([&] {
            EXPECT_EQ(text(6), "C:\\DATA\\SUB\\*.*");  // the pattern as typed
            // The listing shows the data file without its tag, as the entry field expects it.
            EXPECT_EQ(text(7), " -  INNER");
            EXPECT_EQ(label(), "Directory:");
        })
        .fkey(6)
        .check([&] { EXPECT_EQ(message(), "Invalid key"); })
        .fkey(7)
        .check([&] {
            EXPECT_EQ(label(), "Load File:");
            // A pattern cannot be loaded, so "C:\DATA\SUB\*.*" keeps only the part up to its last
            // backslash, ready for a name to be added.
            EXPECT_EQ(files.file_field, "C:\\DATA\\SUB\\ ");
        })
        .fkey(4)
        .fkey(3)  // the pattern was the last accepted text: cut back again
        .check([&] { EXPECT_EQ(files.file_field, "C:\\DATA\\SUB\\ "); })
        .tab()
        .check([&] { EXPECT_EQ(field(), "C:\\DATA\\SUB\\INNER"); })
        .enter()
        .fkey(2)
        .fkey(4)
        .type("C:\\NODIR\\*.*")
        .enter()
        .check([&] { EXPECT_EQ(message(), "Invalid specification"); })
        .fkey(10);
    EXPECT_EQ(load(), KC_F10);
    // The refused directory entry came after the load and leaves the remembered file alone.
    EXPECT_EQ(files.data_file_path, "C:\\DATA\\SUB\\INNER");
    EXPECT_TRUE(keys.empty());
}

TEST_F(FileDialogs, TabMovesTheHighlightOnlyWhenThereAreEntries) {
    // Nothing is listed here, so neither Tab nor the Down key has an entry to put into the field,
    // and the opening text stays.
    files.data_file_path = "C:\\EMPTY";
    keys.tab()
        .key(0)
        .key(scan::DOWN)
        .check([&] {
            EXPECT_EQ(files.file_field, "C:\\EMPTY ");
            EXPECT_EQ(text(7), "");
        })
        .fkey(10);
    EXPECT_EQ(load(), KC_F10);

    files.data_file_path = "C:\\DATA";
    keys.tab()
        .check([&] {
            // The first Tab picks the first entry and puts its name behind the directory; the
            // second Tab replaces that name with Sub and does not add to it.
            EXPECT_EQ(field(), "C:\\DATA\\NAME");
            EXPECT_EQ(video.at(7, 0).attr, style_attr(STYLE_INVERSE));
        })
        .tab()
        .check([&] { EXPECT_EQ(field(), "C:\\DATA\\Sub"); })
        .fkey(10);
    EXPECT_EQ(load(), KC_F10);
    EXPECT_TRUE(keys.empty());
}

TEST_F(FileDialogs, SavingANewFileAndOverwritingOnlyWhenAskedTo) {
    // Three saves of one name: the first creates the file, the second is declined at the question,
    // the third is confirmed. Both answers are typed in lower case, which has to count too.
    keys.check([&] { EXPECT_EQ(prompt1(), "Enter pathname and filename"); })
        .type("\\NEW")
        .enter()
        .check([&] {
            EXPECT_EQ(status(), "File successfully saved");
            EXPECT_EQ(files.data_file_path, "C:\\DATA\\NEW");
        })
        .enter()  // the same name again: it exists now
        .check([&] {
            EXPECT_EQ(prompt1(), "Overwrite existing file? (Y/N)");
            EXPECT_EQ(prompt2(), "");
        })
        .type("n")
        .check([&] {
            EXPECT_EQ(prompt1(), "Enter pathname and filename");
            EXPECT_EQ(prompt2(), "Filename is maximum of 8 characters");
            // The success text of the first save must be gone by now, or the declined save would
            // look as if it had been done.
            EXPECT_EQ(status(), "");
        })
        .enter()
        .type("y")
        .check([&] { EXPECT_EQ(status(), "File successfully saved"); })
        .fkey(10);
    EXPECT_EQ(save(), KC_F10);
    // Saved twice, each file complete from the writer's first line.
    EXPECT_EQ(out.restarts, 2);
    EXPECT_EQ(tree.read("Data/NEW.CPD"), "S0 new\r\nS1 new\r\nS9 new\r\n");
    EXPECT_TRUE(keys.empty());
}

TEST_F(FileDialogs, DecliningTheOverwriteWritesNothing) {
    files.data_file_path = "C:\\DATA\\NAME";
    keys.enter().type("N").fkey(10);
    EXPECT_EQ(save(), KC_F10);
    // No restart means that the writer was not even asked for its first line.
    EXPECT_EQ(out.restarts, 0);
    EXPECT_EQ(tree.read("Data/NAME.CPD"), "S0 old\r\nS9 old\r\n");
}

TEST_F(FileDialogs, SaveErrorsAreShownAndTheOldFileKept) {
    files.data_file_path = "C:\\DATA\\NAME";
    // The three new lines take 24 bytes, so the disk is full during the second one, after the
    // overwrite was already confirmed. The old file has to survive that.
    faulty.disk_space = 10;
    keys.enter()
        .type("Y")
        .check([&] { EXPECT_EQ(message(), "Insufficient disk space"); })
        .fkey(2)
        .fkey(7)
        .check([&] { EXPECT_EQ(message(), "Invalid key"); })
        .fkey(6)
        .check([&] { EXPECT_EQ(label(), "Save File:"); })
        .fkey(10);
    EXPECT_EQ(save(), KC_F10);
    EXPECT_EQ(tree.read("Data/NAME.CPD"), "S0 old\r\nS9 old\r\n");
    EXPECT_EQ(files.data_file_path, "C:\\DATA\\NAME");
    EXPECT_TRUE(keys.empty());
}

TEST_F(FileDialogs, EscConfirmedAnywhereEndsTheDialog) {
    // Enough files to overflow one screen of the listing, which then stops to ask whether to go
    // on.
    for (int i = 1; i <= 60; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Empty/F%03d.CPD", i);
        tree.file(name);
    }
    files.data_file_path = "C:\\EMPTY";
    // The Y answers the question that Esc raised, not the one about more files, so the dialog ends
    // instead of listing on.
    keys.check([&] { EXPECT_EQ(prompt1(), " More files Y/N"); })
        .esc()
        .check([&] { EXPECT_EQ(prompt1(), " Return to main menu"); })
        .type("Y");
    EXPECT_EQ(load(), KC_ESC);

    files.data_file_path = "C:\\DATA\\NAME";
    // Enter on an existing name opens the overwrite question, and Esc is pressed there; the Y
    // after it must not be taken as leave to overwrite.
    keys.enter().esc().type("Y");
    EXPECT_EQ(save(), KC_ESC);
    EXPECT_EQ(out.restarts, 0);

    // Answering N returns to the load dialog as it was. The second Esc is pressed in directory
    // entry and ends the whole dialog, not just that mode.
    keys.esc().type("N").check([&] { EXPECT_EQ(label(), "Load File:"); }).fkey(2).esc().type("Y");
    EXPECT_EQ(load(), KC_ESC);
    EXPECT_TRUE(keys.empty());
}

}  // namespace
}  // namespace hx
