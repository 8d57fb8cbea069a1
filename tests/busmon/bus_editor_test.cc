#include "busmon/bus_editor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "key_words.h"
#include "screen_scenario.h"
#include "ui/help_topics.h"

namespace hx {
namespace {

class BusEditorTest : public ScreenScenario {
protected:
    void SetUp() override {
        ScreenScenario::SetUp();
        help_topic = HELP_TOPIC_BUS_EDITOR;
    }

    void run() {
        EXPECT_NO_THROW(bus_editor(session(), work.bus));
        EXPECT_TRUE(keys.empty()) << "the editor ended before its script";
    }

    // Types the bytes ("00 79 11 B6 00") into the cells from the cursor on.
    void request(const std::string& bytes) {
        // A byte must be two characters, since b[0] and b[1] become its digit keys: "79" turns
        // into "'7 '9 enter". The Enter moves on, so three bytes typed from cell 0 leave the
        // cursor on cell 3.
        std::istringstream in(bytes);
        std::string b;
        while (in >> b) key_words(keys, std::string("'") + b[0] + " '" + b[1] + " enter");
    }

    // The bytes a grid line shows, as "00 79 11 ...", blanks trimmed.
    std::string grid_line(int row) const {
        std::string out;
        // Cells are four columns apart from column 8, so cell 3 is at column 20. The first blank
        // cell ends the line, and a row without a grid gives an empty string.
        for (int c = 0; c < 16; ++c) {
            const std::string cell = row_text(row, 8 + 4 * c, 2);
            if (cell.empty()) break;
            out += (c ? " " : "") + cell;
        }
        return out;
    }

    std::string radio_bytes(uint16_t address, int count) const {
        std::string out;
        // Holds a space, two digits and the terminating null.
        char hex[4];
        for (int i = 0; i < count; ++i) {
            std::snprintf(hex, sizeof hex, "%s%02X", i ? " " : "", radio().memory()[address + i]);
            out += hex;
        }
        return out;
    }

    int16_t cursor_row() const {
        int row = 0, col = 0;
        video.get_cursor(row, col);
        return static_cast<int16_t>(row);
    }
    int16_t cursor_col() const {
        int row = 0, col = 0;
        video.get_cursor(row, col);
        return static_cast<int16_t>(col);
    }
};

TEST_F(BusEditorTest, ScreenOnOpening) {
    keys.check([&] {
        EXPECT_EQ(title(), "STX Bus Editor");
        EXPECT_EQ(row_text(0, 42), "Enter message for TX omitting SOM");
        EXPECT_EQ(row_text(6, 8), "Transmission buffer");
        EXPECT_EQ(row_text(7, 8), "00  01  02  03  04  05  06  07  08  09  0A  0B  0C  0D  0E  0F");
        EXPECT_EQ(row_text(9), "0000    00  00  00  00  00  00  00  00  00  00  00  00  00  00  00  00");
        EXPECT_EQ(row_text(11, 0, 4), "0020");
        EXPECT_EQ(row_text(12), "");
        EXPECT_EQ(row_text(14), "") << "no receive grid before the first reply";
        EXPECT_EQ(row_text(23, 10, 13), "SEND   CANCEL");
        EXPECT_EQ(row_text(24, 8, 7), "MESSAGE");
        EXPECT_EQ(cursor_row(), 9);
        EXPECT_EQ(cursor_col(), 8);
    }).fkey(10);
    run();
    EXPECT_EQ(title(), "");
    EXPECT_EQ(row_text(0, 42), "");
    EXPECT_EQ(row_text(9), "");
}

TEST_F(BusEditorTest, ReadRequestShowsTheRadioMemory) {
    request("00 79 11 B6 00");
    request("AA BB");  // a payload cell the read does not send
    keys.fkey(2).check([&] {
        EXPECT_EQ(message_line(), "Communications successful");
        EXPECT_EQ(row_text(14, 8), "Receive buffer");
        // Opcode, length, address and a pad byte fill six cells, which leaves ten for memory.
        // Length 0x11 is 17, the pad plus 16 memory bytes, so the last six go to the next row.
        EXPECT_EQ(grid_line(17), "00 79 11 B6 00 00 " + radio_bytes(0xB600, 10));
        EXPECT_EQ(grid_line(18), radio_bytes(0xB60A, 6) + " 00 00 00 00 00 00 00 00 00 00");
        EXPECT_EQ(cursor_row(), 9) << "editing resumes at cell 0 after a reply";
        EXPECT_EQ(cursor_col(), 8);
    }).fkey(10);
    run();
    ASSERT_EQ(frames().size(), 1u);
    EXPECT_EQ(frames()[0].opcode, 0x0079);
    EXPECT_EQ(frames()[0].length, 0x11);
    EXPECT_EQ(frames()[0].address, 0xB600);
    EXPECT_TRUE(frames()[0].payload.empty());
}

TEST_F(BusEditorTest, LengthZeroSendsNoPayload) {
    request("00 23 00 00 00 11 22 33");
    keys.fkey(2).check([&] {
        EXPECT_EQ(message_line(), "Communications successful");
        EXPECT_EQ(grid_line(17), "00 23 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    }).fkey(10);
    run();
    ASSERT_EQ(frames().size(), 1u);
    EXPECT_EQ(frames()[0].opcode, 0x0023);
    EXPECT_TRUE(frames()[0].payload.empty());
}

TEST_F(BusEditorTest, PayloadGoesOutAsTyped) {
    request("00 59 03 B6 10 00 5A A5");  // write two bytes at 0xB610
    keys.fkey(2).check([&] { EXPECT_EQ(message_line(), "Communications successful"); }).fkey(10);
    run();
    ASSERT_EQ(frames().size(), 1u);
    // The length of 3 counts the leading 00 as well as the two data bytes. That 00 is not stored:
    // the memory at 0xB610 starts with 5A.
    EXPECT_EQ(frames()[0].payload, (std::vector<uint8_t>{0x00, 0x5A, 0xA5}));
    EXPECT_EQ(radio_bytes(0xB610, 2), "5A A5");
}

TEST_F(BusEditorTest, RefusalShowsTheRadiosReply) {
    request("00 42 01 12 34 77");
    keys.fkey(2).check([&] {
        EXPECT_EQ(message_line(), "Communications failed, Error No : 8");
        // The refusal as the radio sent it, not the request's own bytes.
        EXPECT_EQ(grid_line(17), "00 25 00 12 34 00 00 00 00 00 00 00 00 00 00 00");
        EXPECT_EQ(cursor_row(), 9);
        EXPECT_EQ(cursor_col(), 8);
    }).fkey(10);
    run();
    EXPECT_EQ(frames().size(), 5u) << "a refusal is retried";
    EXPECT_GT(video.bells, 0);
}

TEST_F(BusEditorTest, FailureLeavesTheReceivePartBlank) {
    request("00 79 11 B6 00");
    keys.fkey(2).check([&] {
        EXPECT_EQ(grid_line(17).substr(0, 5), "00 79");
        // Set from within the script, after the first reply is on the screen. Set before run(),
        // the fault would already be there for the first request.
        radio().set_faults({{RadioFault::NO_REPLY, 1, 0}});
    });
    // Cells 3 and 4 keep the B6 00 of the first request, as a send does not clear the transmission
    // grid.
    request("00 79 02");  // the cursor stops on cell 3
    keys.fkey(2).check([&] {
        EXPECT_EQ(message_line(), "Communications failed, Error No : 2");
        for (int row = 14; row <= 19; ++row) EXPECT_EQ(row_text(row), "") << "row " << row;
        EXPECT_EQ(cursor_row(), 9) << "editing resumes where it stopped";
        EXPECT_EQ(cursor_col(), 8 + 4 * 3);
    }).fkey(10);
    run();
}

TEST_F(BusEditorTest, SecondSendShowsOnlyTheLatestReply) {
    request("00 79 11 B6 00");
    keys.fkey(2);
    request("00 79 02 B6 00");
    keys.fkey(2).check([&] {
        EXPECT_EQ(message_line(), "Communications successful");
        EXPECT_EQ(grid_line(17),
                  "00 79 02 B6 00 00 " + radio_bytes(0xB600, 1) + " 00 00 00 00 00 00 00 00 00");
        // The first reply had memory bytes in this row, so the zeros show that the receive buffer
        // is cleared between sends.
        EXPECT_EQ(grid_line(18), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    }).fkey(10);
    run();
    EXPECT_EQ(frames().size(), 2u);
}

TEST_F(BusEditorTest, PayloadPastTheGridIsRefused) {
    request("00 42 2C");  // 44 payload bytes would run past cell 47
    keys.fkey(2).check([&] {
        EXPECT_EQ(message_line(), "Message too long for buffer");
        EXPECT_EQ(video.bells, 1);
        EXPECT_EQ(cursor_col(), 8 + 4 * 3) << "editing resumes on the same cell";
    });
    // Shift-Tab steps back from cell 3 to the length in cell 2. The payload starts at cell 5, so 5
    // + 43 fills the 48 cells, where 5 + 44 needed 49.
    key_words(keys, "stab '2 'B enter");  // 43 fills the grid exactly
    keys.fkey(2).check([&] { EXPECT_EQ(message_line(), "Communications failed, Error No : 8"); });
    keys.fkey(10);
    bus().clear_log();
    run();
    ASSERT_EQ(frames().size(), 5u) << "only the request of 43 went on the bus";
    EXPECT_EQ(frames()[0].length, 43);
    EXPECT_EQ(frames()[0].payload.size(), 43u);
}

TEST_F(BusEditorTest, LongestReplyIsCutToTheReceiveBuffer) {
    request("00 79 FF 00 00");
    keys.fkey(2).check([&] {
        EXPECT_EQ(message_line(), "Communications successful");
        EXPECT_EQ(grid_line(17).substr(0, 8), "00 79 FF");
        // Five header bytes and 255 payload bytes would need 260 cells, but the grid has 48. A
        // full row is 16 pairs of digits and 15 spaces, 47 characters.
        EXPECT_EQ(grid_line(19).size(), 16u * 3 - 1);
    }).fkey(10);
    run();
}

TEST_F(BusEditorTest, OtherKeysAreInvalidAndEscLeaves) {
    // The Y answers the question that Esc raises. If Esc left at once, the Y would stay in the
    // queue and run() would fail.
    keys.fkey(5).check([&] { EXPECT_EQ(message_line(), "Invalid key"); }).esc().type("Y");
    run();
    EXPECT_EQ(row_text(9), "");
}

}  // namespace
}  // namespace hx
