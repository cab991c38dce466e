#include "server/line_pacer.h"

#include <gtest/gtest.h>

namespace vexlon::sim {
namespace {

TEST(LinePacer, CarriesOneByteEveryElevenMicroseconds) {
    LinePacer line(true);
    line.Arrived(1000);
    EXPECT_EQ(line.Due(1000, 100), 0u);
    EXPECT_EQ(line.Due(1010, 100), 0u);
    EXPECT_EQ(line.Due(1011, 100), 1u);
    EXPECT_EQ(line.Due(1000 + 11 * 40 + 5, 100), 40u);
    EXPECT_EQ(line.Due(1000 + 11 * 500, 100), 100u);  // never more than is queued
    line.Consume(40);
    EXPECT_EQ(line.DueAtUs(10), 1000u + 11 * 50);
    EXPECT_EQ(line.Due(1000 + 11 * 50, 60), 10u);
    // Bytes that arrive while the line is still busy queue behind the others; an idle line
    // does not bank time for a later burst.
    line.Consume(60);
    line.Arrived(1000 + 11 * 90);
    EXPECT_EQ(line.DueAtUs(1), 1000u + 11 * 101);
    line.Arrived(50000);
    EXPECT_EQ(line.Due(50000 + 11 * 3, 100), 3u);
}

TEST(LinePacer, WithoutPacingEverythingIsDueAtOnce) {
    LinePacer line(false);
    line.Arrived(1000);
    EXPECT_EQ(line.Due(1000, 4096), 4096u);
    EXPECT_EQ(line.DueAtUs(4096), 0u);
}

}  // namespace
}  // namespace vexlon::sim
