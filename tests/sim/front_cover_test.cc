// The front cover: display messages as a table (each selector, the clear
// message, malformed ones, lit winning over flashing, only changed labels
// redrawn, data past the end dropped), the picture, and the whole screen
// against the emulated radio with keys typed while it listens.
#include "sim/front_cover.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "screen_scenario.h"
#include "ui/screen.h"

namespace hx {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t PLAIN = 0x07, LIT = 0x70, FLASHING = 0x87;

class FrontCoverTest : public ScreenScenario {
  protected:
    // The five display places as shown.
    std::string display() const { return video.text_at(9, 32, 2) + video.text_at(9, 45, 3); }
    // Each label's state by its attribute: P plain, L lit, F flashing, ? other.
    std::string label_states() const {
        std::string out;
        for (const CoverControl& c : COVER_CONTROLS) {
            const uint8_t attr = video.at(c.row, c.col).attr;
            out += attr == PLAIN ? 'P' : attr == LIT ? 'L' : attr == FLASHING ? 'F' : '?';
        }
        return out;
    }
    // Which labels were drawn since marked(): R redrawn, - untouched.
    std::string redrawn() const {
        std::string out;
        for (const CoverControl& c : COVER_CONTROLS)
            out += video.at(c.row, c.col).ch == '~' ? '-' : 'R';
        return out;
    }
    void mark_labels() {
        for (const CoverControl& c : COVER_CONTROLS) video.at(c.row, c.col).ch = '~';
    }
};

TEST_F(FrontCoverTest, DisplayMessagesSetTextAndIndicators) {
    struct Case {
        const char* name;
        std::vector<Bytes> messages;
        bool recognised;  // of the last message
        std::string states;
        std::string redrawn;
        std::string display;
    };
    const Case cases[] = {
        {"indicator value 3 bit 0: Scan lit, nothing else redrawn",
         {{0x01, 0x60, 0x30, 0x30, 0x30, 0x31, 0x10}},
         true,
         "LPPPPPP",
         "R------",
         "     "},
        {"text from position 2",
         {{0x01, 0x52, 'A', 'B', 'C', 0x10}},
         true,
         "PPPPPPP",
         "-------",
         "  ABC"},
        {"text from position 0",
         {{0x01, 0x50, 'C', 'H', ' ', ' ', '7', 0x10}},
         true,
         "PPPPPPP",
         "-------",
         "CH  7"},
        {"flashing Scan and Dtmf", {{0x01, 0x73, 0x33, 0x10}}, true, "FFPPPPP", "RR-----", "     "},
        {"each indicator's value and bit",
         {{0x01, 0x63, 0x30, 0x30, 0x30, 0x34, 0x38, 0x10},
          {0x01, 0x65, 0x31, 0x10},
          {0x01, 0x79, 0x32, 0x10},
          {0x01, 0x75, 0x32, 0x10}},
         true,
         "PPLLLFF",
         "--RRRRR",
         "     "},
        {"lit wins over flashing",
         {{0x01, 0x63, 0x31, 0x10}, {0x01, 0x73, 0x33, 0x10}},
         true,
         "LFPPPPP",
         "RR-----",
         "     "},
        {"clear: blank text, every label redrawn plain",
         {{0x01, 0x60, 0x30, 0x30, 0x30, 0x31, 0x10},
          {0x01, 0x50, 'A', 'B', 'C', 0x10},
          {0x01, 0x20, 0x10}},
         true,
         "PPPPPPP",
         "RRRRRRR",
         "     "},
        {"no closing 0x10",
         {{0x01, 0x60, 0x30, 0x30, 0x30, 0x31}},
         false,
         "PPPPPPP",
         "-------",
         "     "},
        {"not beginning with 0x01",
         {{0x02, 0x60, 0x30, 0x30, 0x30, 0x31, 0x10}},
         false,
         "PPPPPPP",
         "-------",
         "     "},
        {"unknown selector", {{0x01, 0x55, 'A', 0x10}}, false, "PPPPPPP", "-------", "     "},
        {"data ends at the first 0x10",
         {{0x01, 0x52, 'A', 0x10, 'B', 0x10}},
         true,
         "PPPPPPP",
         "-------",
         "  A  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen_clear();
        CoverState cover{};
        cover_attributes_make(cover, PLAIN);
        cover_clear(cover);
        cover_states_compute(cover);
        cover_refresh(cover);
        mark_labels();
        bool recognised = false;
        for (const Bytes& m : c.messages) {
            recognised = cover_message_apply(cover, m.data(), static_cast<int>(m.size()));
            if (recognised) {
                cover_states_compute(cover);
                cover_refresh(cover);
            }
        }
        EXPECT_EQ(recognised, c.recognised);
        EXPECT_EQ(label_states(), c.states);
        EXPECT_EQ(redrawn(), c.redrawn);
        EXPECT_EQ(display(), c.display);
    }
}

TEST_F(FrontCoverTest, DataPastTheTextOrAnIndicatorGroupIsDropped) {
    CoverState cover{};
    cover_attributes_make(cover, PLAIN);
    cover_clear(cover);
    // Twelve characters from position 4: six fit.
    const Bytes text = {0x01, 0x54, 'A', 'B', 'C', 'D', 'E', 'F',
                        'G',  'H',  'I', 'J', 'K', 'L', 0x10};
    ASSERT_TRUE(cover_message_apply(cover, text.data(), static_cast<int>(text.size())));
    EXPECT_EQ(std::string(cover.cover_text, COVER_TEXT_SIZE), "    ABCDEF");
    for (uint8_t v : cover.cover_on) EXPECT_EQ(v, 0);
    // Ten values from position 9: six fit, the flash group is untouched.
    Bytes on = {0x01, 0x69};
    for (int i = 0; i < 10; ++i) on.push_back(0x31);
    on.push_back(0x10);
    ASSERT_TRUE(cover_message_apply(cover, on.data(), static_cast<int>(on.size())));
    for (int i = 0; i < COVER_VALUES; ++i) EXPECT_EQ(cover.cover_on[i], i >= 9 ? 1 : 0) << i;
    for (uint8_t v : cover.cover_flash) EXPECT_EQ(v, 0);
    Bytes flash = on;
    flash[1] = 0x79;
    ASSERT_TRUE(cover_message_apply(cover, flash.data(), static_cast<int>(flash.size())));
    for (int i = 0; i < COVER_VALUES; ++i) EXPECT_EQ(cover.cover_flash[i], i >= 9 ? 1 : 0) << i;
    EXPECT_EQ(cover.control_shown[0], CONTROL_NEVER_SHOWN);  // state after the groups is untouched
}

TEST_F(FrontCoverTest, AttributesComeFromTheClearedCell) {
    CoverState cover{};
    cover_attributes_make(cover, 0x07);
    EXPECT_EQ(cover.attr[CONTROL_PLAIN], 0x07);
    EXPECT_EQ(cover.attr[CONTROL_LIT], 0x70);
    EXPECT_EQ(cover.attr[CONTROL_FLASHING], 0x87);
}

// The radio sends its whole front cover when the screen starts; keys typed
// later change its display and indicators, and each display message is
// acknowledged by the link.
TEST_F(FrontCoverTest, KeysTypedChangeTheDisplayAsTheRadioAnswers) {
    const int64_t t0 = bus().now_us();
    constexpr int64_t S = 1'000'000;
    keys.at(t0 + S / 2)
        .check([&] {
            EXPECT_EQ(title(), "Front Cover Simulator");
            EXPECT_EQ(video.text_at(7, 23, 34),
                      "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xD1\xCD\xCD\xCD\xCD\xD1\xCD\xCD\xCD\xCD\xCD"
                      "\xCD\xCD\xD1\xCD\xCD\xCD\xCD\xCD\xD1\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
            EXPECT_EQ(video.text_at(8, 23, 34),
                      "\xBA Scan \xB3    \xB3 User1 \xB3     \xB3 C/sq \xBA");
            EXPECT_EQ(video.text_at(9, 23, 34),
                      "\xC7\xC4\xC4\xC4\xC4\xC4\xC4\xB4 CH \xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4"
                      "   1 \xC3\xC4\xC4\xC4\xC4\xC4\xC4\xB6");
            EXPECT_EQ(video.text_at(9, 59, 9), "Backlight");
            EXPECT_EQ(video.text_at(10, 23, 34),
                      "\xBA Dtmf \xB3    \xB3 User2 \xB3     \xB3 Batt \xBA");
            EXPECT_EQ(video.text_at(11, 23, 1), "\xC8");
            EXPECT_EQ(row_text(15, 15), "0 - 9, *, # correspond to equivalent keys on Keypad");
            EXPECT_EQ(row_text(16, 15), "             Press '-' for key release");
            EXPECT_EQ(row_text(17, 15), "  F5 - User 1, F6 - User 2, F7 - Scan, F8 - DTMF");
            EXPECT_EQ(display(), "CH  1");
            EXPECT_EQ(label_states(), "PPPPPLL");  // Batt and Backlight lit
        })
        .type("5")
        .at(t0 + 2 * S)
        .check([&] { EXPECT_EQ(display(), "CH 15"); })
        .fkey(7)
        .at(t0 + 4 * S)
        .check([&] { EXPECT_EQ(label_states(), "LPPPPLL"); })
        .fkey(10);
    front_cover_simulator(session(), work.sim, work.bus);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(title(), "");
    EXPECT_EQ(row_text(8), "");

    const Bytes sent = pc_sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), 0x7F);  // the start byte 0xFF on a 7-bit line
    int acks = 0;
    for (uint8_t ch : sent) acks += ch == 0x19;
    EXPECT_GE(acks, 7);  // five for the start, one for the digit, one for Scan
}

TEST_F(FrontCoverTest, KeyIsActedOnWhenTypedNotAfterTheReceiveRunsOut) {
    const int64_t t0 = bus().now_us();
    const int64_t typed = t0 + 1'500'000;  // the bus is idle by then
    keys.at(typed).type("-").at(t0 + 3'000'000).fkey(10);
    front_cover_simulator(session(), work.sim, work.bus);
    int64_t key_message_ns = -1;
    for (const WireEvent& e : bus().log())
        if (e.dir == WireDir::PC_SENT && e.ch == 0x09 && key_message_ns < 0)
            key_message_ns = e.start_ns;
    ASSERT_GE(key_message_ns, typed * 1000);
    // The wait for a quiet bus (18 ms) and no more; a receive running out
    // would have taken up to 950 ms.
    EXPECT_LT(key_message_ns - typed * 1000, 25'000'000);
}

TEST_F(FrontCoverTest, ReceiveFailureIsShownAndListeningGoesOn) {
    bus().attach(nullptr);  // a far end the test drives
    const int64_t t0 = bus().now_us();
    bus().scripted().send_char(0x01, (t0 + 100'000) * 1000);
    bus().scripted().send_char(0x50, 0, true);
    keys.at(t0 + 2'000'000)
        .check([&] { EXPECT_EQ(row_text(3, 42, 38), "Communications failed, Error No : 1"); })
        .fkey(10);
    front_cover_simulator(session(), work.sim, work.bus);
    EXPECT_TRUE(keys.empty());
}

}  // namespace
}  // namespace hx
