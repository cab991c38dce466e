// The host through the Qt platform layer against vexlon-sim's units on pseudo-terminals: device
// search, a unit that hangs up in the middle of a run, and a whole automatic run.
#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>

#include "channel/dispatch.h"
#include "channel/offline.h"
#include "channel/transport.h"
#include "event_pump.h"
#include "qt_host.h"
#include "sim_process.h"
#include "test_parts.h"

namespace vexlon::test {
namespace {

// A 64-KB part with a 1-KB data area, and an image to program into it.
void PrepareJob(Host& h) {
    SetLksPart(h.chip);
    for (std::size_t i = 0; i < 0x10000; ++i)
        h.images.image[i] = static_cast<std::uint8_t>((i * 13) ^ (i >> 9));
    h.images.imageLoaded = true;
}

std::vector<std::string> SortedPorts(const SimProcess& sim) {
    std::vector<std::string> ports;
    for (const SerialDevice& d : sim.Units())
        ports.push_back(d.portName);
    std::sort(ports.begin(), ports.end());
    return ports;
}

// The simulator, a host on the Qt platform with its 10-ms tick, and the device search done.
class SimUnits : public ::testing::Test {
  protected:
    void Start(const QStringList& options, int units) {
        sim = std::make_unique<SimProcess>(options);
        ASSERT_TRUE(sim->Ready());
        q = std::make_unique<QtHost>(sim->TablePath());
        PrepareJob(q->h());
        QObject::connect(&tick, &QTimer::timeout, [this] { Timer1Timer(q->h()); });
        tick.start(10);
        DiscoverDevices(q->h());
        ASSERT_TRUE(PumpUntil([&] { return q->Connected(1, units); }));
    }
    void TearDown() override {
        if (sim) {
            EXPECT_EQ(sim->Stop(), 0);  // the simulator ended cleanly on SIGTERM
        }
    }
    // The channel the device search bound to the unit (units are numbered in table order,
    // channels in the list's text order).
    int ChannelOf(int unit) const {
        const std::string port = sim->Units().at(static_cast<std::size_t>(unit - 1)).portName;
        for (int n = 1; n <= kMaxChannels; ++n)
            if (q->h().ch[n].PortName == port) return n;
        return 0;
    }
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<QtHost> q;
    QTimer tick;
};

TEST_F(SimUnits, SearchBindsEightUnitsInTheListsTextOrder) {
    Start({"--units", "8"}, 8);
    const std::vector<std::string> ports = SortedPorts(*sim);
    EXPECT_EQ(q->h().form.ComboBoxCOM.items, ports);
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(q->h().ch[n].PortName, ports[static_cast<std::size_t>(n - 1)]);
        EXPECT_TRUE(q->LogHas("Channel " + std::to_string(n) + ": 找到设备：Vexlon200RNQ!")) << n;
    }
    EXPECT_EQ(q->h().ch.DevicesFound, 8);
    EXPECT_EQ(q->h().form.InfoPanel, "Vexlon200RNQ");
}

TEST_F(SimUnits, UnitThatAnswersNoSyncStaysUnconnected) {
    Start({"--units", "3", "--fault", "2:no-reply@identify"}, 0);
    const int silent = ChannelOf(2);
    ASSERT_NE(silent, 0);
    ASSERT_TRUE(PumpUntil([&] { return q->h().ch.DevicesFound == 2; }));
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(q->h().ch[n].Connected, n == silent ? 0 : 1) << n;
    EXPECT_TRUE(q->h().Port(silent).IsOpen());
}

TEST_F(SimUnits, UnitHangingUpMidRunLeavesTheOthersToFinish) {
    // Step 1 is the sync frame, 2 the blank check, 3 onwards the programming blocks.
    Start({"--units", "4", "--fault", "3:hangup-at-step:5"}, 4);
    const int gone = ChannelOf(3);
    ASSERT_NE(gone, 0);
    std::vector<std::string> list = q->h().form.ComboBoxCOM.items;
    RunChannelLoop(q->h(), StartAutoProgram);
    ASSERT_TRUE(PumpUntil([&] { return q->h().ch.OnlineCounter == 3 && q->Hangups(gone) > 0; }));
    PumpFor(100);  // a storm of errors from the closed terminal would arrive meanwhile
    EXPECT_EQ(q->Hangups(gone), 1);
    EXPECT_EQ(q->ReceiveErrors(gone), 0);
    EXPECT_EQ(q->h().ch[gone].Connected, 0);
    EXPECT_FALSE(q->h().Port(gone).IsOpen());
    list.erase(list.begin() + (gone - 1));
    EXPECT_EQ(q->h().form.ComboBoxCOM.items, list);
    for (int n = 1; n <= 4; ++n) {
        if (n == gone) continue;
        EXPECT_EQ(q->h().ch[n].OpCode, opIdle) << n;
        EXPECT_FALSE(q->h().GaugeOf(n).red) << n;
        EXPECT_TRUE(q->LogHas("Channel " + std::to_string(n) + ": 芯片 ：Flash数据校验成功！"));
    }
}

TEST_F(SimUnits, AutomaticRunOnEightUnits) {
    Start({"--units", "8"}, 8);
    RunChannelLoop(q->h(), StartAutoProgram);
    ASSERT_TRUE(PumpUntil([&] { return q->h().ch.OnlineCounter == 8; }));
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(q->h().ch[n].Busy, 0) << n;
        EXPECT_EQ(q->h().ch[n].OpCode, opIdle) << n;
        EXPECT_FALSE(q->h().GaugeOf(n).red) << n;
        EXPECT_TRUE(q->LogHas("Channel " + std::to_string(n) + ": 芯片 ：Flash数据校验成功！"));
    }
    EXPECT_EQ(q->h().form.StatusBar1[3], "联机计数器：8");
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(q->Hangups(n) + q->ReceiveErrors(n), 0);
}

// In off-line mode the simulator puts a part into each socket every report interval; the
// units run the downloaded job by themselves and the host counts their run reports.
TEST_F(SimUnits, OfflineUnitsRunByThemselvesAndReport) {
    Start({"--units", "2", "--report-interval", "20"}, 2);
    q->h().ch.ChannelCount = 4;
    RunChannelLoop(q->h(), StartDownload);
    ASSERT_TRUE(PumpUntil([&] {
        return q->LogHas("Channel 1: 数据下载成功！") && q->LogHas("Channel 2: 数据下载成功！");
    }));
    StartOfflineProgrm1Click(q->h());
    ASSERT_TRUE(PumpUntil([&] { return q->h().ch[1].OkCount >= 2 && q->h().ch[2].OkCount >= 2; }));
    EXPECT_EQ(q->h().ch.TotalNg, 0u);
    EXPECT_EQ(q->h().ch.TotalOk, q->h().ch[1].OkCount + q->h().ch[2].OkCount);
}

}  // namespace
}  // namespace vexlon::test
