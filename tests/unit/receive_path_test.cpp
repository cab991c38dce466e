/*
 * Feeds bytes to ReceiveData on a host fixture and checks how framed replies are reassembled and
 * acted on. It covers identification across split deliveries, the log line and channel state
 * identification leaves, garbage and overlong frames, runs of empty frames, and a broken frame on
 * a busy channel. FoundLines counts the log lines announcing the expected device.
 */
#include <gtest/gtest.h>

#include "channel/transport.h"
#include "frames.h"
#include "host_fixture.h"

namespace vexlon {
namespace {

using test::Bytes;

class ReceivePath : public ::testing::Test {
  protected:
    test::HostFixture f;
    void Deliver(int ch, const Bytes& bytes) { ReceiveData(f.h(), ch, bytes.data(), bytes.size()); }
    int FoundLines() const {
        int n = 0;
        for (const auto& line : f.host->log.NewestLines())
            n += line.find("找到设备：Vexlon200RNQ!") != std::string::npos;
        return n;
    }
};

TEST_F(ReceivePath, IdentificationSplitAtEveryByteBoundary) {
    const Bytes frame = test::Frame(test::IdentityReply("Vexlon200RNQ"));
    // Splits the identity frame at every position, resetting channel state and log each time so
    // each split is judged alone.
    for (std::size_t cut = 1; cut < frame.size(); ++cut) {
        f.host->ch[2].Connected = 0;
        f.host->ch[2].RxLength = 0;
        f.host->log.Clear();
        Deliver(2, Bytes(frame.begin(), frame.begin() + static_cast<long>(cut)));
        // The last five bytes are 0xFF padding after the closing delimiter, so a cut inside them
        // already holds the whole frame.
        const bool closed = cut >= frame.size() - 5;  // the frame ends before the 0xFF padding
        EXPECT_EQ(f.host->ch[2].Connected, closed ? 1 : 0) << cut;
        Deliver(2, Bytes(frame.begin() + static_cast<long>(cut), frame.end()));
        EXPECT_EQ(f.host->ch[2].Connected, 1) << cut;
        // Exactly one line, so the later bytes must not decode the frame a second time.
        EXPECT_EQ(FoundLines(), 1) << cut;
    }
}

TEST_F(ReceivePath, IdentificationLineAndState) {
    Deliver(3, test::Frame(test::IdentityReply("Vexlon200RNQ")));
    EXPECT_EQ(f.host->log.NewestLines().back(), "> 09:30:15 Channel 3: 找到设备：Vexlon200RNQ!");
    EXPECT_EQ(f.host->ch[3].OpCode, opIdle);
    EXPECT_EQ(f.host->ch[3].TimeoutTicks, 500);
    EXPECT_EQ(f.host->ch.DevicesFound, 1);
    EXPECT_EQ(f.host->form.InfoPanel, "Device = ??????");  // only channel 1 writes the panel
    Deliver(4, test::Frame(test::IdentityReply("Other")));
    EXPECT_EQ(f.host->form.InfoPanel, "未找到设备！");
    EXPECT_EQ(f.host->log.NewestLines().back(), "> 09:30:15 Channel 4: 未找到设备!");
}

TEST_F(ReceivePath, GarbageBeforeAndBetweenFramesIsDropped) {
    Bytes stream{0x12, 0x34, 0xFF};
    Bytes id = test::Frame(test::IdentityReply("Vexlon200RNQ"));
    stream.insert(stream.end(), id.begin(), id.end());
    stream.insert(stream.end(), {0x99, 0x98});
    Deliver(1, stream);
    EXPECT_EQ(f.host->ch[1].Connected, 1);
    // 5 padding bytes plus the 2 noise bytes make 7.
    EXPECT_EQ(f.host->ch[1].RxLength, 7);  // the 0xFF padding and the noise wait for more
}

TEST_F(ReceivePath, OverlongFrameIsDroppedAndTheNextOneDecoded) {
    Bytes stream{0xC0};
    // The payload is longer than the frame buffer, so it must be dropped without losing the frame
    // that follows.
    stream.insert(stream.end(), kFrameBufferSize + 100, 0x41);
    stream.push_back(0xC0);
    Bytes id = test::Frame(test::IdentityReply("Vexlon200RNQ"));
    stream.insert(stream.end(), id.begin(), id.end());
    // In pieces of odd sizes, as a port delivers them.
    for (std::size_t at = 0; at < stream.size(); at += 777) {
        const std::size_t n = std::min<std::size_t>(777, stream.size() - at);
        ReceiveData(f.h(), 1, stream.data() + at, n);
    }
    EXPECT_EQ(f.host->ch[1].Connected, 1);
}

TEST_F(ReceivePath, RunsOfDelimitersNeverMakeAReply) {
    f.host->ch[1].Connected = 1;
    f.host->ch[1].Busy = 1;
    // Adjacent delimiters enclose empty frames, which count as neither replies nor errors.
    Deliver(1, Bytes(50, 0xC0));
    EXPECT_EQ(f.host->ch[1].Busy, 1);
    EXPECT_TRUE(f.host->log.NewestLines().empty());
}

TEST_F(ReceivePath, BrokenFrameOnConnectedChannelIsAPacketError) {
    f.host->ch[1].Connected = 1;
    f.host->ch[1].Busy = 1;
    // The pair 0xDB 0x00 makes the frame undecodable, so the busy channel ends its operation with
    // a packet error and a red gauge.
    Deliver(1, {0xC0, 0xDB, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0xC0});
    EXPECT_EQ(f.host->ch[1].Busy, 0);
    EXPECT_EQ(f.host->log.NewestLines().back(), "> 09:30:15 Channel 1: 数据包错误！");
    EXPECT_TRUE(f.host->GaugeOf(1).red);
}

}  // namespace
}  // namespace vexlon
