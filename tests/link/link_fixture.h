// The fixture of the link tests: a scripted bus with a radio on it, the link
// and the serial driver put back before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "link/link_state.h"
#include "link/stx.h"
#include "scripted_bus.h"
#include "scripted_radio.h"
#include "serial/serial.h"

namespace hx::test {

class LinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        link_state_reset();
        serial_reset();
    }
    void TearDown() override {
        serial_reset();
        link_state_reset();
    }

    // Open the port at `baud`, 7E1, on the scripted bus.
    void open_at(long baud) { ASSERT_NE(serial_open("COM", 1, baud, 7, 2, 1, 1024), nullptr); }

    static constexpr int64_t U = LINK_UNIT_US;
    ScriptedBus bus;
    ScriptedRadio radio{bus};
};

}  // namespace hx::test
