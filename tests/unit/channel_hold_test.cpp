// Channels held after repeated failures, with simulated units: the count, the hold line, the
// pass-over by the channel loop while the other channels run, the record of the failure that
// held, and the releases.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "channel/channel_hold.h"
#include "channel/dispatch.h"
#include "channel/transport.h"
#include "channel_bench.h"
#include "vector_sink.h"

namespace vexlon {
namespace {

using sim::Fault;
using sim::Operation;

class ReleaseSink : public test::VectorSink {
  public:
    std::vector<int> released;
    std::vector<std::string> sockets;
    void Released(const std::string&, int channel, const std::string& socket,
                  std::int64_t) override {
        released.push_back(channel);
        sockets.push_back(socket);
    }
};

class Hold : public test::ChannelBench {
  protected:
    Hold() : test::ChannelBench(3) {}
    void SetUp() override {
        test::SetLksPart(h);
        test::FillImages(h);
        Connect();
        h.records.sink = &sink;
        SetHoldSetting(h, HoldSetting{true, 2});
        h.log.Clear();
    }
    void Auto() {
        RunChannelLoop(h, StartAutoProgram);
        rig.Pump();
    }
    void FailPrograms(int ch) {
        rig.Unit(ch).AddFault(
            {.fault = Fault::Status, .operation = Operation::ProgramMain, .status = 0x2C});
    }
    // The rig's ports, the second unit's adapter with a serial number of its own.
    void Connect() {
        rig.Connect();
        f.devices.devices[1].socket = "A50285BI";
        DiscoverDevices(h);
        rig.Pump();
    }
    std::uint32_t BlankChecks(int ch) { return rig.Unit(ch).Count(Operation::BlankCheck); }
    std::vector<bool> HeldFlags(int ch) const {
        std::vector<bool> out;
        for (const Record& r : sink.records)
            if (r.channel == ch) out.push_back(r.held);
        return out;
    }
    bool Logged(const std::string& line) const {
        const auto& lines = h.log.NewestLines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.size() >= line.size() &&
                   l.compare(l.size() - line.size(), line.size(), line) == 0;
        });
    }

    ReleaseSink sink;
};

TEST_F(Hold, TwoFailuresHoldTheChannelAndTheThirdAutoPassesItOver) {
    FailPrograms(2);
    Auto();
    EXPECT_FALSE(IsHeld(h, 2));
    EXPECT_FALSE(h.GaugeOf(2).held);
    Auto();
    ASSERT_TRUE(IsHeld(h, 2));
    // The hold line follows the failure's own line, with the channel's label.
    const std::vector<std::string> lines = Lines(2);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Flash Memory错误！");
    EXPECT_EQ(lines.back(), "held after 2 failures in a row");
    EXPECT_TRUE(Logged(" Channel 2: held after 2 failures in a row"));
    EXPECT_TRUE(h.GaugeOf(2).held);
    EXPECT_EQ(h.GaugeOf(2).caption, "held after 2 failures in a row");
    EXPECT_EQ(HeldFlags(2), (std::vector<bool>{false, true}));
    EXPECT_EQ(HeldFlags(1), (std::vector<bool>{false, false}));

    const std::uint32_t online = h.ch.OnlineCounter;
    const std::uint32_t checks = BlankChecks(2);
    Auto();
    EXPECT_EQ(BlankChecks(2), checks);          // nothing went to the held unit
    EXPECT_EQ(h.ch.OnlineCounter, online + 2);  // channels 1 and 3 still ran
    EXPECT_EQ(LastLine(2), "held, passed over");
    EXPECT_EQ(HeldFlags(2).size(), 2u);  // a channel passed over makes no record

    // Every chip command passes it over; the download still keeps the unit's image current.
    RunChannelLoop(h, StartBlankCheck);
    rig.Pump();
    EXPECT_EQ(BlankChecks(2), checks);
    RunChannelLoop(h, StartDownload);
    EXPECT_EQ(h.ch[2].Busy, 1);
    rig.Pump();
    EXPECT_TRUE(IsHeld(h, 2));
}

TEST_F(Hold, ReleaseRunsTheChannelAgainAndCountsFromZero) {
    FailPrograms(2);
    Auto();
    Auto();
    ASSERT_TRUE(IsHeld(h, 2));
    ReleaseChannel(h, 2);
    EXPECT_FALSE(IsHeld(h, 2));
    EXPECT_FALSE(h.GaugeOf(2).held);
    EXPECT_EQ(h.GaugeOf(2).caption, "");
    EXPECT_EQ(LastLine(2), "released");
    EXPECT_EQ(sink.released, (std::vector<int>{2}));
    EXPECT_EQ(sink.sockets, (std::vector<std::string>{"A50285BI"}));
    // Still failing: it takes two failures again.
    const std::uint32_t checks = BlankChecks(2);
    Auto();
    EXPECT_EQ(BlankChecks(2), checks + 1);
    EXPECT_FALSE(IsHeld(h, 2));
    Auto();
    EXPECT_TRUE(IsHeld(h, 2));
    // A release of a channel that is not held changes nothing and tells nothing.
    ReleaseChannel(h, 1);
    EXPECT_EQ(sink.released, (std::vector<int>{2}));
    EXPECT_NE(LastLine(1), "released");
}

TEST_F(Hold, AGoodPartStartsTheCountAgain) {
    FailPrograms(2);
    Auto();
    rig.Unit(2).ClearFaults();
    Auto();
    FailPrograms(2);
    Auto();
    EXPECT_FALSE(IsHeld(h, 2));
    Auto();
    EXPECT_TRUE(IsHeld(h, 2));
}

TEST_F(Hold, WhatCountsAsAFailedPart) {
    // A time-out is a failed part; a blank check's failure tells about the chip, not a part.
    rig.Unit(2).AddFault({.fault = Fault::NoReply, .operation = Operation::ProgramMain});
    Auto();
    rig.Run(6000);
    EXPECT_TRUE(h.ch.OutcomeOf(2).failed);
    EXPECT_EQ(h.hold.Of(2).failuresInRow, 1);
    rig.Unit(2).ClearFaults();
    rig.Unit(2).AddFault(
        {.fault = Fault::Status, .operation = Operation::BlankCheck, .status = 0x0B});
    RunChannelLoop(h, StartBlankCheck);
    rig.Pump();
    EXPECT_TRUE(h.ch.OutcomeOf(2).failed);
    EXPECT_EQ(h.hold.Of(2).failuresInRow, 1);
    EXPECT_FALSE(IsHeld(h, 2));
    // Nor do a read's failures: channel 1 fails two reads and stays unjudged.
    rig.Unit(1).AddFault(
        {.fault = Fault::Status, .operation = Operation::ReadChipId, .status = 0x0B});
    rig.Unit(1).AddFault(
        {.fault = Fault::Status, .operation = Operation::ReadMain, .status = 0x0B});
    for (const auto start : {StartReadChipId, StartReadFlash}) {
        start(h, 1);
        rig.Pump();
        EXPECT_TRUE(h.ch.OutcomeOf(1).failed);
    }
    EXPECT_EQ(h.hold.Of(1).failuresInRow, 0);
    EXPECT_FALSE(IsHeld(h, 1));
    // Program alone is a part too.
    rig.Unit(2).ClearFaults();
    FailPrograms(2);
    RunChannelLoop(h, StartProgram);
    rig.Pump();
    EXPECT_TRUE(IsHeld(h, 2));
}

TEST_F(Hold, OffNeverHoldsAndADeviceSearchReleasesAll) {
    SetHoldSetting(h, HoldSetting{false, 2});
    FailPrograms(2);
    Auto();
    Auto();
    Auto();
    EXPECT_FALSE(IsHeld(h, 2));
    SetHoldSetting(h, HoldSetting{true, 2});
    Auto();
    ASSERT_TRUE(IsHeld(h, 2));
    // Channel 3 has one failure to its name, channel 1 none: the search clears both counts, and
    // the records keep the release of each socket that had one, by the socket it was bound to.
    rig.Unit(3).AddFault(
        {.fault = Fault::Status, .operation = Operation::ProgramMain, .status = 0x2C});
    RunChannelLoop(h, StartProgram);
    rig.Pump();
    ASSERT_EQ(h.hold.Of(3).failuresInRow, 1);
    sink.released.clear();
    sink.sockets.clear();
    DiscoverDevices(h);
    EXPECT_FALSE(IsHeld(h, 2));
    EXPECT_EQ(h.hold.Of(2).failuresInRow, 0);
    EXPECT_EQ(h.hold.Of(3).failuresInRow, 0);
    EXPECT_FALSE(h.GaugeOf(2).held);
    EXPECT_EQ(sink.released, (std::vector<int>{2, 3}));
    EXPECT_EQ(sink.sockets, (std::vector<std::string>{"A50285BI", "COM3"}));
    // Switching holding off releases a held channel.
    Connect();
    Auto();
    Auto();
    ASSERT_TRUE(IsHeld(h, 2));
    SetHoldSetting(h, HoldSetting{false, 2});
    EXPECT_FALSE(IsHeld(h, 2));
}

// Records carry the socket the search bound the channel to: the adapter's identity where the
// system gave one, the port's name otherwise.
TEST_F(Hold, RecordsNameTheSocketOfTheirChannel) {
    Auto();
    ASSERT_FALSE(sink.records.empty());
    for (const Record& r : sink.records) {
        SCOPED_TRACE(r.channel);
        EXPECT_EQ(r.socket, r.channel == 2 ? "A50285BI" : r.port);
        EXPECT_EQ(r.port, "COM" + std::to_string(r.channel));
    }
}

TEST(HoldSetting, AfterIsKeptWithinItsRange) {
    for (const auto& [given, kept] : std::vector<std::pair<int, int>>{
             {0, 2}, {1, 2}, {2, 2}, {3, 3}, {20, 20}, {21, 20}, {-5, 2}}) {
        test::HostFixture f;
        SetHoldSetting(f.h(), HoldSetting{true, given});
        EXPECT_EQ(f.h().hold.setting.after, kept) << given;
    }
    EXPECT_FALSE(HoldSetting{}.on);
    EXPECT_EQ(HoldSetting{}.after, 3);
}

}  // namespace
}  // namespace vexlon
