#include "codeplug/codeplug_radio.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "program_state.h"
#include "radio_fixture.h"
#include "scripted_bus.h"
#include "scripted_radio.h"

namespace hx {
namespace {

using CodeplugRadioTest = RadioTest;

// Requests are numbered from 1 as the radio counts them, retries included:
// begin 1, rate 2, the 35 reads 3-37, rate back 38, reset 39. A rule refusing
// five requests in a row makes one command fail after its five attempts.
FaultRule refuse_command_at(int request) { return FaultRule{RadioFault::REFUSE, request, 5}; }

TEST_F(CodeplugRadioTest, ReadSequenceAndItsFailures) {
    const struct {
        const char* name;
        std::vector<FaultRule> faults;
        int16_t reset_radio;
        LinkStatus expected;
        Commands commands;
        bool image_taken;
    } cases[] = {
        {"success", {}, 1, 0,
         {"begin@1200", "rate0@1200", "read@9600 x35", "rate3@9600", "reset@1200"}, true},
        {"no reset configured", {}, 0, 0,
         {"begin@1200", "rate0@1200", "read@9600 x35", "rate3@9600"}, true},
        {"radio silent", {{RadioFault::NO_REPLY, 1, 0}}, 1, LINK_NO_REPLY,
         {"begin@1200 x5"}, false},
        {"rate switch refused", {refuse_command_at(2)}, 1, LINK_REFUSED,
         {"begin@1200", "rate0@1200 x5", "rate3@1200"}, false},
        {"block 20 refused", {refuse_command_at(22)}, 1, LINK_REFUSED,
         {"begin@1200", "rate0@1200", "read@9600 x24", "rate3@9600", "reset@1200"}, false},
        {"last block broken", {{RadioFault::BROKEN_REPLY, 37, 5}}, 1, LINK_TIMEOUT,
         {"begin@1200", "rate0@1200", "read@9600 x39", "rate3@9600", "reset@1200"}, false},
        {"switch back refused", {refuse_command_at(38)}, 1, LINK_REFUSED,
         {"begin@1200", "rate0@1200", "read@9600 x35", "rate3@9600 x6", "reset@1200"}, true},
        {"reset refused", {refuse_command_at(39)}, 1, LINK_REFUSED,
         {"begin@1200", "rate0@1200", "read@9600 x35", "rate3@9600", "reset@1200 x5"}, true},
    };
    const CodeplugImage before = counting_image();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        settings.reset_radio = c.reset_radio;
        radio().set_faults(c.faults);
        CodeplugImage image = before;
        EXPECT_EQ(codeplug_read_radio(session(), settings, image), c.expected);
        EXPECT_EQ(commands(), c.commands);
        EXPECT_EQ(image, c.image_taken ? radio_codeplug() : before);
        // Whatever happened, the bus is back at the normal rate.
        EXPECT_EQ(session().current_rate, session().baud_rate);
        EXPECT_EQ(bus().line().baud, 1200);
    }
}

TEST_F(CodeplugRadioTest, ReadVerifiesChecksumsOnlyWhenTheSettingIsOn) {
    CodeplugImage all_wrong = counting_image();
    for (const ChecksumRegion& region : CHECKSUM_REGIONS) all_wrong[region.checksum_cell] ^= 0x55;
    const struct {
        int16_t checksums;
        LinkStatus expected;
    } cases[] = {{1, 21}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.checksums);
        radio_codeplug_set(all_wrong);
        settings.checksums = c.checksums;
        CodeplugImage image{};
        bus().clear_log();
        EXPECT_EQ(codeplug_read_radio(session(), settings, image), c.expected);
        // A complete read is taken even when its checksums are wrong, and the
        // switch back and the reset still run.
        EXPECT_EQ(image, all_wrong);
        EXPECT_EQ(commands().back(), "reset@1200");
    }
}

TEST_F(CodeplugRadioTest, ReadAsksForFifteenByteBlocksAcrossTheCodeplug) {
    CodeplugImage image{};
    ASSERT_EQ(codeplug_read_radio(session(), settings, image), 0);
    std::vector<SentFrame> reads;
    for (const SentFrame& f : frames())
        if (f.opcode == OP_READ_MEMORY) reads.push_back(f);
    ASSERT_EQ(reads.size(), 35u);
    for (size_t k = 0; k < reads.size(); ++k) {
        EXPECT_EQ(reads[k].address, CODEPLUG_BASE + 15 * k);
        EXPECT_EQ(reads[k].length, k < 34 ? 16 : 3);
    }
}

TEST_F(CodeplugRadioTest, ProgramSequenceAndItsFailures) {
    // Requests: begin 1, rate 2, the 35 writes 3-37, rate back 38, reset 39.
    const struct {
        const char* name;
        std::vector<FaultRule> faults;
        LinkStatus expected;
        Commands commands;
        bool written;
    } cases[] = {
        {"success", {}, 0,
         {"begin@1200", "rate0@1200", "write@9600 x35", "rate3@9600", "reset@1200"}, true},
        {"radio silent", {{RadioFault::NO_REPLY, 1, 0}}, LINK_NO_REPLY, {"begin@1200 x5"}, false},
        {"begin refused", {refuse_command_at(1)}, LINK_REFUSED, {"begin@1200 x5"}, false},
        {"block 10 refused", {refuse_command_at(12)}, LINK_REFUSED,
         {"begin@1200", "rate0@1200", "write@9600 x14", "rate3@9600", "reset@1200"}, false},
        {"bad reply checksum to the reset", {{RadioFault::BAD_CHECKSUM, 39, 5}},
         LINK_BAD_CHECKSUM,
         {"begin@1200", "rate0@1200", "write@9600 x35", "rate3@9600", "reset@1200 x5"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        const CodeplugImage factory = radio_codeplug();
        radio().set_faults(c.faults);
        CodeplugImage image{};
        for (int i = 0; i < CODEPLUG_SIZE; ++i) image[i] = static_cast<uint16_t>((i * 5) & 0xFF);
        CodeplugImage fixed = image;
        codeplug_fix_checksums(fixed);
        EXPECT_EQ(codeplug_program_radio(session(), settings, image, 0), c.expected);
        EXPECT_EQ(commands(), c.commands);
        if (c.written) {
            EXPECT_EQ(radio_codeplug(), fixed);
        }
        if (c.commands.size() == 1) {  // nothing but the first command went out
            EXPECT_EQ(radio_codeplug(), factory);
        }
        EXPECT_EQ(bus().line().baud, 1200);
    }
}

// One spoiled answer to either rate command of a program, of every kind the
// radio can play: whatever the radio made of it, the next program finds both
// ends at the normal rate and succeeds.
TEST_F(CodeplugRadioTest, SpoiledRateReplyLeavesBothEndsAtTheNormalRate) {
    const RadioFault kinds[] = {RadioFault::PARITY_ERROR, RadioFault::NO_REPLY,
                                RadioFault::BROKEN_REPLY, RadioFault::BAD_CHECKSUM,
                                RadioFault::NO_ECHO,      RadioFault::WRONG_ECHO,
                                RadioFault::REFUSE};
    // Requests: begin 1, rate 2, the 35 writes 3-37, rate back 38.
    const struct {
        const char* name;
        int request;
    } places[] = {{"switch to the codeplug rate", 2}, {"switch back", 38}};
    CodeplugImage image = counting_image();
    codeplug_fix_checksums(image);
    for (const auto& place : places) {
        for (RadioFault kind : kinds) {
            SCOPED_TRACE(std::string(place.name) + ", " + radio_fault_name(kind));
            restart();
            radio().set_faults({{kind, place.request, 1}});
            CodeplugImage first = image;
            // A run that says it succeeded has programmed the radio.
            if (codeplug_program_radio(session(), settings, first, 0) == LINK_OK) {
                EXPECT_EQ(radio_codeplug(), image);
            }
            EXPECT_EQ(session().current_rate, session().baud_rate);
            EXPECT_EQ(bus().line().baud, 1200);

            radio().set_faults({});
            radio_codeplug_set(CodeplugImage{});
            CodeplugImage second = image;
            // The radio may still be answering what it made of the first run's
            // stray characters; the program gets through all the same.
            EXPECT_EQ(codeplug_program_radio(session(), settings, second, 0), LINK_OK);
            EXPECT_EQ(radio_codeplug(), image);
        }
    }
}

TEST_F(CodeplugRadioTest, VerifyReadsTheProgrammedCellsBackBeforeTheRateGoesBack) {
    // Requests: begin 1, rate 2, writes 3-37, read-backs 38-72, rate back 73, reset 74.
    const struct {
        const char* name;
        uint16_t offset;
        std::vector<FaultRule> faults;
        LinkStatus expected;
        Commands commands;
        bool writing_started;
        uint16_t address;
        uint16_t differing;
    } cases[] = {
        {"good radio",
         0,
         {},
         0,
         {"begin@1200", "rate0@1200", "write@9600 x35", "read@9600 x35", "rate3@9600",
          "reset@1200"},
         true,
         0,
         0},
        {"one cell of block 3 wrong",
         0,
         {{RadioFault::CORRUPT_WRITE, 5, 1}},
         CODEPLUG_VERIFY_FAILED,
         {"begin@1200", "rate0@1200", "write@9600 x35", "read@9600 x35", "rate3@9600",
          "reset@1200"},
         true,
         0xB61E,
         1},
        // Every differing byte is counted, not only the first.
        {"first cells of blocks 3 to 6 wrong",
         0,
         {{RadioFault::CORRUPT_WRITE, 5, 4}},
         CODEPLUG_VERIFY_FAILED,
         {"begin@1200", "rate0@1200", "write@9600 x35", "read@9600 x35", "rate3@9600",
          "reset@1200"},
         true,
         0xB61E,
         4},
        {"part program, last block wrong",
         PART_PROGRAM_OFFSET,
         {{RadioFault::CORRUPT_WRITE, 32, 1}},
         CODEPLUG_VERIFY_FAILED,
         {"begin@1200", "rate0@1200", "write@9600 x30", "read@9600 x30", "rate3@9600",
          "reset@1200"},
         true,
         0xB7F3,
         1},
        {"read-back refused",
         0,
         {refuse_command_at(40)},
         LINK_REFUSED,
         {"begin@1200", "rate0@1200", "write@9600 x35", "read@9600 x7", "rate3@9600", "reset@1200"},
         true,
         0,
         0},
        {"begin refused", 0, {refuse_command_at(1)}, LINK_REFUSED, {"begin@1200 x5"}, false, 0, 0},
        {"rate refused",
         0,
         {refuse_command_at(2)},
         LINK_REFUSED,
         {"begin@1200", "rate0@1200 x5", "rate3@1200"},
         false,
         0,
         0},
        // The bus never falls quiet for the first write block: nothing of it,
        // nor of anything after it, goes out, so the radio is as it was.
        {"bus busy before the first write",
         0,
         {{RadioFault::BUS_BUSY, 3, 0}},
         LINK_BUS_BUSY,
         {"begin@1200", "rate0@1200"},
         false,
         0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        radio().set_faults(c.faults);
        CodeplugImage image = counting_image();
        ProgramReport report;
        EXPECT_EQ(codeplug_program_radio(session(), settings, image, c.offset, true, report), c.expected);
        EXPECT_EQ(commands(), c.commands);
        EXPECT_EQ(report.writing_started, c.writing_started);
        if (c.expected == CODEPLUG_VERIFY_FAILED) {
            EXPECT_EQ(report.verify_address, c.address);
        }
        EXPECT_EQ(report.verify_differing, c.differing);
        EXPECT_EQ(bus().line().baud, 1200);
    }
}

TEST_F(CodeplugRadioTest, AFailedWriteBlockLeavesTheReportSayingWritingStarted) {
    radio().set_faults({refuse_command_at(12)});
    CodeplugImage image = counting_image();
    ProgramReport report;
    EXPECT_EQ(codeplug_program_radio(session(), settings, image, 0, false, report), LINK_REFUSED);
    EXPECT_TRUE(report.writing_started);
    EXPECT_EQ(commands(), (Commands{"begin@1200", "rate0@1200", "write@9600 x14", "rate3@9600",
                                    "reset@1200"}));
}

// A read-back reply may carry fewer bytes than were asked for. A byte it
// leaves out was not read back, so it is not verified, even where the radio
// and the image both happen to hold 0.
TEST(CodeplugVerify, AByteNotReadBackIsNotVerified) {
    test::ScriptedBus bus;
    test::ScriptedRadio radio(bus);
    program_state_reset();
    Settings settings;
    ASSERT_EQ(config_read(settings), CONFIG_NO_FILE);
    BusSession session{&bus};
    bus_configure(session, bus_settings_from(settings));
    ASSERT_EQ(bus_open_normal(session), LINK_OK);
    // The read-back of the block at B60F leaves out its last byte, B61D.
    radio.answer = [&radio](const test::Request& r) -> std::optional<std::vector<uint8_t>> {
        if (r.opcode != OP_READ_MEMORY || r.address != CODEPLUG_BASE + 15)
            return radio.memory_answer(r);
        std::vector<uint8_t> data{0x00};
        for (int i = 0; i + 2 < r.length; ++i) data.push_back(radio.memory[r.address + i]);
        return test::frame(r.opcode, static_cast<uint8_t>(r.length - 1), r.address, data);
    };
    CodeplugImage image{};  // zeros, checksums included
    ProgramReport report;
    EXPECT_EQ(codeplug_program_radio(session, settings, image, 0, true, report), CODEPLUG_VERIFY_FAILED);
    EXPECT_EQ(report.verify_address, 0xB61D);
    EXPECT_EQ(report.verify_differing, 1);
    EXPECT_EQ(radio.memory[0xB61D], 0);
    bus_close(session);
    program_state_reset();
}

TEST_F(CodeplugRadioTest, ProgramFixesTheImageChecksumsWhateverTheSetting) {
    settings.checksums = 0;
    CodeplugImage image{};  // zeros: every checksum cell stays 0
    image[0x011] = 0x12;
    image[0x03F] = 0x34;
    image[0x1FF] = 0x56;
    ASSERT_EQ(codeplug_program_radio(session(), settings, image, 0), 0);
    EXPECT_EQ(image, CodeplugImage{});
    EXPECT_EQ(radio_codeplug(), CodeplugImage{});
}

TEST_F(CodeplugRadioTest, PartProgramWritesRegionThreeOnly) {
    const CodeplugImage factory = radio_codeplug();
    CodeplugImage image{};
    for (int i = 0; i < CODEPLUG_SIZE; ++i) image[i] = static_cast<uint16_t>((i * 3 + 1) & 0xFF);
    ASSERT_EQ(codeplug_program_radio(session(), settings, image, PART_PROGRAM_OFFSET), 0);

    Commands expected = {"begin@1200", "rate0@1200", "write@9600 x30", "rate3@9600", "reset@1200"};
    EXPECT_EQ(commands(), expected);
    std::vector<SentFrame> writes;
    for (const SentFrame& f : frames())
        if (f.opcode == OP_WRITE_MEMORY) writes.push_back(f);
    ASSERT_EQ(writes.size(), 30u);
    EXPECT_EQ(writes.front().address, CODEPLUG_BASE + PART_PROGRAM_OFFSET);
    EXPECT_EQ(writes.back().length, 14);  // 13 bytes and the pad

    // All three checksums are recomputed in the image; only 0x040-0x1FF reach the radio().
    EXPECT_EQ(codeplug_verify(image), 0);
    const CodeplugImage radio_now = radio_codeplug();
    for (int i = 0; i < CODEPLUG_SIZE; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(radio_now[i], i < PART_PROGRAM_OFFSET ? factory[i] : image[i]);
    }
}

TEST_F(CodeplugRadioTest, PortThatDoesNotReopenStopsBeforeAnyTransferOrReset) {
    bus().set_open_error(EIO);
    CodeplugImage image = counting_image();
    const CodeplugImage before = image;
    EXPECT_EQ(codeplug_program_radio(session(), settings, image, 0), PORT_OPEN_FAILED);
    EXPECT_EQ(commands(), (Commands{"begin@1200", "rate0@1200"}));
    EXPECT_EQ(image, before);
}

TEST_F(CodeplugRadioTest, ProgramRefusesAnOffsetBeyondTheImage) {
    CodeplugImage image{};
    EXPECT_EQ(codeplug_program_radio(session(), settings, image, CODEPLUG_SIZE), CODEPLUG_BAD_OFFSET);
    EXPECT_TRUE(commands().empty());
}

TEST_F(CodeplugRadioTest, PassIsOneByteReadAtThePresentRate) {
    const struct {
        uint8_t pass_byte;
        std::vector<FaultRule> faults;
        LinkStatus expected;
        uint16_t pass;
    } cases[] = {
        {0x2A, {}, 0, 0x2A},
        {0x05, {}, 0, 0x05},
        {0x2A, {{RadioFault::NO_REPLY, 1, 0}}, LINK_NO_REPLY, 0xBEEF},  // pass left alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.pass_byte));
        bus().clear_log();
        radio().memory()[PASS_ADDRESS] = c.pass_byte;
        radio().set_faults(c.faults);
        uint16_t pass = 0xBEEF;
        EXPECT_EQ(codeplug_read_pass(session(), settings, pass), c.expected);
        EXPECT_EQ(pass, c.pass);
        std::vector<SentFrame> sent = frames();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0].opcode, OP_READ_MEMORY);
        EXPECT_EQ(sent[0].address, PASS_ADDRESS);
        EXPECT_EQ(sent[0].length, 2);
        EXPECT_EQ(sent[0].baud, 1200);
    }
}

}  // namespace
}  // namespace hx
