// Closing the channels' ports: each gets its queued bytes written out first, all of them within
// one bound on the host's clock, and every open port is closed at its end, done or not.
#include <gtest/gtest.h>

#include "channel/port_close.h"
#include "host_fixture.h"

namespace vexlon {
namespace {

struct CloseCase {
    const char* name;
    // How long port 3 takes to write out, in clock time; -1: never.
    int drainMs;
    // How far each of its waits moves the clock: as asked (2 ms), more (a busy machine), or not
    // at all (a stuck clock must not hold the close up for ever).
    unsigned msPerWait;
    // When ClosePorts returns, on the clock.
    std::uint64_t endsAtMs;
};

void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class ClosePortsCase : public ::testing::TestWithParam<CloseCase> {};

TEST_P(ClosePortsCase, WritesOutWithinTheBoundThenClosesEveryOpenPort) {
    const CloseCase& c = GetParam();
    test::HostFixture f;
    for (int ch = 1; ch <= 8; ++ch)
        f.Port(ch).open = ch != 6;  // port 6 is not open: nothing to write out or close
    int waits = 0;
    f.Port(3).onWriteOut = [&](unsigned waitMs) {
        ++waits;
        (void)waitMs;
        f.clock.ms += c.msPerWait;
        return c.drainMs >= 0 && f.clock.ms >= static_cast<std::uint64_t>(c.drainMs);
    };
    int sixWrittenOut = 0;
    f.Port(6).onWriteOut = [&](unsigned) { return ++sixWrittenOut, true; };
    int closes = 0;
    for (int ch = 1; ch <= 8; ++ch)
        f.Port(ch).onClose = [&] { ++closes; };

    ClosePorts(f.h(), 1, 8);

    EXPECT_EQ(f.clock.ms, c.endsAtMs);
    for (int ch = 1; ch <= 8; ++ch)
        EXPECT_FALSE(f.Port(ch).open) << ch;
    EXPECT_EQ(closes, 7);
    EXPECT_EQ(sixWrittenOut, 0);
    if (c.msPerWait == 0) {
        EXPECT_EQ(waits, static_cast<int>(kCloseWriteOutMs / 2));  // one 2-ms step a round
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ports, ClosePortsCase,
    ::testing::Values(CloseCase{"DrainsAtOnce", 0, 2, 2},
                      CloseCase{"DrainsAfterTwentyMs", 20, 2, 20},
                      CloseCase{"NeverDrainsEndsAtTheBound", -1, 2, kCloseWriteOutMs},
                      CloseCase{"NeverDrainsWithLongWaitsEndsAtTheBound", -1, 5, kCloseWriteOutMs},
                      CloseCase{"NeverDrainsOnAStuckClock", -1, 0, 0}),
    [](const auto& param) { return std::string(param.param.name); });

// Only the channels asked for are closed.
TEST(ClosePorts, LeavesTheOtherChannelsOpen) {
    test::HostFixture f;
    for (int ch = 1; ch <= 8; ++ch)
        f.Port(ch).open = true;
    ClosePorts(f.h(), 1, 4);
    for (int ch = 1; ch <= 8; ++ch)
        EXPECT_EQ(f.Port(ch).open, ch > 4) << ch;
}

}  // namespace
}  // namespace vexlon
