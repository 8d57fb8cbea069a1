/*
 * Drives AdapterDelay with hand-made nanosecond times, so no clock is involved and each boundary
 * can be tested to the nanosecond. Characters from the wire are queued first and then taken as
 * bursts at the handover times the adapter announces. Characters written by the PC go the other
 * way and come out one by one when due. The last test covers the latency limits and emptying both
 * queues.
 */
#include "radio/adapter_delay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hx {
namespace {

constexpr int64_t MS = 1'000'000;

// A burst is handed on whole one latency after its first character; a
// character completing exactly then still belongs to it, one completing later
// opens the next.
TEST(AdapterDelay, GathersWhatCompletesWithinTheLatencyOfTheFirstIntoOneBurst) {
    struct Burst {
        std::string chars;
        int64_t handover_ns;
    };
    struct Case {
        const char* what;
        int64_t latency_ns;
        std::vector<int64_t> completed_ns;  // of 'a', 'b', 'c'... in turn
        std::vector<Burst> bursts;
    };
    // In "bursts apart" the character at 20 ms fixes a handover at 25 ms, so the one at 24 ms
    // joins it, while the one at 40 ms opens a burst due at 45 ms.
    const Case cases[] = {
        {"all within the latency", 16 * MS, {1 * MS, 2 * MS, 17 * MS}, {{"abc", 17 * MS}}},
        {"one just past it",
         16 * MS,
         {1 * MS, 2 * MS, 17 * MS + 1},
         {{"ab", 17 * MS}, {"c", 33 * MS + 1}}},
        {"a lone character", 5 * MS, {10 * MS}, {{"a", 15 * MS}}},
        {"bursts apart",
         5 * MS,
         {0, 20 * MS, 24 * MS, 40 * MS},
         {{"a", 5 * MS}, {"bc", 25 * MS}, {"d", 45 * MS}}},
        {"no latency", 0, {1 * MS, 2 * MS}, {{"a", 1 * MS}, {"b", 2 * MS}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AdapterDelay adapter;
        adapter.set_latency_ns(c.latency_ns);
        for (size_t i = 0; i < c.completed_ns.size(); ++i) {
            adapter.wire_delivered({static_cast<uint8_t>('a' + i), 0}, c.completed_ns[i]);
        }
        EXPECT_EQ(adapter.to_pc(), c.completed_ns.size());
        std::vector<RxChar> burst;
        for (const Burst& expected : c.bursts) {
            ASSERT_EQ(adapter.next_handover_ns(), expected.handover_ns);
            // One nanosecond early must yield nothing and leave the burst queued, or the take that
            // follows would fail.
            EXPECT_FALSE(adapter.take_burst(expected.handover_ns - 1, burst));
            ASSERT_TRUE(adapter.take_burst(expected.handover_ns, burst));
            std::string got;
            for (const RxChar& rx : burst) got += static_cast<char>(rx.ch);
            EXPECT_EQ(got, expected.chars);
        }
        EXPECT_EQ(adapter.next_handover_ns(), NEVER_NS);
        EXPECT_EQ(adapter.to_pc(), 0u);
    }
}

TEST(AdapterDelay, LetsWhatThePcWroteThroughOneLatencyLaterInOrder) {
    AdapterDelay adapter;
    EXPECT_EQ(adapter.next_due_ns(), NEVER_NS);
    adapter.set_latency_ns(10 * MS);
    adapter.pc_wrote('a', 0);
    adapter.pc_wrote('b', 0);
    adapter.set_latency_ns(2 * MS);  // shortened: 'c' still waits behind 'b'
    adapter.pc_wrote('c', 1 * MS);
    uint8_t ch = 0;
    // 'a' and 'b' are due at 0 + 10 ms. 'c' by itself would be due at 1 + 2 = 3 ms, but it may not
    // overtake them, so all three come out at 10 ms.
    EXPECT_EQ(adapter.next_due_ns(), 10 * MS);
    EXPECT_FALSE(adapter.take_due(10 * MS - 1, ch));
    std::string out;
    while (adapter.take_due(10 * MS, ch)) out += static_cast<char>(ch);
    EXPECT_EQ(out, "abc");
    // With the queue drained, only the shortened latency counts: 20 + 2 = 22 ms.
    adapter.pc_wrote('d', 20 * MS);
    EXPECT_EQ(adapter.next_due_ns(), 22 * MS);
}

TEST(AdapterDelay, ClearDropsBothWaysAndLatencyStaysInRange) {
    AdapterDelay adapter;
    // A latency out of range is clamped, not refused: -5 reads back as 0.
    adapter.set_latency_ns(-5);
    EXPECT_EQ(adapter.latency_ns(), 0);
    adapter.set_latency_ns(NEVER_NS);
    EXPECT_EQ(adapter.latency_ns(), ADAPTER_MAX_LATENCY_NS);
    adapter.pc_wrote('a', NEVER_NS / 2);
    adapter.wire_delivered({'b', 0}, NEVER_NS / 2);
    EXPECT_EQ(adapter.to_wire(), 1u);
    EXPECT_EQ(adapter.to_pc(), 1u);
    adapter.clear();
    EXPECT_EQ(adapter.to_wire(), 0u);
    EXPECT_EQ(adapter.to_pc(), 0u);
    EXPECT_EQ(adapter.next_due_ns(), NEVER_NS);
    EXPECT_EQ(adapter.next_handover_ns(), NEVER_NS);
}

}  // namespace
}  // namespace hx
