#include "codeplug/codeplug_menu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/hash.h"
#include "screen_scenario.h"

namespace hx {
namespace {

class CodeplugMenuTest : public ScreenScenario {
protected:
    void SetUp() override {
        ScreenScenario::SetUp();
        help_topic = 2;
        working = counting_image();
        work.codeplug.filled.set();  // as after a read or load; the never-filled image has its own test
    }

    // Runs the menu on the script; the script must end exactly where the menu does.
    void run() {
        EXPECT_NO_THROW(codeplug_menu(session(), settings, work.codeplug, work.files, work.srec));
        EXPECT_TRUE(keys.empty()) << "the menu ended before its script";
    }

    void write_file(const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
    }
    std::string read_file(const std::string& name) const {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The S-record file the program would save for image.
    static std::string srec_file(const CodeplugImage& image) {
        SrecState file;
        file.file_image = image;
        std::string text;
        char line[SREC_WRITE_BUFFER];
        file.srec_restart = true;
        while (srec_write_line(file, line) == 0) text += line;
        return text;
    }
    // A saved file read back through the reader, checksums unchecked.
    CodeplugImage parse(const std::string& text) {
        SrecState file;
        srec_load_begin(file, false);
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) EXPECT_EQ(srec_read_line(file, line.c_str(), 0), 1);
        return file.file_image;
    }

    CodeplugImage& working = work.codeplug.image;
};

// What a load came to, in the screen's words and places; an owner that is
// not the interactive program sees nothing drawn.
TEST_F(CodeplugMenuTest, LoadOutcomesAreShownOnlyForTheInteractiveOwner) {
    const struct {
        SrecOutcome outcome;
        LinkStatus verify;
        const char* shown;
    } cases[] = {
        {SrecOutcome::NONE, LINK_OK, ""},
        {SrecOutcome::LOADED, LINK_OK, "File successfully read"},
        {SrecOutcome::INVALID_RECORD, LINK_OK, "File contents invalid"},
        {SrecOutcome::NO_DATA, LINK_OK, "File holds no codeplug data"},
        {SrecOutcome::CHECKSUMS_WRONG, CHECKSUM_ERROR_BASE + 5, "Invalid Checksum - Error  5"},
    };
    for (const auto& c : cases) {
        for (bool interactive : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.shown << " interactive " << interactive);
            area_clear(AREA_ERROR);
            SrecState file;
            file.srec_outcome = c.outcome;
            file.srec_verify = c.verify;
            file.interactive = interactive;
            srec_outcome_show(file);
            EXPECT_EQ(message_line(), interactive ? c.shown : "");
        }
    }
}

TEST_F(CodeplugMenuTest, ShowsTitleItemsAndLeavesWithF10) {
    keys.check([&] {
        EXPECT_EQ(title(), "Utility Codeplug Functions Menu");
        EXPECT_NE(video.text().find("Part Program Radio with Codeplug Data."), std::string::npos);
    }).fkey(10);
    run();
}

TEST_F(CodeplugMenuTest, ReadFromRadioReplacesTheWorkingImage) {
    keys.fkey(2)
        .check([&] {
            EXPECT_EQ(message_line(), "Radio successfully read");
            EXPECT_EQ(row_text(2, 0, 40), "Radio Pass : 2a");
            EXPECT_EQ(status2_line(), "");  // the progress line is gone
            EXPECT_EQ(working, radio_codeplug());
            Commands expected = {"read@1200",  "begin@1200", "rate0@1200", "read@9600 x35",
                                 "rate3@9600", "reset@1200"};
            EXPECT_EQ(commands(), expected);
        })
        .fkey(10);
    run();
}

TEST_F(CodeplugMenuTest, ReadThatFailsKeepsTheWorkingImage) {
    const struct {
        const char* name;
        std::vector<FaultRule> faults;
        const char* message;
        Commands commands;
    } cases[] = {
        // The pass read goes unanswered: nothing else is sent.
        {"radio silent", {{RadioFault::NO_REPLY, 1, 0}}, "Radio Communications Failed - Error  2",
         {"read@1200 x5"}},
        // Requests: pass 1, begin 2, rate 3, reads 4-38; block 20 is request 23.
        {"block 20 refused", {{RadioFault::REFUSE, 23, 5}}, "Radio Communications Failed - Error  8",
         {"read@1200", "begin@1200", "rate0@1200", "read@9600 x24", "rate3@9600", "reset@1200"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        radio().set_faults(c.faults);
        const CodeplugImage before = working;
        keys.fkey(2).check([&] { EXPECT_EQ(message_line(), c.message); }).fkey(10);
        run();
        EXPECT_EQ(working, before);
        EXPECT_EQ(commands(), c.commands);
    }
}

TEST_F(CodeplugMenuTest, ProgramAsksForConfirmationAndWritesWholeOrPart) {
    const struct {
        int key;
        const char* answer;
        int first_written;  // -1: nothing written
    } cases[] = {{4, "Y", 0}, {4, "y", 0}, {4, "N", -1}, {6, "Y", PART_PROGRAM_OFFSET},
                 {6, "N", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "F" << c.key << " " << c.answer);
        restart();
        const CodeplugImage factory = radio_codeplug();
        CodeplugImage fixed = working;
        codeplug_fix_checksums(fixed);
        keys.fkey(c.key)
            .check([&] {
                EXPECT_EQ(row_text(0, 42).find("Radio to be Programmed"), 0u);
                EXPECT_EQ(row_text(1, 42).find("Please Confirm (Y/N) :"), 0u);
            })
            .type(c.answer)
            .check([&] {
                EXPECT_EQ(row_text(0, 42), "");  // the question is cleared
                EXPECT_EQ(message_line(), c.first_written < 0 ? "" : "Radio successfully programmed");
            })
            .fkey(10);
        run();
        const CodeplugImage now = radio_codeplug();
        for (int i = 0; i < CODEPLUG_SIZE; ++i) {
            const bool written = c.first_written >= 0 && i >= c.first_written;
            ASSERT_EQ(now[i], written ? fixed[i] : factory[i]) << "cell " << i;
        }
        if (c.first_written < 0) {  // declined: only the pass was read
            EXPECT_EQ(commands(), (Commands{"read@1200"}));
        }
    }
}

TEST_F(CodeplugMenuTest, VerifyAndBackupFromTheConfiguration) {
    // Requests after the pass (1): begin 2, rate 3, writes 4-38 (with a backup
    // first, its read takes 2-40 and the programming 41-).
    const struct {
        const char* name;
        bool verify;
        bool backup;
        std::vector<FaultRule> faults;
        const char* message;
        const char* second_line;
    } cases[] = {
        {"verified", true, false, {}, "Radio successfully programmed", "and verified"},
        {"verify finds block 2 wrong", true, false, {{RadioFault::CORRUPT_WRITE, 5, 1}},
         "Verify failed at B60F", "Partly programmed - program it again"},
        {"without verify the fault goes unseen", false, false, {{RadioFault::CORRUPT_WRITE, 5, 1}},
         "Radio successfully programmed", ""},
        {"write block 5 refused", false, false, {{RadioFault::REFUSE, 8, 5}},
         "Radio Communications Failed - Error  8", "Partly programmed - program it again"},
        {"backed up and verified", true, true, {}, "Radio successfully programmed",
         "and verified - backup BK000001.CPD"},
        {"backup read refused", false, true, {{RadioFault::REFUSE, 2, 5}},
         "Radio Communications Failed - Error  8", "Backup failed - not programmed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        std::filesystem::remove_all(dir + "/BK");
        std::filesystem::create_directory(dir + "/BK");
        settings.verify = c.verify;
        settings.backup_path = c.backup ? "C:\\BK" : "";
        const CodeplugImage factory = radio_codeplug();
        radio().set_faults(c.faults);
        keys.fkey(4)
            .type("Y")
            .check([&] {
                EXPECT_EQ(message_line(), c.message);
                EXPECT_EQ(status2_line(), c.second_line);
            })
            .fkey(10);
        run();
        if (c.backup) {
            const bool saved = std::string(c.second_line).find("BK000001") != std::string::npos;
            EXPECT_EQ(std::filesystem::exists(dir + "/BK/BK000001.CPD"), saved);
            if (saved) {
                EXPECT_EQ(parse(read_file("BK/BK000001.CPD")), factory);
            } else {
                EXPECT_EQ(radio_codeplug(), factory);  // nothing programmed
            }
        }
    }
}

TEST_F(CodeplugMenuTest, ProgressLineCountsTheBlocksOnTheBus) {
    std::vector<std::string> seen;
    radio().on_memory_written([&](uint16_t, int) { seen.push_back(status2_line()); });
    keys.fkey(6).type("Y").check([&] { EXPECT_EQ(status2_line(), ""); }).fkey(10);
    run();
    ASSERT_EQ(seen.size(), 30u);
    EXPECT_EQ(seen.front(), "Block 1 of 30");
    EXPECT_EQ(seen.back(), "Block 30 of 30");
}

TEST_F(CodeplugMenuTest, LoadTakesOnlyAGoodCompleteFile) {
    CodeplugImage good = counting_image();
    good[5] ^= 0x33;
    codeplug_fix_checksums(good);
    CodeplugImage wrong_region3 = good;
    wrong_region3[0x1FF] ^= 0x01;
    std::string bad_record = srec_file(good);
    bad_record[bad_record.find("S113B610") + 12] ^= 0x01;  // a data digit: the record's checksum fails

    const struct {
        const char* name;
        std::string text;
        const char* message;
        bool taken;
    } cases[] = {
        {"good", srec_file(good), "File successfully read", true},
        {"bad codeplug checksum", srec_file(wrong_region3), "Invalid Checksum - Error  4", false},
        {"bad record", bad_record, "File contents invalid", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        write_file("CP.CPD", c.text);
        const CodeplugImage before = working;
        keys.fkey(3)
            .check([&] { EXPECT_EQ(title(), "Load Codeplug Data From Disk"); })
            .type("CP")
            .enter()
            .check([&] {
                EXPECT_EQ(message_line(), c.message);
                EXPECT_EQ(help_topic, HELP_TOPIC_LOAD);
            })
            .fkey(10)  // out of the dialog: the menu is shown again
            .check([&] { EXPECT_EQ(title(), "Utility Codeplug Functions Menu"); })
            .fkey(10);
        run();
        EXPECT_EQ(working, c.taken ? good : before);
    }
}

// The dialog stays open after a load, so several files may be loaded in one
// visit: each stands alone, and one reported as read is not undone by a later
// load that fails.
TEST_F(CodeplugMenuTest, EachFileLoadedInOneDialogStandsAlone) {
    CodeplugImage good = counting_image();
    codeplug_fix_checksums(good);
    CodeplugImage wrong_region3 = good;
    wrong_region3[0x1FF] ^= 0x01;
    const std::string part_record = "S106B6200102031D\r\n";  // cells 0x20-0x22 only
    CodeplugImage part_only{};
    part_only[0x20] = 1;
    part_only[0x21] = 2;
    part_only[0x22] = 3;
    std::string bad_record = srec_file(good);
    bad_record[bad_record.find("S113B700") + 12] ^= 0x01;

    const struct {
        const char* name;
        int16_t checksums;
        std::string second;
        const char* second_message;
        CodeplugImage taken;
    } cases[] = {
        {"then bad checksums", 1, srec_file(wrong_region3), "Invalid Checksum - Error  4", good},
        {"then a bad record", 1, bad_record, "File contents invalid", good},
        {"then a partial file", 0, part_record, "File successfully read", part_only},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        settings.checksums = c.checksums;
        working.fill(0x5A);  // unlike every file here
        write_file("FIRST.CPD", srec_file(good));
        write_file("SECOND.CPD", c.second);
        keys.fkey(3)
            .type("FIRST")
            .enter()
            .check([&] { EXPECT_EQ(message_line(), "File successfully read"); })
            .fkey(4)  // clear the field
            .type("C:\\SECOND")
            .enter()
            .check([&] { EXPECT_EQ(message_line(), c.second_message); })
            .fkey(10)
            .fkey(10);
        run();
        EXPECT_EQ(working, c.taken);
    }
}

// A file that gives no codeplug cell a byte never replaces the working image,
// with checking on or off; one that covers part of the codeplug still loads.
TEST_F(CodeplugMenuTest, LoadRefusesAFileWithoutCodeplugData) {
    CodeplugImage inside{};
    inside[0x1FF] = 0x42;
    const std::string header_end = "S00600004844521B\r\nS9030000FC\r\n";
    // A comment line of 192 characters whose characters from 150 on are a
    // good data record.
    std::string comment = "; fleet 1";
    comment.resize(LINE_READ_SIZE, ' ');  // from here on a good record, past the line limit
    const std::string record_past_the_limit = comment + srec_file(counting_image()).substr(18, 44);
    const struct {
        const char* name;
        std::string text;
        const char* message;
        bool taken;
    } cases[] = {
        {"empty", "", "File holds no codeplug data", false},
        {"text", "Fleet 1 radios\r\nSee the notes.\r\n", "File holds no codeplug data", false},
        {"header and end only", header_end, "File holds no codeplug data", false},
        {"records only outside", "S107B5FC010203043D\r\nS105B80001023F\r\n" + header_end,
         "File holds no codeplug data", false},
        {"record past the line limit", record_past_the_limit, "File holds no codeplug data",
         false},
        {"one record inside", "S104B7FF4203\r\n", "File successfully read", true},
    };
    for (const auto& c : cases) {
        for (int16_t checksums : {1, 0}) {
            SCOPED_TRACE(testing::Message() << c.name << " checksums " << checksums);
            restart();
            settings.checksums = checksums;
            if (c.taken && checksums) continue;  // its checksums are wrong: another test's case
            write_file("CP.CPD", c.text);
            const CodeplugImage before = working;
            keys.fkey(3)
                .type("CP")
                .enter()
                .check([&] { EXPECT_EQ(message_line(), c.message); })
                .fkey(10)
                .fkey(10);
            run();
            EXPECT_EQ(working, c.taken ? inside : before);
        }
    }
}

// Until the working image has been read, loaded or edited, programming sends
// nothing: its zeros would overwrite the radio's codeplug. Saving it harms
// nothing and stays allowed.
TEST_F(CodeplugMenuTest, NeverFilledImageIsNotProgrammed) {
    work.reset();
    const CodeplugImage factory = radio_codeplug();
    write_file("EMPTY.CPD", "");
    keys.fkey(4)
        .check([&] { EXPECT_EQ(message_line(), "Codeplug data uninitialised"); })
        .fkey(6)
        .check([&] {
            EXPECT_EQ(message_line(), "Codeplug data uninitialised");
            EXPECT_EQ(row_text(1, 42), "");  // no confirmation was asked
        })
        .fkey(3)  // a refused file does not fill it either
        .type("EMPTY")
        .enter()
        .fkey(10)
        .fkey(4)
        .check([&] { EXPECT_EQ(message_line(), "Codeplug data uninitialised"); })
        .fkey(5)
        .fkey(4)
        .type("C:\\ZEROS")
        .enter()
        .check([&] { EXPECT_EQ(message_line(), "File successfully saved"); })
        .fkey(10)
        .fkey(10);
    run();
    EXPECT_EQ(commands(), Commands{});
    EXPECT_EQ(radio_codeplug(), factory);
    EXPECT_TRUE(work.codeplug.filled.none());
    EXPECT_EQ(read_file("ZEROS.CPD").size(), static_cast<size_t>(SREC_FILE_BYTES));

    // Once read from the radio, it is programmed as ever.
    restart();
    work.reset();
    keys.fkey(2)
        .fkey(4)
        .type("Y")
        .check([&] { EXPECT_EQ(message_line(), "Radio successfully programmed"); })
        .fkey(10);
    run();
    EXPECT_TRUE(work.codeplug.filled.all());

    // A read whose checksums are wrong has still brought the radio's bytes
    // into the working image: that is filled too.
    restart();
    work.reset();
    CodeplugImage wrong = counting_image();
    wrong[0x1FF] ^= 0x01;
    radio_codeplug_set(wrong);
    keys.fkey(2)
        .check([&] { EXPECT_EQ(message_line(), "Invalid Checksum - Error  4"); })
        .fkey(4)
        .type("Y")
        .check([&] { EXPECT_EQ(message_line(), "Radio successfully programmed"); })
        .fkey(10);
    run();
    EXPECT_TRUE(work.codeplug.filled.all());
    EXPECT_EQ(working,
              counting_image());  // read as it was, then programmed with its checksum mended
}

// A loaded file fills only the cells its records give: F4 programs only a
// file that gave all 512, F6 one that gave every cell it writes, so a file
// made for the part program serves F6. A refusal names what is missing and
// asks no confirmation.
TEST_F(CodeplugMenuTest, PartialFileProgramsOnlyWhatItFills) {
    CodeplugImage image = counting_image();
    for (int cell = 0; cell < 0x40; ++cell) image[cell] = 0;  // zeros sum right in regions 1 and 2
    codeplug_fix_checksums(image);
    for (const PartialFile& c : partial_files()) {
        for (const int key : {4, 6}) {
            SCOPED_TRACE(testing::Message() << c.name << ", F" << key);
            restart();
            work.codeplug.reset();
            // Checked, a file lacking a record of region 3 is refused as it
            // loads; unchecked it loads, and programming must refuse it.
            settings.checksums = 0;
            const std::string gaps = key == 4 ? c.gaps : c.part_gaps;
            const CodeplugImage factory = radio_codeplug();
            write_file("CP.CPD", srec_records(image, c.records));
            keys.fkey(3).type("CP").enter().fkey(10).fkey(key);
            if (gaps.empty()) {
                keys.type("Y").check(
                    [&] { EXPECT_EQ(message_line(), "Radio successfully programmed"); });
            } else {
                keys.check([&] {
                    EXPECT_EQ(message_line(), "Codeplug data incomplete");
                    EXPECT_EQ(status2_line(), "Not filled: " + gaps);
                    EXPECT_EQ(row_text(1, 42), "");  // no confirmation was asked
                });
            }
            keys.fkey(10);
            run();
            const int first = key == 4 ? 0 : PART_PROGRAM_OFFSET;
            const CodeplugImage now = radio_codeplug();
            for (int i = 0; i < CODEPLUG_SIZE; ++i) {
                const bool written = gaps.empty() && i >= first;
                ASSERT_EQ(now[i], written ? image[i] : factory[i]) << "cell " << i;
            }
            if (!gaps.empty()) {
                EXPECT_EQ(commands(), Commands{});
            }
        }
    }
}

// Keys typed while the radio is read or programmed were typed blind: they are
// dropped, so the outcome stays on screen, and only keys typed afterwards act.
TEST_F(CodeplugMenuTest, KeysTypedDuringATransferAreDropped) {
    const struct {
        const char* name;
        int key;
        const char* answer;  // the confirmation, "" for a read
        std::vector<FaultRule> faults;
        const char* outcome;
    } cases[] = {
        {"read", 2, "", {}, "Radio successfully read"},
        {"program", 4, "Y", {}, "Radio successfully programmed"},
        {"part program", 6, "Y", {}, "Radio successfully programmed"},
        // Requests: pass 1, begin 2, rate 3, reads 4-38.
        {"read that fails", 2, "", {{RadioFault::REFUSE, 23, 5}}, "Radio Communications Failed - Error  8"},
        {"pass read that fails", 4, "", {{RadioFault::NO_REPLY, 1, 0}},
         "Radio Communications Failed - Error  2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        radio().set_faults(c.faults);
        const int discarded_before = keys.discarded();
        keys.fkey(c.key).type(c.answer);
        keys.during_transfer().type("q").esc().fkey(7).after_transfer();
        keys.check([&] {
                EXPECT_EQ(message_line(), c.outcome);
                EXPECT_EQ(keys.discarded() - discarded_before, 4);  // q, Esc and F7's two bytes
            })
            .fkey(10);
        run();
    }
}

// The confirmation is answered only by a key typed once it is asked: a Y
// typed while the pass was read does not program the radio.
TEST_F(CodeplugMenuTest, KeysTypedBeforeTheConfirmationDoNotAnswerIt) {
    const CodeplugImage factory = radio_codeplug();
    keys.fkey(4)
        .during_transfer()
        .type("Y")
        .after_transfer()
        .check([&] { EXPECT_EQ(row_text(1, 42).find("Please Confirm (Y/N) :"), 0u); })
        .type("N")
        .check([&] { EXPECT_EQ(message_line(), ""); })
        .fkey(10);
    run();
    EXPECT_EQ(keys.discarded(), 1);
    EXPECT_EQ(radio_codeplug(), factory);
    EXPECT_EQ(commands(), (Commands{"read@1200"}));
}

TEST_F(CodeplugMenuTest, SaveWritesTheWorkingImageWithChecksumsFixedWhenSet) {
    CodeplugImage wrong = counting_image();
    wrong[0x011] ^= 0x0F;
    CodeplugImage fixed = wrong;
    codeplug_fix_checksums(fixed);
    const struct {
        int16_t checksums;
        CodeplugImage saved;
    } cases[] = {{1, fixed}, {0, wrong}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.checksums);
        restart();
        settings.checksums = c.checksums;
        working = wrong;
        keys.fkey(5)
            .check([&] { EXPECT_EQ(title(), "Save Codeplug Data to Disk"); })
            .type("OUT")
            .enter()
            .check([&] { EXPECT_EQ(message_line(), "File successfully saved"); })
            .fkey(10)
            .fkey(10);
        run();
        std::string text = read_file("OUT.CPD");
        EXPECT_EQ(text.size(), static_cast<size_t>(SREC_FILE_BYTES));
        EXPECT_EQ(parse(text), c.saved);
        EXPECT_EQ(working, wrong);  // saving never changes the working image
    }
}

TEST_F(CodeplugMenuTest, UnusedKeysAreInvalid) {
    for (int key : {7, 8, 9}) {
        keys.fkey(key).check([&] { EXPECT_EQ(message_line(), "Invalid key"); });
    }
    keys.fkey(10);
    run();
    EXPECT_EQ(commands(), Commands{});
}

TEST_F(CodeplugMenuTest, EscInADialogEndsTheMenu) {
    for (int key : {3, 5}) {
        SCOPED_TRACE(key);
        restart();
        keys.fkey(key).esc().type("Y");  // " Return to main menu" confirmed: no F10 needed
        run();
    }
}

// The value of one key of a shop log line, as the JSON has it ("null",
// "true", "7", a string with its quotes).
std::string logged(const std::string& line, const std::string& key) {
    const std::regex value("\"" + key + R"re(":("(?:[^"\\]|\\.)*"|[^,}]*))re");
    std::smatch m;
    return std::regex_search(line, m, value) ? m[1].str() : "(no " + key + ")";
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string sha256_of(const CodeplugImage& image) {
    uint8_t bytes[CODEPLUG_SIZE];
    for (int i = 0; i < CODEPLUG_SIZE; ++i) bytes[i] = static_cast<uint8_t>(image[i]);
    return quoted(sha256_hex(bytes, sizeof bytes));
}

// Every read and programming from the menu is one line in the shop log, with
// the status the same outcome has in an unattended run, the pass the action
// read first and the hash of what a backup read from the radio.
TEST_F(CodeplugMenuTest, ReadsAndProgrammingsAreLogged) {
    CodeplugImage file_image = counting_image();
    file_image[0x30] ^= 0x5A;
    codeplug_fix_checksums(file_image);
    using Script = std::function<void(ScriptedKeyboard&)>;
    const Script read = [](ScriptedKeyboard& k) { k.fkey(2); };
    const Script program = [](ScriptedKeyboard& k) { k.fkey(4).type("Y"); };
    const Script part_program = [](ScriptedKeyboard& k) { k.fkey(6).type("Y"); };
    const Script load_program = [](ScriptedKeyboard& k) {
        k.fkey(3).type("CP").enter().fkey(10).fkey(4).type("Y");
    };
    const Script save_part_program = [](ScriptedKeyboard& k) {
        k.fkey(5).type("OUT").enter().fkey(10).fkey(6).type("Y");
    };
    // Requests: pass 1, begin 2, rate 3, reads or writes from 4 on; with a
    // backup first, its read takes 2-40 and the programming 41-: block 2 is 44.
    const std::vector<FaultRule> none, silent = {{RadioFault::NO_REPLY, 1, 0}};
    const std::vector<FaultRule> read_refused = {{RadioFault::REFUSE, 23, 5}};
    const std::vector<FaultRule> block2_corrupt = {{RadioFault::CORRUPT_WRITE, 44, 1}};
    const std::vector<FaultRule> backup_refused = {{RadioFault::REFUSE, 2, 5}};
    const struct {
        const char* name;
        const Script& script;
        const std::vector<FaultRule>& faults;
        bool verify_and_backup;
        const char* logged;  // from "operation" to "outcome"; # is the working copy's hash
        const char* learnt;  // the pass and before_sha256; @ is the hash of what the radio held
    } cases[] = {
        {"read", read, none, false,
         R"("operation":"read","file":null,"sha256":#,"backup":null,"verified":null,"status":0,)"
         R"("outcome":"Radio successfully read")", R"("2a",null)"},
        {"read refused", read, read_refused, false,
         R"("operation":"read","file":null,"sha256":null,"backup":null,"verified":null,)"
         R"("status":7,"outcome":"Radio Communications Failed - Error  8")", R"("2a",null)"},
        {"a copy from no file", program, none, false,
         R"("operation":"program","file":null,"sha256":#,"backup":null,"verified":null,)"
         R"("status":0,"outcome":"Radio successfully programmed")", R"("2a",null)"},
        {"the file loaded", load_program, none, true,
         R"("operation":"program","file":"C:\\CP.CPD","sha256":#,)"
         R"("backup":"C:\\BK\\BK000001.CPD","verified":true,"status":0,)"
         R"("outcome":"Radio successfully programmed")", R"("2a","@")"},
        {"the file saved", save_part_program, none, false,
         R"("operation":"part-program","file":"C:\\OUT.CPD","sha256":#,"backup":null,)"
         R"("verified":null,"status":0,"outcome":"Radio successfully programmed")", R"("2a",null)"},
        {"verify failed", program, block2_corrupt, true,
         R"("operation":"program","file":null,"sha256":#,)"
         R"("backup":"C:\\BK\\BK000001.CPD","verified":false,"status":6,)"
         R"("outcome":"Verify failed at B60F")", R"("2a","@")"},
        {"pass unanswered", part_program, silent, false,
         R"("operation":"part-program","file":null,"sha256":null,"backup":null,)"
         R"("verified":null,"status":5,"outcome":"Radio Communications Failed - Error  2")",
         "null,null"},
        {"backup refused", program, backup_refused, true,
         R"("operation":"program","file":null,"sha256":null,"backup":null,"verified":null,)"
         R"("status":7,"outcome":"Radio Communications Failed - Error  8")", R"("2a",null)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        std::filesystem::remove_all(dir + "/BK");
        std::filesystem::create_directory(dir + "/BK");
        write_file("CP.CPD", srec_file(file_image));
        settings.log_file = dir + "/shop.log";
        settings.verify = c.verify_and_backup;
        settings.backup_path = c.verify_and_backup ? "C:\\BK" : "";
        radio().set_faults(c.faults);
        const std::string held =
            quoted(sha256_hex(radio().memory() + CODEPLUG_BASE, CODEPLUG_SIZE));
        c.script(keys);
        keys.fkey(10);
        run();

        std::string expected = c.logged;
        const std::size_t hash = expected.find('#');
        if (hash != std::string::npos) expected.replace(hash, 1, sha256_of(working));
        std::ifstream in(settings.log_file);
        std::string line, more;
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_FALSE(std::getline(in, more)) << "a second line: " << more;
        EXPECT_NE(line.find("\"device\":\"" + session().port.device + "\","),
                  std::string::npos);
        EXPECT_NE(line.find("," + expected + ",\"seconds\":"), std::string::npos) << line;
        std::string learnt = c.learnt;
        const std::size_t at = learnt.find("\"@\"");
        if (at != std::string::npos) learnt.replace(at, 3, held);
        EXPECT_EQ(logged(line, "pass") + "," + logged(line, "before_sha256"), learnt);
    }
}

// The file is named only while the working copy holds what the file holds:
// one loaded in an earlier visit of the menu is, one edited since is not; a
// programming declined and one refused for a never-filled copy are logged as
// they are.
TEST_F(CodeplugMenuTest, LogNamesTheFileOnlyWhileTheCopyHoldsIt) {
    write_file("CP.CPD", srec_file(counting_image()));
    settings.log_file = dir + "/shop.log";
    keys.fkey(3).type("CP").enter().fkey(10).fkey(10);
    run();
    keys.fkey(4).type("Y").fkey(4).type("N").fkey(10);  // a later visit; the second declined
    run();
    working[0x100] ^= 0x01;  // as the editor leaves it
    keys.fkey(4).type("Y").fkey(10);
    run();
    work.reset();
    keys.fkey(4).fkey(10);
    run();

    std::ifstream in(settings.log_file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(logged(lines[0], "file"), "\"C:\\\\CP.CPD\"");
    EXPECT_EQ(logged(lines[1], "file"), "null");
    EXPECT_EQ(logged(lines[1], "status"), "0");
    EXPECT_EQ(logged(lines[2], "outcome"), "\"Codeplug data uninitialised\"");
    EXPECT_EQ(logged(lines[2], "status"), "3");
    EXPECT_EQ(logged(lines[2], "sha256"), "null");
}

// A programming's duration is the radio's time, not the technician's: the
// minute taken to answer the question is left out.
TEST_F(CodeplugMenuTest, LoggedDurationLeavesOutTheAnswer) {
    settings.log_file = dir + "/shop.log";
    keys.fkey(4).at(platform_clock().now_us() + 60'000'000).type("Y").fkey(10);
    run();
    std::ifstream in(settings.log_file);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    const double seconds = std::stod(logged(line, "seconds"));
    EXPECT_GT(seconds, 1.0);  // a whole codeplug at 9600 bit/s
    EXPECT_LT(seconds, 30.0);
}

// A log that cannot be written is said below the menu, naming the file, in
// inverse with the bell; the outcome keeps both message lines. The next
// action that writes the log clears it.
TEST_F(CodeplugMenuTest, UnwritableLogIsShownBelowTheMenu) {
    settings.log_file = dir;  // a directory
    settings.verify = 1;
    const std::string warning = "Log file " + dir + " not written: Is a directory";
    int bells = 0;
    keys.fkey(4)
        .type("Y")
        .check([&] {
            EXPECT_EQ(message_line(), "Radio successfully programmed");
            EXPECT_EQ(status2_line(), "and verified");
            EXPECT_EQ(row_text(20), " " + warning.substr(0, 79));
            EXPECT_EQ(video.at(20, 1).attr, style_attr(STYLE_INVERSE));
            EXPECT_EQ(title(), "Utility Codeplug Functions Menu");
            bells = video.bells;
            settings.log_file = dir + "/shop.log";
        })
        .fkey(2)
        .check([&] {
            EXPECT_EQ(message_line(), "Radio successfully read");
            EXPECT_EQ(row_text(20), "");
        })
        .fkey(10);
    run();
    EXPECT_GE(bells, 1);
    EXPECT_TRUE(std::filesystem::exists(dir + "/shop.log"));
}

}  // namespace
}  // namespace hx
