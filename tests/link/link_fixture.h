// The fixture of the link tests: a scripted bus with a radio on it, the link
// and the serial driver put back before and after each test. Characters go
// one at a time and every wait keeps exactly the bus's own limits, as with a
// UART on the main board; PacedLinkTest learns the pacing from the echoes.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "link/bus_session.h"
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
        session.pacing = {1, 0};  // one character at a time, no delay allowed for
    }
    void TearDown() override {
        bus_close(session);
        program_state_reset();
    }

    // Open the port at `baud`, 7E1, on the scripted bus.
    void open_at(long baud) {
        ASSERT_TRUE(serial_open(session.port, bus, "COM", 1, baud, 7, 2, 1, 1024));
    }

    static constexpr int64_t U = LINK_UNIT_US;
    ScriptedBus bus;
    ScriptedRadio radio{bus};
    BusSession session{&bus};
};

// The pacing learnt from the echoes (send_ahead 0, adapter_latency -1).
class PacedLinkTest : public LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        session.pacing = {0, -1};
    }
};

}  // namespace hx::test
