// The production line's stop: SIGINT always noted while it is watched,
// SIGTERM only while asked for and otherwise left to the handler it had, and
// both given back as they were.
#include "platform/stop_request.h"

#include <gtest/gtest.h>

#include <csignal>

namespace hx {
namespace {

volatile std::sig_atomic_t terminate_handled = 0;
void on_terminate(int) {
    terminate_handled = 1;
}

class StopRequest : public ::testing::Test {
  protected:
    void SetUp() override {
        terminate_handled = 0;
        stop_request_reset();
        struct sigaction own {};
        own.sa_handler = on_terminate;
        sigemptyset(&own.sa_mask);
        sigaction(SIGTERM, &own, &terminate_before_);
        interrupt_before_ = std::signal(SIGINT, SIG_IGN);
    }
    void TearDown() override {
        stop_request_end();
        stop_request_reset();
        sigaction(SIGTERM, &terminate_before_, nullptr);
        std::signal(SIGINT, interrupt_before_);
    }

  private:
    struct sigaction terminate_before_ {};
    void (*interrupt_before_)(int) = SIG_DFL;
};

TEST_F(StopRequest, SigtermIsNotedOnlyWhileWaiting) {
    stop_request_watch(true);
    std::raise(SIGTERM);
    EXPECT_EQ(stop_requested(), SIGTERM);
    EXPECT_EQ(terminate_handled, 0);

    stop_request_reset();
    stop_request_watch(false);  // a radio is worked on: SIGTERM is the program's again
    std::raise(SIGTERM);
    EXPECT_EQ(stop_requested(), 0);
    EXPECT_EQ(terminate_handled, 1);
    std::raise(SIGINT);  // Ctrl-C is noted all along
    EXPECT_EQ(stop_requested(), SIGINT);

    stop_request_watch(true);  // the first noted stays the one
    std::raise(SIGTERM);
    EXPECT_EQ(stop_requested(), SIGINT);
}

TEST_F(StopRequest, TheEndGivesBothSignalsBack) {
    stop_request_watch(true);
    stop_request_end();
    std::raise(SIGINT);  // ignored again, as the break trap has it
    std::raise(SIGTERM);
    EXPECT_EQ(stop_requested(), 0);
    EXPECT_EQ(terminate_handled, 1);
}

}  // namespace
}  // namespace hx
