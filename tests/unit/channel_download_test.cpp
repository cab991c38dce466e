// Download of a job into a unit's own memory, with and without the data area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "channel/dispatch.h"
#include "channel/operation.h"
#include "channel_bench.h"
#include "frames.h"
#include "protocol/packet_crc.h"

namespace vexlon {
namespace {

using sim::Fault;
using sim::Operation;
using test::Bytes;
using Strings = std::vector<std::string>;

// Channel 1 downloads the 64-KB LKS image through one simulated unit.
class Download : public test::ChannelBench {
  protected:
    void SetUp() override {
        test::SetLksPart(h);
        test::FillImages(h);
        // The job is configured under the part name shown in the form; the test below expects that
        // name in the unit's job.
        h.form.MCUNameEdit.text = h.chip.partName;
        rig.Connect();
        // Clearing the log and the written bytes leaves only the download itself for the checks.
        h.log.Clear();
        f.Port(1).written.clear();
    }
    // (code, parameter) of every request written to channel 1.
    std::vector<std::pair<int, int>> Requests() const {
        std::vector<std::pair<int, int>> out;
        // Port index 0 is channel 1.
        for (const Bytes& p : test::Unframe(f.ports[0].written))
            out.emplace_back(p[0], GetLe16(&p[1]));
        return out;
    }
    // A configure request 0x53, then one 0x55 block for every 4 KB with its offset in KB (0, 4, …,
    // 60). Next comes a block at 64 for the data area when it is sent, and last the restart
    // request.
    static std::vector<std::pair<int, int>> Expected(bool dataArea) {
        std::vector<std::pair<int, int>> out{{0x53, 0}};
        for (int kb = 0; kb < 64; kb += 4)
            out.emplace_back(0x55, kb);
        if (dataArea) out.emplace_back(0x55, 64);
        out.emplace_back(0x8A, 0x4552);  // "RE" of the restart request
        return out;
    }
};

TEST_F(Download, WithDataAreaSendsItBehindTheMainImage) {
    h.settings.eepWriteAllowed = 1;
    RunChannelLoop(h, StartDownload);
    rig.Pump();
    EXPECT_EQ(Requests(), Expected(true));
    EXPECT_EQ(Lines(1), (Strings{"开始下载数据......", "Mian Flash下载完成,开始下载EEP数据......",
                                 "数据下载成功！"}));
    EXPECT_EQ(h.ch[1].Busy, 0);
    EXPECT_FALSE(h.GaugeOf(1).red);
    const sim::UnitJob& job = rig.Unit(1).job();
    ASSERT_TRUE(job.configured);
    EXPECT_EQ(job.partName, "LKS32MC088R8Tx");
    EXPECT_EQ(job.part.flashSizeKB, 64);
    EXPECT_EQ(std::memcmp(job.memory.data(), h.images.image.data(), 64 * 1024), 0);
    // The data area follows the 64-KB main image in the unit's memory. Its 1 KB of content fills
    // the start of a 4-KB slot, and the rest of the slot stays erased at 0xFF.
    const std::uint8_t* data = job.memory.data() + 64 * 1024;
    EXPECT_EQ(std::memcmp(data, h.images.nvm.data(), 1024), 0);
    EXPECT_TRUE(std::all_of(data + 1024, data + 4096, [](std::uint8_t b) { return b == 0xFF; }));
    // The restart request takes the unit offline once the download succeeds.
    EXPECT_TRUE(rig.Unit(1).offline());
}

TEST_F(Download, WithoutDataAreaEndsAfterTheMainImage) {
    RunChannelLoop(h, StartDownload);
    rig.Pump();
    EXPECT_EQ(Requests(), Expected(false));
    EXPECT_EQ(Lines(1), (Strings{"开始下载数据......", "数据下载成功！"}));
    EXPECT_EQ(rig.Unit(1).job().dataBytes, 0u);
    EXPECT_TRUE(rig.Unit(1).offline());
}

// The third block is refused with status 0x55. No further block is sent and no restart follows, so
// the unit stays online and the gauge turns red.
TEST_F(Download, RefusedBlockEndsTheDownloadWithoutRestart) {
    rig.Unit(1).AddFault({.fault = Fault::Status,
                          .operation = Operation::DownloadBlock,
                          .occurrence = 3,
                          .status = 0x55});
    RunChannelLoop(h, StartDownload);
    rig.Pump();
    EXPECT_EQ(LastLine(1), "地址空间超出芯片范围！");
    EXPECT_TRUE(h.GaugeOf(1).red);
    EXPECT_EQ(rig.Unit(1).Count(Operation::DownloadBlock), 3u);
    EXPECT_EQ(rig.Unit(1).Count(Operation::Restart), 0u);
    EXPECT_FALSE(rig.Unit(1).offline());
}

}  // namespace
}  // namespace vexlon
