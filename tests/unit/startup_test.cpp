/*
 * Exercises the window's start-up and exit handlers against a fake host. FormShow lays out four or
 * eight channels from the number of ports the device list gives. When the units claim is refused,
 * the first DiscoverDevices call that gets the units decides instead. Timer2Timer runs the
 * deferred device search. IndexOf compares log-line positions, so the tests also fix the order of
 * start-up steps. The temporary folder is the working directory, so files written on exit land in
 * it.
 */
#include "app/startup.h"
#include "channel/transport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host_fixture.h"
#include "temp_dir.h"

namespace vexlon {
namespace {

// Members are built in declaration order, so the folder exists before the working directory moves
// into it, and the host is made after that; destruction runs in reverse.
class Startup : public ::testing::Test {
  protected:
    test::TempDir dir;
    test::WorkingDirectory cwd{dir.Path()};
    test::HostFixture f;
    Host& h() { return f.h(); }

    // Port i gets device name \Device\VCPi and port name COM(i+1), so AddPorts(3) lists COM1 to
    // COM3 on VCP0 to VCP2.
    void AddPorts(int count) {
        for (int i = 0; i < count; ++i)
            f.devices.devices.push_back(
                {"\\Device\\VCP" + std::to_string(i), "COM" + std::to_string(i + 1)});
    }
    // Returns the position of the first newest log line containing the piece, or -1, so tests can
    // compare positions to check which line came first.
    std::ptrdiff_t IndexOf(const std::string& piece) const {
        const auto& lines = f.host->log.NewestLines();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(piece) != std::string::npos) return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
};

// Five ports already need the eight-channel layout: gauge 1 moves up from 393 to 317 (76 pixels)
// and the info memo shrinks from 356 to 278.
TEST_F(Startup, FourPortsGiveFourChannelsFiveGiveEight) {
    AddPorts(4);
    FormShow(h(), {});
    EXPECT_EQ(h().ch.ChannelCount, 4);
    EXPECT_FALSE(h().GaugeOf(5).visible);
    EXPECT_TRUE(h().GaugeOf(4).visible);
    EXPECT_EQ(h().GaugeOf(1).top, 393);
    EXPECT_EQ(h().form.InfoMemoHeight, 356);

    test::HostFixture g;
    for (int i = 0; i < 5; ++i)
        g.devices.devices.push_back(
            {"\\Device\\VCP" + std::to_string(i), "COM" + std::to_string(i + 1)});
    FormShow(g.h(), {});
    EXPECT_EQ(g.h().ch.ChannelCount, 8);
    EXPECT_TRUE(g.h().GaugeOf(8).visible);
    EXPECT_EQ(g.h().GaugeOf(1).top, 317);
    EXPECT_EQ(g.h().GaugeOf(8).top, 450);
    EXPECT_EQ(g.h().form.InfoMemoHeight, 278);
}

// Another program had the units when the window showed, so it could list none of their ports;
// the search that gets them lays out as many channels as it finds.
TEST_F(Startup, TheFirstSearchThatHasTheUnitsDecidesTheChannelCount) {
    AddPorts(8);
    std::string holder = "the units are in use by PID 7 (vexlon-cli auto, since 08:12:40)";
    h().claimUnits = [&holder] { return holder; };
    FormShow(h(), {});
    // With the claim refused, only four channels are laid out though eight ports exist, and a
    // search that is still refused keeps that count.
    EXPECT_EQ(h().ch.ChannelCount, 4);
    EXPECT_FALSE(h().GaugeOf(5).visible);
    DiscoverDevices(h());
    EXPECT_EQ(h().ch.ChannelCount, 4);

    // An empty string from claimUnits means the claim is granted, so this search finds all eight
    // ports and lays out eight channels.
    holder.clear();
    DiscoverDevices(h());
    EXPECT_EQ(h().ch.ChannelCount, 8);
    EXPECT_TRUE(h().GaugeOf(8).visible);
    EXPECT_EQ(h().GaugeOf(1).top, 317);
    EXPECT_EQ(h().form.InfoMemoHeight, 278);
    EXPECT_EQ(f.Port(8).name, "COM8");
}

// A port the user may not open is named, not silently left out; a port another program holds
// is left out as before, and the search names the forbidden one again.
TEST_F(Startup, PortsWithoutPermissionAreNamed) {
    AddPorts(3);
    f.devices.forbidden = {"COM2"};
    f.devices.busy = {"COM3"};
    FormShow(h(), {});
    EXPECT_EQ(h().form.ComboBoxCOM.items, std::vector<std::string>{"COM1"});
    const std::string line = "Port COM2 (\\Device\\VCP1) cannot be opened: no permission to use it";
    ASSERT_GE(IndexOf(line), 0);
    EXPECT_EQ(IndexOf("Port COM3"), -1);
    // The log is cleared first, so the line found afterwards proves the timer's search names the
    // forbidden port again.
    h().log.Clear();
    Timer2Timer(h());
    EXPECT_GE(IndexOf(line), 0);
}

TEST_F(Startup, MissingFirmwareIsToldBeforeTheProjectAndDiscovery) {
    AddPorts(1);
    std::ptrdiff_t linesAtBox = -1;
    // Records how many log lines existed when the missing-firmware box came up; expecting firmware
    // + 1 means the line was logged just before the box.
    f.dialogs.onBox = [&](const test::BoxRecord& box) {
        if (box.text == "文件\"VexlonRNQ.FWR\"没有找到，请确认！")
            linesAtBox = static_cast<std::ptrdiff_t>(h().log.NewestLines().size());
    };
    // Only the first argument is taken as the project; the second is ignored.
    FormShow(h(), {(dir / "job.vxp"), "ignored"});
    const auto firmware = IndexOf("File of \"VexlonRNQ.FWR\" not Found!");
    const auto project = IndexOf("job.vxp");
    ASSERT_GE(firmware, 0);
    ASSERT_GT(project, firmware);
    EXPECT_EQ(linesAtBox, firmware + 1);
    EXPECT_TRUE(h().startedWithProject);
    EXPECT_EQ(h().projectArgument, (dir / "job.vxp"));
    // The show only marks discovery as pending. The first timer tick runs it after the project
    // line. The second tick adds no lines because the flag was cleared.
    EXPECT_EQ(IndexOf("查找设备"), -1);
    EXPECT_TRUE(h().discoveryPending);
    Timer2Timer(h());
    EXPECT_GT(IndexOf("查找设备1............"), project);
    EXPECT_FALSE(h().discoveryPending);
    const auto lines = h().log.NewestLines().size();
    Timer2Timer(h());
    EXPECT_EQ(h().log.NewestLines().size(), lines);
}

TEST_F(Startup, ExitWithFourChannelsClosesPortsOneToFourThenWritesTheRunLog) {
    AddPorts(4);
    FormShow(h(), {});
    for (int n = 1; n <= 8; ++n)
        f.Port(n).open = true;
    for (int i = 0; i < 7; ++i)
        h().log.AddInfoLine("line");
    std::vector<int> closed;
    bool logExistedAtClose = false;
    const auto logDir = std::filesystem::path(dir.Path()) / "RNQxLogS";
    for (int n = 1; n <= 8; ++n) {
        // Each close records its channel and whether the run-log folder already held a file, which
        // shows the log is written only after the ports close.
        f.Port(n).onClose = [&, n] {
            closed.push_back(n);
            logExistedAtClose |=
                std::filesystem::exists(logDir) && !std::filesystem::is_empty(logDir);
        };
    }
    SpdBtnExitClick(h());
    FormClose(h());
    EXPECT_EQ(closed, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(f.Port(5).open);
    EXPECT_FALSE(logExistedAtClose);
    EXPECT_FALSE(std::filesystem::is_empty(logDir));
}

}  // namespace
}  // namespace vexlon
