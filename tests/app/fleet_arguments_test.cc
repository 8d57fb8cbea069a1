// What a fleet member is started with where it is the program started again
// (Windows): parsed back, its options are the fleet's, with its own device
// and trace file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/fleet.h"
#include "app/options.h"

namespace hx {
namespace {

// The strings in args must outlive the parse, because argv only borrows their characters. A
// refused command line fails the test with the parser's message, but the options are still
// returned as the parser left them.
ProgramOptions parsed(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"hx715util"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    ProgramOptions options;
    std::string error;
    EXPECT_EQ(options_parse(static_cast<int>(argv.size()), argv.data(), options, error),
              OptionsOutcome::RUN)
        << error;
    return options;
}

TEST(FleetMemberArguments, ParsedBackTheyAreTheFleetsOptionsOnTheMembersDevice) {
    // The values are picked to break a careless rebuild: a directory with a space must stay one
    // argument, and an operand starting with a dash is an operand only behind "--".
    const ProgramOptions fleet =
        parsed({"--device", "COM3", "-d", "COM7", "--verify", "--backup", "C:\\Shop backups",
                "--log", "shop.log", "--trace", "bus.trace", "--send-ahead", "4",
                "--adapter-latency", "16", "--", "-odd name"});
    // Index 1 counts from zero, so this member takes COM7, and the given trace name replaces the
    // fleet's bus.trace.
    const ProgramOptions member =
        parsed(fleet_member_arguments(fleet, 1, "bus-COM7.trace"));
    EXPECT_EQ(member.devices, std::vector<std::string>{"COM7"});
    EXPECT_EQ(member.device, "COM7");
    EXPECT_EQ(member.trace_file, "bus-COM7.trace");
    EXPECT_TRUE(member.verify);
    EXPECT_EQ(member.backup_dir, "C:\\Shop backups");
    EXPECT_EQ(member.log_file, "shop.log");
    EXPECT_EQ(member.send_ahead, 4);
    EXPECT_EQ(member.adapter_latency, 16);
    EXPECT_EQ(member.operands, std::vector<std::string>{"-odd name"});
}

TEST(FleetMemberArguments, WhatWasNotGivenIsNotPassedOn) {
    const ProgramOptions fleet = parsed({"-d", "COM3", "-d", "COM4", "RADIO"});
    // The "--" is put in even though RADIO has no leading dash, and the empty trace name yields no
    // --trace option.
    EXPECT_EQ(fleet_member_arguments(fleet, 0, ""),
              (std::vector<std::string>{"--device", "COM3", "--", "RADIO"}));
    const ProgramOptions member = parsed(fleet_member_arguments(fleet, 0, ""));
    EXPECT_FALSE(member.verify);
    EXPECT_TRUE(member.backup_dir.empty());
    EXPECT_TRUE(member.trace_file.empty());
    // -1 is what the parser leaves for a number that was not given.
    EXPECT_EQ(member.send_ahead, -1);
    EXPECT_EQ(member.adapter_latency, -1);
}

}  // namespace
}  // namespace hx
