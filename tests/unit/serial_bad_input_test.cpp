// What a connected channel makes of damaged and noisy byte streams: a reply reads the same
// however the port cuts it, noise between frames is dropped, a damaged reply is never taken for
// a success, and a stream without frames never overflows the receive buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "channel/dispatch.h"
#include "channel/transport.h"
#include "frames.h"
#include "host_fixture.h"
#include "protocol/packet_crc.h"

namespace vexlon {
namespace {

using test::Bytes;

constexpr const char* kBlank = "芯片 ：芯片为空！";

// A chip ID whose bytes need every escape, so that its frame has cuts between 0xDB and its code.
const Bytes kUid{0xC0, 0xDB, 0x01, 0xDB, 0xDC, 0xDD, 0xC0, 0xC0, 0x35, 0xDB, 0x00, 0xFD};

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class SerialBadInput : public ::testing::Test {
  protected:
    SerialBadInput() {
        f.Port(1).open = true;
        h.ch[1].Connected = 1;
        h.ch[1].OpCode = opIdle;
    }
    void Deliver(const Bytes& bytes) { ReceiveData(h, 1, bytes.data(), bytes.size()); }
    // The texts of channel 1's lines, without time stamp and label.
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const auto& line : h.log.NewestLines()) {
            const auto at = line.find(" Channel 1: ");
            if (at != std::string::npos) out.push_back(line.substr(at + 12));
        }
        return out;
    }
    std::string LastLine() const {
        const auto lines = Lines();
        return lines.empty() ? std::string() : lines.back();
    }
    static std::string UidLine() {
        std::string text = "芯片 ：UID=";
        for (std::uint8_t b : kUid) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x ", b);
            text += hex;
        }
        return text;
    }

    test::HostFixture f;
    Host& h = f.h();
};

TEST_F(SerialBadInput, ReplySplitAtEveryByteBoundaryReadsTheSame) {
    const Bytes frame = test::Frame(test::Reply(kUid));
    ASSERT_GE(std::count(frame.begin(), frame.end(), 0xDB), 6);
    for (std::size_t cut = 1; cut < frame.size(); ++cut) {
        h.log.Clear();
        RunChannelLoop(h, StartReadChipId);
        Deliver(Bytes(frame.begin(), frame.begin() + static_cast<long>(cut)));
        Deliver(Bytes(frame.begin() + static_cast<long>(cut), frame.end()));
        EXPECT_EQ(LastLine(), UidLine()) << "cut after byte " << cut;
        EXPECT_EQ(h.ch[1].Busy, 0) << cut;
        EXPECT_FALSE(h.GaugeOf(1).red) << cut;
    }
    h.log.Clear();
    RunChannelLoop(h, StartReadChipId);
    for (std::uint8_t b : frame)
        Deliver({b});
    EXPECT_EQ(LastLine(), UidLine()) << "byte by byte";
}

TEST_F(SerialBadInput, GarbageBeforeAndBetweenFramesIsDropped) {
    RunChannelLoop(h, StartReadChipId);
    // Noise holds escapes and padding but no delimiter; the unit's own report comes first.
    Deliver(Concat({{0x12, 0xDB, 0xDD, 0xFF},
                    test::Frame(test::RunReport(0x10, 0, 0, 0)),
                    {0xDB, 0x99, 0x00, 0xFF, 0xFF},
                    test::Frame(test::Reply(kUid)),
                    {0x7E}}));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Initial Programming Interface ....", UidLine()}));
    EXPECT_EQ(h.ch[1].Busy, 0);
    EXPECT_FALSE(h.GaugeOf(1).red);
}

// A status reply whose check value's low byte is 0xDB, so that its frame ends in DB DD x C0 (the
// high byte never needs an escape: the check value's top bit is never set); empty if none is
// found.
Bytes ReplyWithEscapedCheck() {
    for (unsigned free = 0; free < 0x10000; ++free) {
        Bytes reply = test::StatusReply(0);
        reply[1] = static_cast<std::uint8_t>(free);  // bytes 1 and 2 are not interpreted
        reply[2] = static_cast<std::uint8_t>(free >> 8);
        const std::uint16_t crc = PacketCrc(reply.data(), 0, reply.size() - 3);
        reply[reply.size() - 2] = static_cast<std::uint8_t>(crc);
        reply[reply.size() - 1] = static_cast<std::uint8_t>(crc >> 8);
        if (reply[reply.size() - 2] == 0xDB) return reply;
    }
    return {};
}

struct Damage {
    const char* name;
    Bytes (*stream)();
    const char* message;  // the line that ends the operation
};

void PrintTo(const Damage& c, std::ostream* os) {
    *os << c.name;
}

Bytes SevenBytes() {
    return {0xC0, 1, 2, 3, 4, 5, 6, 7, 0xC0};
}

Bytes WithIllegalEscape() {
    Bytes frame = test::Frame(test::StatusReply(0));
    frame.insert(frame.begin() + 3, {0xDB, 0x00});
    return frame;
}

// The frame loses the escape's code and the last byte: it ends in DB C0.
Bytes WithEscapeCutByTheDelimiter() {
    const Bytes reply = ReplyWithEscapedCheck();
    EXPECT_FALSE(reply.empty());
    Bytes frame = test::Frame(reply);
    const auto close = std::find(frame.begin() + 1, frame.end(), 0xC0);
    EXPECT_EQ(*(close - 3), 0xDB);
    EXPECT_EQ(*(close - 2), 0xDD);
    frame.erase(close - 2, close);
    return frame;
}

template <std::uint8_t status>
Bytes WithWrongCheck() {
    Bytes reply = test::StatusReply(status);
    reply[reply.size() - 2] ^= 0x01;
    return test::Frame(reply);
}

class DamagedReply : public SerialBadInput, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedReply, IsNeverTakenForASuccess) {
    RunChannelLoop(h, StartBlankCheck);
    Deliver(GetParam().stream());
    EXPECT_EQ(h.ch[1].Busy, 0);
    EXPECT_TRUE(h.GaugeOf(1).red);
    EXPECT_EQ(LastLine(), GetParam().message);
    const auto lines = Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kBlank), 0);
    EXPECT_EQ(f.dialogs.beeps, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, DamagedReply,
    ::testing::Values(Damage{"IllegalEscapeCode", WithIllegalEscape, "数据包错误！"},
                      Damage{"EscapeCutByTheClosingDelimiter", WithEscapeCutByTheDelimiter,
                             "数据包校验错误！"},
                      Damage{"WrongCheckValue", WithWrongCheck<0x00>, "数据包校验错误！"},
                      Damage{"WrongCheckValueOfADone", WithWrongCheck<0x06>, "数据包校验错误！"},
                      Damage{"SevenBytes", SevenBytes, "数据包错误！"}),
    [](const auto& p) { return std::string(p.param.name); });

struct Noise {
    const char* name;
    std::size_t delimiterEvery;  // 0: no delimiter at all
    std::size_t piece;           // bytes per receive event
    bool identifying = false;    // the channel waits for its unit's identification instead
};

void PrintTo(const Noise& c, std::ostream* os) {
    *os << c.name;
}

class NoiseWithoutFrames : public SerialBadInput, public ::testing::WithParamInterface<Noise> {};

// 64 KB of noise, with delimiters too far apart for any frame between them; the reply behind it
// is read as if the noise had not been there.
TEST_P(NoiseWithoutFrames, NeverOverflowsAndTheNextReplyIsRead) {
    const Noise& n = GetParam();
    Bytes noise(65536, 0x5A);
    // The last delimiter lies more than a frame buffer before the end: no frame closes there.
    for (std::size_t at = 0; n.delimiterEvery && at + 9000 < noise.size(); at += n.delimiterEvery)
        noise[at] = 0xC0;
    if (n.identifying)
        h.ch[1].Connected = 0;
    else
        RunChannelLoop(h, StartBlankCheck);
    for (std::size_t at = 0; at < noise.size(); at += n.piece) {
        Deliver(Bytes(noise.begin() + static_cast<long>(at),
                      noise.begin() + static_cast<long>(std::min(at + n.piece, noise.size()))));
        ASSERT_LE(h.ch[1].RxLength, kReceiveBufferSize);
        ASSERT_EQ(h.ch[1].Busy, n.identifying ? 0 : 1) << "noise ended the operation at " << at;
    }
    if (n.identifying) {
        EXPECT_EQ(h.ch[1].Connected, 0);
        Deliver(test::Frame(test::IdentityReply("Vexlon200RNQ")));
        EXPECT_EQ(h.ch[1].Connected, 1);
        EXPECT_EQ(LastLine(), "找到设备：Vexlon200RNQ!");
        return;
    }
    Deliver(test::Frame(test::StatusReply(0)));
    EXPECT_EQ(LastLine(), kBlank);
    EXPECT_FALSE(h.GaugeOf(1).red);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, NoiseWithoutFrames,
    ::testing::Values(Noise{"NoDelimiterAtOnce", 0, 65536}, Noise{"NoDelimiterInPieces", 0, 1000},
                      Noise{"DelimiterEvery9000AtOnce", 9000, 65536},
                      Noise{"DelimiterEvery9000InPieces", 9000, 4093},
                      Noise{"DelimiterEvery20000InPieces", 20000, 777},
                      Noise{"NoDelimiterBeforeTheIdentification", 0, 65536, true}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vexlon
