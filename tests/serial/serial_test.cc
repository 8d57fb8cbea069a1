/*
 * Tests the port layer that checks a program's open request, fills a PortRecord and passes the
 * line settings on to a bus. A ScriptedBus stands in for the device: it notes each open with its
 * path and settings, counts closes and can be told to fail with a given errno. All tests go
 * through the fixture's one record, which stays open from one call to the next unless it is closed
 * or an open fails. A port_number of 0 marks a closed record.
 */
#include "serial/serial.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "program_state.h"
#include "scripted_bus.h"

namespace hx::test {
namespace {

class SerialTest : public ::testing::Test {
  protected:
    // Global program state is reset before and after each test, so that none sees what another
    // left.
    void SetUp() override { program_state_reset(); }
    void TearDown() override { program_state_reset(); }
    // The record when the port opened on the bus, nullptr when it did not.
    PortRecord* open(int16_t port, long baud, int16_t data, int16_t parity, int16_t stop,
                     int16_t ring = 1024, const std::string& device = {}) {
        return serial_open(record, bus, "COM", port, baud, data, parity, stop, ring, device)
                   ? &record
                   : nullptr;
    }
    ScriptedBus bus;
    PortRecord record;
};

TEST_F(SerialTest, RateDivisorsAndLineControl) {
    struct Case {
        long baud;
        int16_t data, parity, stop;
        // The divisor is 115200 over the rate, rounded down: 31250 gives 3.69, so 3, and 115200 /
        // 3 runs at 38400. The control byte holds data bits less five, 0x04 for two stop bits,
        // 0x08 for parity and 0x10 for even; 7 data bits with even parity and one stop bit make 2
        // + 0x08 + 0x10 = 0x1A.
        uint16_t divisor;
        uint8_t lcr;
        long line_rate;
    } cases[] = {
        {9600, 7, 2, 1, 12, 0x1A, 9600},
        {1200, 7, 2, 1, 96, 0x1A, 1200},
        {600, 7, 2, 1, 192, 0x1A, 600},
        {300, 7, 2, 1, 384, 0x1A, 300},
        {1200, 8, 0, 1, 96, 0x03, 1200},
        {1200, 5, 1, 2, 96, 0x0C, 1200},
        {1200, 8, 2, 2, 96, 0x1F, 1200},
        // The UART's 115200 base cannot make 31250: the divisor's rate is what runs.
        {31250, 7, 2, 1, 3, 0x1A, 38400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        PortRecord* port = open(1, c.baud, c.data, c.parity, c.stop);
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(port->divisor, c.divisor);
        EXPECT_EQ(port->lcr, c.lcr);
        EXPECT_EQ(serial_line_rate(record), c.line_rate);
        const LineSettings& line = bus.opens.back().line;
        // The device is given the rate that the divisor yields and not the one asked for.
        EXPECT_EQ(line.baud, c.line_rate);
        EXPECT_EQ(line.data_bits, c.data);
        EXPECT_EQ(line.parity, c.parity);
        EXPECT_EQ(line.stop_bits, c.stop);
    }
}

TEST_F(SerialTest, RingSizeIsClampedWithItsWatermarks) {
    struct Case {
        // Sizes are held between 1000 and 16000, and the marks lie at three quarters and one
        // quarter of the size after clamping: 500 becomes 1000 with 750 and 250.
        int16_t asked, size, high, low;
    } cases[] = {{500, 1000, 750, 250}, {20000, 16000, 12000, 4000}, {1024, 1024, 768, 256}};
    for (const Case& c : cases) {
        PortRecord* port = open(1, 1200, 7, 2, 1, c.asked);
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(port->ring_size, c.size);
        EXPECT_EQ(port->high_water, c.high);
        EXPECT_EQ(port->low_water, c.low);
        EXPECT_TRUE(port->flow_control);
    }
}

TEST_F(SerialTest, InvalidOpenGivesNullAndTouchesNoDevice) {
    struct Case {
        const char* what;
        int16_t port;
        long baud;
        int16_t data, parity, stop;
    } cases[] = {
        {"port 0", 0, 1200, 7, 2, 1},      {"port 3", 3, 1200, 7, 2, 1},
        {"rate 0", 1, 0, 7, 2, 1},         {"rate above the base", 1, 230400, 7, 2, 1},
        {"parity 3", 1, 1200, 7, 3, 1},    {"4 data bits", 1, 1200, 4, 2, 1},
        {"9 data bits", 1, 1200, 9, 2, 1}, {"3 stop bits", 1, 1200, 7, 2, 3},
    };
    // Rate 0 cannot be divided by, and 230400 would give a divisor of 0, so both have to be
    // refused before any arithmetic is used.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(open(c.port, c.baud, c.data, c.parity, c.stop), nullptr);
        EXPECT_EQ(record.port_number, 0);
        EXPECT_EQ(serial_line_rate(record), 0);
    }
    // Looked at once after the loop: not one of the refused requests got as far as the bus.
    EXPECT_TRUE(bus.opens.empty());
}

TEST_F(SerialTest, DeviceByPortNumberOrByName) {
    ASSERT_NE(open(1, 1200, 7, 2, 1), nullptr);
    EXPECT_EQ(bus.opens.back().path, "/dev/ttyS0");
    ASSERT_NE(open(2, 1200, 7, 2, 1), nullptr);
    EXPECT_EQ(bus.opens.back().path, "/dev/ttyS1");
    // A given name takes the place of the path made from the number, while the record still keeps
    // the number.
    ASSERT_NE(open(2, 1200, 7, 2, 1, 1024, "/dev/ttyUSB0"), nullptr);
    EXPECT_EQ(bus.opens.back().path, "/dev/ttyUSB0");
    EXPECT_EQ(record.port_number, 2);
}

TEST_F(SerialTest, FailedDeviceLeavesThePortClosedAndTellsWhy) {
    bus.open_error = EBUSY;
    EXPECT_EQ(open(1, 1200, 7, 2, 1, 1024, "/dev/ttyUSB3"), nullptr);
    EXPECT_EQ(record.port_number, 0);
    // The error and the device name outlive the failed open, because serial_open_failure builds
    // its text from them.
    EXPECT_EQ(record.open_error, EBUSY);
    EXPECT_EQ(record.device, "/dev/ttyUSB3");
    EXPECT_EQ(serial_open_failure(record).rfind("/dev/ttyUSB3: in use by another program", 0), 0u);
    bus.open_error = EIO;
    EXPECT_EQ(open(2, 1200, 7, 2, 1), nullptr);
    // EIO gets the system's own error text after the device, unlike EBUSY with its worded advice.
    EXPECT_EQ(serial_open_failure(record), "/dev/ttyS1: Input/output error");
    bus.open_error = 0;
    ASSERT_NE(open(2, 1200, 7, 2, 1), nullptr);
    // A successful open clears the earlier error.
    EXPECT_EQ(serial_open_failure(record), "");
}

TEST_F(SerialTest, OpenWhileOpenClosesFirstAndCloseOfAClosedPortDoesNothing) {
    PortRecord* port = open(1, 1200, 7, 2, 1);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(bus.closes, 0);
    ASSERT_NE(open(1, 9600, 7, 2, 1), nullptr);
    // The one close comes from the second open, which must release the device before taking it
    // again.
    EXPECT_EQ(bus.closes, 1);
    serial_close(*port, bus);
    EXPECT_EQ(bus.closes, 2);
    EXPECT_EQ(port->port_number, 0);
    serial_close(*port, bus);
    EXPECT_EQ(bus.closes, 2);
    EXPECT_EQ(serial_line_rate(record), 0);
}

TEST_F(SerialTest, RecordKeepsTheNameAndTheModemTexts) {
    const std::string long_name(40, 'N');
    ASSERT_TRUE(serial_open(record, bus, long_name.c_str(), 1, 1200, 7, 2, 1, 1024));
    const PortRecord* port = &record;
    // 40 letters are cut to 31, and the text still ends with its terminating zero.
    EXPECT_EQ(std::string(port->name), std::string(31, 'N'));
    const char* texts[] = {"ATDT", "~~~+++~~ATH0|", "ATZ|", "ATS0=1|", "ATS0=0|"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(port->modem_texts[i], texts[i]);
    EXPECT_TRUE(bus.written.empty());  // nothing is ever sent of its own accord
}

}  // namespace
}  // namespace hx::test
