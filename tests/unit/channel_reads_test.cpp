// The reads of channel 1 against a simulated unit: chip memory, address range, chip ID and
// option bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "channel/dispatch.h"
#include "channel_bench.h"
#include "core/format.h"

namespace vexlon {
namespace {

using Strings = std::vector<std::string>;

// Tests channel 1's reads against a simulated unit holding a programmed chip. Setup fills the
// chip's data area with a pattern that differs from the host buffers, so a read copied into the
// wrong place shows up. Each test starts a read, pumps the rig until the read ends, and then
// checks the buffers, grids, file range and log lines.
class Reads : public test::ChannelBench {
  protected:
    void SetUp() override {
        test::SetLksPart(h);
        rig.Connect();
        sim::SimChip& chip = rig.Unit(1).chip();
        chip.Insert(sim::ChipState::Programmed);
        for (std::size_t i = 0; i < 1024; ++i)
            chip.data()[i] = static_cast<std::uint8_t>(0x33 + i * 5);
        h.log.Clear();
    }
    const sim::SimChip& Chip() { return rig.Unit(1).chip(); }
};

TEST_F(Reads, ChipMemoryFillsTheImageAndTheNvmBuffer) {
    // The 0xEE fill lets the check on byte 1024 prove that the read stops at the data area's 1024
    // bytes.
    h.images.nvm.fill(0xEE);
    StartReadFlash(h, 1);
    rig.Pump();
    EXPECT_EQ(Lines(1), (Strings{"读取芯片Main Flash......", "芯片 ：Main Flash读取成功！",
                                 "芯片 ：读取EEP数据成功！"}));
    EXPECT_EQ(std::memcmp(h.images.image.data(), Chip().flash(), 64 * 1024), 0);
    EXPECT_EQ(std::memcmp(h.images.nvm.data(), Chip().data(), 1024), 0);
    EXPECT_EQ(h.images.nvm[1024], 0xEE);  // beyond the part's data area
    EXPECT_TRUE(h.images.imageLoaded);
    // 4096 rows of 16 bytes show the 64 KiB read. The data-area grid has 1024 / 16 = 64 rows.
    EXPECT_EQ(h.form.HexViewer.rowCount, 4096u);  // both grids show what was read
    EXPECT_EQ(h.form.HexViewer.ByteAt(5, 3), Chip().flash()[5 * 16 + 3]);
    EXPECT_TRUE(h.form.TabSheetEEP.visible);
    EXPECT_EQ(h.form.EEPDataView.rowCount, 64u);
    EXPECT_EQ(h.form.EEPDataView.ByteAt(2, 1), Chip().data()[2 * 16 + 1]);
    // With no image loaded, the file range becomes the whole read, 0 to 0xFFFF.
    EXPECT_EQ(h.images.fileLow, 0u);
    EXPECT_EQ(h.images.fileHigh, 0xFFFFu);
    EXPECT_EQ(h.ch[1].Busy, 0);
    EXPECT_FALSE(h.GaugeOf(1).red);
}

// With an image loaded on this part, the range is kept. Main flash is read in eight requests and
// the data area is not read, so no data-area line is logged.
TEST_F(Reads, ChipMemoryKeepsTheRangeOfALoadedImage) {
    test::SetCptPart(h);
    h.images.imageLoaded = true;
    h.images.fileLow = 0x08000100;
    h.images.fileHigh = 0x08000200;
    StartReadFlash(h, 1);
    rig.Pump();
    EXPECT_EQ(Lines(1), (Strings{"读取芯片Main Flash......", "芯片 ：Main Flash读取成功！"}));
    EXPECT_EQ(h.images.fileLow, 0x08000100u);
    EXPECT_EQ(h.images.fileHigh, 0x08000200u);
    EXPECT_EQ(rig.Unit(1).Count(sim::Operation::ReadMain), 8u);
    EXPECT_EQ(rig.Unit(1).Count(sim::Operation::ReadEep), 0u);
}

// 100 bytes from 0x20 make six full lines of 16 (96 bytes) and a seventh line of 4. Each line is
// the address as "0x%08x : " followed by "%02x " for each byte.
TEST_F(Reads, AddressRangeEndsInAShorterLine) {
    h.readStart = 0x20;
    h.readLength = 100;
    StartReadAddress(h, 1);
    rig.Pump();
    const auto& lines = h.log.NewestLines();
    ASSERT_EQ(lines.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        std::string expected = Format("0x%08x : ", static_cast<unsigned>(0x20 + 16 * i));
        for (std::size_t k = 0; k < (i < 6 ? 16u : 4u); ++k)
            expected += Format("%02x ", Chip().flash()[0x20 + 16 * i + k]);
        EXPECT_EQ(lines[i], expected);
    }
    EXPECT_FALSE(h.GaugeOf(1).red);
    EXPECT_EQ(h.ch[1].Busy, 0);
}

// 1024 bytes make exactly 64 lines. The last line starts at 0x100 + 63 × 16 = 0x4f0 and holds 16
// three-character bytes.
TEST_F(Reads, AddressRangeOfWholeLines) {
    h.readStart = 0x100;
    h.readLength = 1024;
    StartReadAddress(h, 1);
    rig.Pump();
    EXPECT_EQ(h.log.NewestLines().size(), 64u);
    EXPECT_EQ(h.log.NewestLines().back().size(), std::string("0x000004f0 : ").size() + 16 * 3);
}

TEST_F(Reads, ChipIdText) {
    StartReadChipId(h, 1);
    rig.Pump();
    std::string uid;
    for (std::uint8_t b : Chip().uid())
        uid += Format("%02x ", b);
    // 36 characters are 12 bytes at three characters each.
    EXPECT_EQ(uid.size(), 36u);
    EXPECT_EQ(LastLine(1), "芯片 ：UID=" + uid);
    EXPECT_EQ(h.ch[1].OpCode, opIdle);
}

TEST_F(Reads, OptionBytesLine) {
    // Option byte i holds 0x10 + i. The expected line pairs bytes 8 and 9 (0x18, 0x19) into 0x1918
    // and bytes 12 and 13 into 0x1d1c, the higher byte first.
    std::array<std::uint8_t, 128> option{};
    for (std::size_t i = 0; i < option.size(); ++i)
        option[i] = static_cast<std::uint8_t>(0x10 + i);
    rig.Unit(1).chip().WriteOptionBytes(option.data());
    StartReadOptionBytes(h, 1);
    rig.Pump();
    EXPECT_EQ(LastLine(1), "Read Option Data: 0x1918, 0x1d1c, ");
    EXPECT_FALSE(h.GaugeOf(1).red);
}

}  // namespace
}  // namespace vexlon
