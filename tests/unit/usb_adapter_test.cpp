#include "server/usb_adapter.h"

#include <gtest/gtest.h>

namespace vexlon::sim {
namespace {

constexpr std::uint64_t kMs = 1000;

TEST(UsbAdapter, FullPacketsGoAtOnceAndTheRestWaitsForTheTimer) {
    UsbAdapter adapter(16);
    adapter.Take(61, 100);
    EXPECT_EQ(adapter.Ready(), 0u);
    adapter.Take(1, 110);
    EXPECT_EQ(adapter.Ready(), 62u);  // a packet filled
    adapter.HandedOn(62);
    adapter.Take(130, 120);
    EXPECT_EQ(adapter.Ready(), 124u);  // two whole packets; six bytes held
    EXPECT_EQ(adapter.Holding(), 130u);
    // The timer runs from the last packet sent, at 120.
    EXPECT_EQ(adapter.NextSendUs(), 120 + 16 * kMs);
    adapter.Advance(120 + 16 * kMs - 1);
    EXPECT_EQ(adapter.Ready(), 124u);
    adapter.Advance(120 + 16 * kMs);
    EXPECT_EQ(adapter.Ready(), 130u);
    EXPECT_EQ(adapter.NextSendUs(), UsbAdapter::kNever);
    adapter.HandedOn(130);
    EXPECT_EQ(adapter.Holding(), 0u);
}

// With nothing to send the timer keeps expiring at its period, so a short reply waits for the
// next expiry on the grid of the last packet, not a whole period from its own arrival.
TEST(UsbAdapter, AShortReplyGoesAtTheNextExpiryOfTheRunningTimer) {
    struct Case {
        unsigned latencyMs;
        std::uint64_t lastPacketUs;
        std::uint64_t replyUs;
        std::uint64_t sentUs;
    };
    const Case cases[] = {
        {16, 0, 5 * kMs, 16 * kMs},        {16, 0, 40 * kMs, 48 * kMs},
        {16, 0, 48 * kMs, 64 * kMs},  // arriving on an expiry: the next one takes it
        {16, 3 * kMs, 20 * kMs, 35 * kMs}, {1, 0, 2500, 3 * kMs},
    };
    for (const Case& c : cases) {
        UsbAdapter adapter(c.latencyMs);
        adapter.Take(UsbAdapter::kPacketBytes, c.lastPacketUs);
        adapter.HandedOn(UsbAdapter::kPacketBytes);
        adapter.Take(13, c.replyUs);
        EXPECT_EQ(adapter.NextSendUs(), c.sentUs) << c.latencyMs << " ms, reply at " << c.replyUs;
        adapter.Advance(c.sentUs);
        EXPECT_EQ(adapter.Ready(), 13u);
    }
}

TEST(UsbAdapter, BytesThatArriveWhileOthersAreHeldGoWithThem) {
    UsbAdapter adapter(16);
    adapter.Take(10, 1 * kMs);
    adapter.Take(10, 9 * kMs);  // the timer set by the first bytes stands
    EXPECT_EQ(adapter.NextSendUs(), 16 * kMs);
    // A late look at the timer sends the held bytes, then takes the new ones on a fresh expiry.
    adapter.Take(5, 20 * kMs);
    EXPECT_EQ(adapter.Ready(), 20u);
    EXPECT_EQ(adapter.NextSendUs(), 32 * kMs);
}

TEST(UsbAdapter, WithoutLatencyBytesPassAsTheLineCarriesThem) {
    UsbAdapter adapter(0);
    EXPECT_FALSE(adapter.On());
    adapter.Take(13, 5);
    EXPECT_EQ(adapter.Ready(), 13u);
    EXPECT_EQ(adapter.NextSendUs(), UsbAdapter::kNever);
    adapter.HandedOn(5);
    EXPECT_EQ(adapter.Ready(), 8u);
}

}  // namespace
}  // namespace vexlon::sim
