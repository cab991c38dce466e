// The port list and the hang-up as the Host sees them through the Qt platform layer, over
// pseudo-terminals the test plays the devices on.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>

#include "channel/transport.h"
#include "event_pump.h"
#include "port_holder.h"
#include "protocol/frame_codec.h"
#include "qt_host.h"
#include "test_pty.h"

namespace vexlon::test {
namespace {

// All three are listed in the table; the Serial entry is skipped although it can be opened, and
// the busy VCP one is skipped because the child holds it, so only the free VCP device remains.
TEST(PortList, OnlyFreeVcpDevicesAreListed) {
    TestPty vcp;
    TestPty other;
    TestPty busy;
    QTemporaryDir dir;
    QtHost q(WriteTable(dir.path().toStdString(),
                        {"\\Device\\VCP0=" + vcp.Path(), "\\Device\\Serial0=" + other.Path(),
                         "\\Device\\VCP1=" + busy.Path()}));
    PortHolder holder(busy.Path());
    ASSERT_TRUE(holder.Holding());
    EXPECT_TRUE(q.platform.devices.TestOpen(other.Path()));  // it could be opened, yet is skipped
    EnumeratePorts(q.h());
    EXPECT_EQ(q.h().form.ComboBoxCOM.items, std::vector<std::string>{vcp.Path()});
    EXPECT_EQ(q.h().form.ComboBoxCOM.text, vcp.Path());
}

TEST(PortList, DeviceGoingAwayDisconnectsItsChannelOnce) {
    std::array<TestPty, 3> ptys;
    QTemporaryDir dir;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < ptys.size(); ++i)
        lines.push_back("\\Device\\VCP" + std::to_string(i) + "=" + ptys[i].Path());
    QtHost q(WriteTable(dir.path().toStdString(), lines));
    // Four channels for three devices. The closing erase at index 1 assumes channel 2's port is
    // the list's second entry.
    q.h().ch.ChannelCount = 4;
    DiscoverDevices(q.h());
    std::vector<std::string> list = q.h().form.ComboBoxCOM.items;
    ASSERT_EQ(list.size(), 3u);
    const std::string gone = q.h().ch[2].PortName;
    ASSERT_TRUE(q.h().Port(2).IsOpen());
    const Bytes sync(std::begin(kSyncFrame), std::end(kSyncFrame));
    // Each device is first sent the sync frame; only channel 2's device then has its master
    // closed.
    for (TestPty& p : ptys) {
        EXPECT_EQ(p.Receive(sync.size()), sync);
        if (p.Path() == gone) p.CloseMaster();
    }
    q.h().ch[2].Connected = 1;  // as if the unit had answered
    EXPECT_TRUE(PumpUntil([&] { return q.Hangups(2) > 0; }));
    // A further 100 ms, so that a second hangup or read errors would be counted before the checks.
    PumpFor(100);
    EXPECT_EQ(q.Hangups(2), 1);
    EXPECT_EQ(q.ReceiveErrors(2), 0);
    EXPECT_EQ(q.h().ch[2].Connected, 0);
    EXPECT_FALSE(q.h().Port(2).IsOpen());
    EXPECT_TRUE(q.h().Port(1).IsOpen());
    EXPECT_TRUE(q.h().Port(3).IsOpen());
    list.erase(list.begin() + 1);
    EXPECT_EQ(q.h().form.ComboBoxCOM.items, list);
}

}  // namespace
}  // namespace vexlon::test
