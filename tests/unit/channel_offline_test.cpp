// The off-line start and the units' own runs as the host sees them.
#include "channel/offline.h"

#include <gtest/gtest.h>

#include <cstring>

#include "channel/dispatch.h"
#include "channel_bench.h"

namespace vexlon {
namespace {

using sim::Fault;
using sim::Operation;
using Strings = std::vector<std::string>;

// Tests the off-line start and the units' own runs as the host reports them. The fixture brings up
// four channels, runs a download and clears the log, so each test starts from units that have
// already been restarted once. StartOfflineProgrm1Click then reopens the ports, resets every
// channel and restarts every unit. After that the units run by themselves. Their frames are logged
// per channel and counted into the host's totals.
class Offline : public test::ChannelBench {
  protected:
    Offline() : ChannelBench(4) {}
    void SetUp() override {
        test::SetLksPart(h);
        test::FillImages(h);
        // Data-area writes are allowed here, so an off-line run also writes the data area; the
        // data-area comparison at the end of the second test depends on this.
        h.settings.eepWriteAllowed = 1;
        h.chip.programFlags = 0x10;  // the unit writes the data area in its own runs
        h.ch.ChannelCount = 4;
        rig.Connect();
        // Pumping the download to its end is what makes the restart count two after the off-line
        // start.
        RunChannelLoop(h, StartDownload);
        rig.Pump();
        h.log.Clear();
    }
};

TEST_F(Offline, StartReopensThePortsAndRestartsEveryUnit) {
    for (int ch = 1; ch <= 4; ++ch)
        h.GaugeOf(ch).SetProgress(40);
    // The clock is read before the start because the start uses simulated time: 30 ms for each of
    // the four channels, 4 × 30 = 120 ms.
    const std::uint64_t before = f.clock.ms;
    StartOfflineProgrm1Click(h);
    rig.Pump();
    EXPECT_EQ(h.log.NewestLines(), (Strings{"> 09:30:15 Start Off-Line Programming......"}));
    EXPECT_EQ(f.clock.ms - before, 4u * 30u);
    EXPECT_EQ(h.form.ComboBoxCOM.items, (Strings{"COM1", "COM2", "COM3", "COM4"}));
    for (int ch = 1; ch <= 4; ++ch) {
        EXPECT_EQ(h.ch[ch].Connected, 0) << ch;
        // Every channel is reset to disconnected, with 300 time-out ticks and an empty gauge.
        EXPECT_EQ(h.ch[ch].TimeoutTicks, 300) << ch;
        EXPECT_EQ(h.GaugeOf(ch).progress, 0) << ch;
        EXPECT_TRUE(f.Port(ch).open) << ch;
        EXPECT_EQ(rig.Unit(ch).Count(Operation::Restart), 2u) << ch;  // download's and this one
    }
    // Until a unit is identified again its channel takes no command.
    const int writes = f.Port(1).writes;
    RunChannelLoop(h, StartDownload);
    EXPECT_EQ(f.Port(1).writes, writes);
}

TEST_F(Offline, UnitsOwnRunsAreShownAndCounted) {
    StartOfflineProgrm1Click(h);
    rig.Pump();
    h.log.Clear();
    // The fault is on unit 3's second off-line run, so its first run succeeds and its second ends
    // with status 0x21. That makes unit 3 read OK=1, NG=1 and the totals 2 and 1.
    rig.Unit(3).AddFault({.fault = Fault::Status,
                          .operation = Operation::OfflineRun,
                          .occurrence = 2,
                          .status = 0x21});
    ASSERT_TRUE(rig.Unit(1).StartOfflineRun());
    ASSERT_TRUE(rig.Unit(3).StartOfflineRun());
    // Pumping between unit 3's two starts lets the first run finish before the second begins.
    rig.Pump();
    ASSERT_TRUE(rig.Unit(3).StartOfflineRun());
    rig.Pump();
    EXPECT_EQ(Lines(1), (Strings{"Initial Programming Interface ....", "Chip Blank Checking....",
                                 "Do Main Flash Programming....", "Do EEP Data Programming....",
                                 "Do Main Flash Verification....", "Do EEP Data Verification....",
                                 "Progrmming Completed : Successed !", "OK=1, NG=0."}));
    EXPECT_EQ(LastLine(3), "OK=1, NG=1.");
    EXPECT_EQ(Lines(3)[Lines(3).size() - 2], "Progrmming Completed : Failed : Error=0x21!");
    EXPECT_EQ(h.ch.TotalOk, 2u);
    EXPECT_EQ(h.ch.TotalNg, 1u);
    EXPECT_EQ(h.log.NewestLines().back(), ">---------- Total OK Number is : 2, NG is 1 ----------");
    const sim::SimChip& chip = rig.Unit(1).chip();
    // The flash image is compared over 64 KiB and the data area over 1024 bytes.
    EXPECT_EQ(std::memcmp(chip.flash(), h.images.image.data(), 64 * 1024), 0);
    EXPECT_EQ(std::memcmp(chip.data(), h.images.nvm.data(), 1024), 0);
}

}  // namespace
}  // namespace vexlon
