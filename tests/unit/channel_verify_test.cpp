// Verification differences, the mismatch box, and data replies too short for their handler.
#include <gtest/gtest.h>

#include <cstring>

#include "channel/dispatch.h"
#include "channel/operation.h"
#include "channel/transport.h"
#include "channel_bench.h"
#include "frames.h"

namespace vexlon {
namespace {

using test::Bytes;

class Mismatch : public test::ChannelBench {
  protected:
    Mismatch() : ChannelBench(3) {}
    void SetUp() override {
        test::SetCptPart(h);
        test::FillImages(h);
        rig.Connect();
        // The chip on channel 3 holds the image with two bytes of one row changed, and one
        // more in a later row.
        sim::SimChip& chip = rig.Unit(3).chip();
        std::memcpy(chip.flash(), h.images.image.data(), 32 * 1024);
        chip.flash()[8192 + 0x32] ^= 0xFF;
        chip.flash()[8192 + 0x35] ^= 0x0F;
        chip.flash()[8192 + 0x70] ^= 0x01;
        h.log.Clear();
    }
    // The box for a difference at an image offset, on channel 3.
    std::string Box(std::size_t offset) {
        char text[100];
        std::snprintf(text, sizeof text, "Chip 3: Buffer Address 0x%08zx = 0x%02x, Chip = 0x%02x",
                      0x08000000 + offset, h.images.image[offset],
                      rig.Unit(3).chip().flash()[offset]);
        return text;
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : f.dialogs.boxes) {
            EXPECT_EQ(b.icon, BoxIcon::Error);
            EXPECT_EQ(b.buttons, BoxButtons::YesAbort);
            out.push_back(b.text);
        }
        return out;
    }
};

TEST_F(Mismatch, YesGoesOnWithTheRowThenTheVerifyFails) {
    f.dialogs.answers = {BoxAnswer::Yes, BoxAnswer::Yes};
    StartVerify(h, 3);
    rig.Pump();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Box(8192 + 0x32), Box(8192 + 0x35)}));
    EXPECT_EQ(LastLine(3), "数据校验错误！");
    EXPECT_TRUE(h.GaugeOf(3).red);
    EXPECT_EQ(h.ch[3].Busy, 0);
    EXPECT_EQ(rig.Unit(3).Count(sim::Operation::ReadMain), 3u);  // no block after the bad one
}

TEST_F(Mismatch, AbortStopsAtTheFirstDifference) {
    f.dialogs.answers = {BoxAnswer::Abort};
    StartVerify(h, 3);
    rig.Pump();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Box(8192 + 0x32)}));
    EXPECT_EQ(LastLine(3), "数据校验错误！");
}

TEST_F(Mismatch, FramesArrivingWhileTheBoxIsOpenWaitForTheHandler) {
    f.dialogs.answers = {BoxAnswer::Yes, BoxAnswer::Yes};
    int opened = 0;
    f.dialogs.onBox = [&](const test::BoxRecord&) {
        if (opened++ > 0) return;
        // A run report and a stray reply come in on the same channel meanwhile.
        Bytes bytes = test::Frame(test::RunReport(0x20, 0, 0, 0));
        const Bytes reply = test::Frame(test::Reply(Bytes(4096, 0x00), 0x9B));
        bytes.insert(bytes.end(), reply.begin(), reply.end());
        ReceiveData(h, 3, bytes.data(), bytes.size());
        EXPECT_EQ(h.ch[3].Busy, 1);
    };
    StartVerify(h, 3);
    rig.Pump();
    // The second box still shows what the chip sent, and both queued frames come after the
    // handler's own end.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Box(8192 + 0x32), Box(8192 + 0x35)}));
    const auto lines = Lines(3);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "数据校验错误！");
    EXPECT_EQ(lines.back(), "Chip Blank Checking....");
    EXPECT_EQ(h.ch[3].Busy, 0);
    EXPECT_EQ(h.ch[3].OpCode, opIdle);
}

// A data reply that does not carry what its handler reads is a packet error, never a success
// and never a comparison of what an earlier packet left in the buffer.
struct ShortReply {
    const char* name;
    Starter start;
    Bytes reply;
    std::string line;
};

void PrintTo(const ShortReply& c, std::ostream* os) {
    *os << c.name;
}

class ShortReplies : public ::testing::TestWithParam<ShortReply> {
  protected:
    test::HostFixture f;
};

TEST_P(ShortReplies, EndTheOperationAsAPacketError) {
    const ShortReply& c = GetParam();
    Host& h = f.h();
    test::SetCptPart(h);
    test::FillImages(h);
    h.readStart = 0x08000000;
    h.readLength = 100;
    f.Port(1).open = true;
    h.ch[1].Connected = 1;
    // What a previous reply left in the packet buffer: the image's own bytes.
    std::memcpy(h.Link(1).packet.data() + 8, h.images.image.data(), 4096);
    const std::vector<std::uint8_t> image(h.images.image.begin(), h.images.image.begin() + 8192);
    c.start(h, 1);
    const Bytes frame = test::Frame(c.reply);
    ReceiveData(h, 1, frame.data(), frame.size());
    EXPECT_EQ(h.log.NewestLines().back(), "> 09:30:15 Channel 1: " + c.line);
    EXPECT_EQ(h.ch[1].Busy, 0);
    EXPECT_TRUE(h.GaugeOf(1).red);
    EXPECT_EQ(f.dialogs.boxes.size(), 0u);
    EXPECT_EQ(f.Port(1).writes, 1);  // no further request
    EXPECT_TRUE(std::equal(image.begin(), image.end(), h.images.image.begin()));
}

Bytes Payload(std::size_t n) {
    return test::Reply(Bytes(n, 0x5A));
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, ShortReplies,
    ::testing::Values(
        ShortReply{"VerifyStatusOk", StartVerify, test::StatusReply(0x00), "数据包错误！"},
        ShortReply{"VerifyStatusDone", StartVerify, test::StatusReply(0x06), "数据包错误！"},
        ShortReply{"VerifyCutBlock", StartVerify, Payload(4095), "数据包错误！"},
        ShortReply{"VerifyErrorKeepsItsMessage", StartVerify, test::StatusReply(0x13),
                   "芯片已被读保护！"},
        ShortReply{"ReadFlashStatusDone", StartReadFlash, test::StatusReply(0x06), "数据包错误！"},
        ShortReply{"ReadFlashCutBlock", StartReadFlash, Payload(100), "数据包错误！"},
        ShortReply{"ChipIdStatusOk", StartReadChipId, test::StatusReply(0x00), "数据包错误！"},
        ShortReply{"ChipIdElevenBytes", StartReadChipId, Payload(11), "数据包错误！"},
        ShortReply{"ChipIdErrorKeepsItsMessage", StartReadChipId, test::StatusReply(0x0B),
                   "芯片没有响应！"},
        ShortReply{"OptionBytesThirteenBytes", StartReadOptionBytes, Payload(13), "数据包错误！"},
        ShortReply{"OptionBytesStatusDone", StartReadOptionBytes, test::StatusReply(0x06),
                   "数据包错误！"},
        ShortReply{"ReadAddressOneByteShort", StartReadAddress, Payload(99), "数据包错误！"},
        ShortReply{"ReadAddressErrorKeepsItsMessage", StartReadAddress, test::StatusReply(0x55),
                   "地址空间超出芯片范围！"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vexlon
