// The device search and the off-line start wait between ports; the world does not stop
// meanwhile. Units answer, report runs and hang up while the host is still walking the list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "channel/dispatch.h"
#include "channel/offline.h"
#include "channel/transport.h"
#include "channel_bench.h"
#include "frames.h"

namespace vexlon {
namespace {

using sim::Operation;
using Strings = std::vector<std::string>;

std::string Com(int n) {
    return "COM" + std::to_string(n);
}

struct HangupDuringSearch {
    const char* name;
    int channel;       // the channel whose unit hangs up
    std::uint64_t at;  // ms after the search began; port n opens at 10 (n - 1), syncs at 10 n
    unsigned found;    // identifications counted
};

void PrintTo(const HangupDuringSearch& c, std::ostream* os) {
    *os << c.name;
}

class SearchWithHangup : public test::ChannelBench,
                         public ::testing::WithParamInterface<HangupDuringSearch> {
  protected:
    SearchWithHangup() : ChannelBench(4) {}
};

// Port n stays bound to channel n whoever hangs up meanwhile, and every other unit is found.
TEST_P(SearchWithHangup, EveryOtherChannelKeepsItsOwnPort) {
    const HangupDuringSearch& c = GetParam();
    h.ch.ChannelCount = 4;
    for (int n = 1; n <= 4; ++n)
        f.devices.devices.push_back({"\\Device\\VCP" + std::to_string(n), Com(n)});
    rig.KeepRunningDuringWaits();
    f.clock.After(c.at, [&] { Hangup(h, c.channel); });
    DiscoverDevices(h);
    rig.Pump();
    ASSERT_EQ(f.clock.Pending(), 0u);

    Strings left;
    for (int n = 1; n <= 4; ++n) {
        if (n == c.channel) {
            EXPECT_EQ(h.ch[n].Connected, 0);
            EXPECT_FALSE(f.Port(n).open);
            continue;
        }
        left.push_back(Com(n));
        EXPECT_EQ(h.ch[n].PortName, Com(n)) << n;
        EXPECT_EQ(f.Port(n).name, Com(n)) << n;
        EXPECT_EQ(h.ch[n].Connected, 1) << n;
        EXPECT_EQ(rig.Unit(n).Count(Operation::Identify), 1u) << n;
        EXPECT_EQ(Lines(n), Strings{"找到设备：Vexlon200RNQ!"}) << n;
    }
    EXPECT_EQ(h.form.ComboBoxCOM.items, left);
    EXPECT_EQ(h.ch.DevicesFound, c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, SearchWithHangup,
    ::testing::Values(HangupDuringSearch{"FirstBeforeItsSync", 1, 5, 3},
                      HangupDuringSearch{"FirstWhileTheThirdOpens", 1, 25, 4},
                      HangupDuringSearch{"SecondWhileTheFourthOpens", 2, 35, 4},
                      HangupDuringSearch{"ThirdBetweenItsSyncAndTheReply", 3, 32, 3}),
    [](const auto& p) { return std::string(p.param.name); });

class OfflineStartPause : public test::ChannelBench {
  protected:
    OfflineStartPause() : ChannelBench(4) {}
    void SetUp() override {
        test::SetLksPart(h);
        test::FillImages(h);
        h.settings.eepWriteAllowed = 1;
        h.chip.programFlags = 0x10;
        h.ch.ChannelCount = 4;
        rig.Connect();
        RunChannelLoop(h, StartDownload);
        rig.Pump();
        h.log.Clear();
    }
};

// A unit restarted first runs a part while the later ports still settle; the run's report, cut
// across the pauses, is counted once, and every unit is still restarted.
TEST_F(OfflineStartPause, ReportsOfTheFirstUnitsAreCountedWhileTheRestSettle) {
    rig.KeepRunningDuringWaits();
    // Port n opens at 30 (n - 1) and its unit is restarted 30 ms later.
    f.clock.After(35, [&] { ASSERT_TRUE(rig.Unit(1).StartOfflineRun()); });
    f.clock.After(65, [&] { ASSERT_TRUE(rig.Unit(2).StartOfflineRun()); });
    // A report of unit 3 that arrives in two pieces, one in each of the last pauses.
    const test::Bytes report = test::Frame(test::RunReport(0xF0, 0x06, 0, 0));
    const test::Bytes head(report.begin(), report.begin() + 4);
    const test::Bytes tail(report.begin() + 4, report.end());
    f.clock.After(95, [&] { ReceiveData(h, 3, head.data(), head.size()); });
    f.clock.After(115, [&] { ReceiveData(h, 3, tail.data(), tail.size()); });
    StartOfflineProgrm1Click(h);
    ASSERT_EQ(f.clock.Pending(), 0u);
    rig.Run(1000);

    for (int ch = 1; ch <= 4; ++ch) {
        EXPECT_TRUE(f.Port(ch).open) << ch;
        EXPECT_EQ(f.Port(ch).name, Com(ch)) << ch;
        EXPECT_EQ(rig.Unit(ch).Count(Operation::Restart), 2u) << ch;  // download's and this one
        EXPECT_TRUE(rig.Unit(ch).offline()) << ch;
    }
    EXPECT_EQ(LastLine(1), "OK=1, NG=0.");
    EXPECT_EQ(LastLine(2), "OK=1, NG=0.");
    EXPECT_EQ(Lines(3), (Strings{"Progrmming Completed : Successed!", "OK=1, NG=0."}));
    EXPECT_EQ(h.ch.TotalOk, 3u);
    EXPECT_EQ(h.ch.TotalNg, 0u);
    EXPECT_EQ(std::memcmp(rig.Unit(2).chip().flash(), h.images.image.data(), 64 * 1024), 0);
}

// The first unit hangs up while the second port settles: the later channels keep their own
// ports and their units are restarted.
TEST_F(OfflineStartPause, HangupWhileTheNextPortSettlesShiftsNoPort) {
    rig.KeepRunningDuringWaits();
    f.clock.After(45, [&] { Hangup(h, 1); });
    StartOfflineProgrm1Click(h);
    ASSERT_EQ(f.clock.Pending(), 0u);
    rig.Pump();

    EXPECT_FALSE(f.Port(1).open);
    EXPECT_EQ(h.form.ComboBoxCOM.items, (Strings{"COM2", "COM3", "COM4"}));
    for (int ch = 2; ch <= 4; ++ch) {
        EXPECT_TRUE(f.Port(ch).open) << ch;
        EXPECT_EQ(h.ch[ch].PortName, Com(ch)) << ch;
        EXPECT_EQ(f.Port(ch).name, Com(ch)) << ch;
        EXPECT_EQ(rig.Unit(ch).Count(Operation::Restart), 2u) << ch;
    }
}

}  // namespace
}  // namespace vexlon
