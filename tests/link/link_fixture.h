// The fixture of the link tests: a scripted bus with a radio on it, the link
// and the serial driver put back before and after each test. Characters go
// one at a time and every wait keeps exactly the bus's own limits, as with a
// UART on the main board; PacedLinkTest learns the pacing from the echoes.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "link/link_state.h"
#include "link/stx.h"
#include "program_state.h"
#include "scripted_bus.h"
#include "scripted_radio.h"
#include "serial/serial.h"

namespace hx::test {

class LinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        program_state_reset();
        link_port_install(&port);
    }
    void TearDown() override { program_state_reset(); }

    // Open the port at `baud`, 7E1, on the scripted bus.
    void open_at(long baud) { ASSERT_NE(serial_open("COM", 1, baud, 7, 2, 1, 1024), nullptr); }

    static constexpr int64_t U = LINK_UNIT_US;
    int16_t send_ahead = 1;       // 0: learnt
    int16_t adapter_latency = 0;  // -1: learnt
    LinkPort port{nullptr, nullptr, nullptr, &send_ahead, &adapter_latency};
    ScriptedBus bus;
    ScriptedRadio radio{bus};
};

class PacedLinkTest : public LinkTest {
  protected:
    PacedLinkTest() {
        send_ahead = 0;
        adapter_latency = -1;
    }
};

}  // namespace hx::test
