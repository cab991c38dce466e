/*
 * Tests loading the programmer firmware file and upgrading units with it. ReadFirmwareFile checks
 * the file and fills host.firmware; the upgrade then sends one block request per channel and
 * another after each accepted status reply, then an end request. OpenBlock recovers the source
 * bytes from each sent block packet. Answer feeds framed status replies through ReceiveData, and
 * Packets reads back everything written to a port. UnitRig runs simulated units end to end,
 * including injected faults. The fixture points the host's start directory at a temporary folder
 * where Install writes the file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "channel/firmware_upgrade.h"
#include "channel/replies.h"
#include "channel/transport.h"
#include "firmware_file.h"
#include "frames.h"
#include "host_fixture.h"
#include "protocol/firmware.h"
#include "protocol/packet_crc.h"
#include "temp_dir.h"
#include "unit_bench.h"

namespace vexlon {
namespace {

using test::Bytes;

// A body of 24-bit units in 4-byte slots, as the programmer units' firmware is laid out: the
// fourth byte of every slot is zero (the block request does not carry it).
Bytes FirmwareBody(std::size_t length, std::uint8_t seed = 1) {
    // Values depend on the position and on i >> 9, so a misplaced block shows. With seed 1 the
    // bytes run 1, 8, 15, 0, 29: every fourth byte is zero.
    Bytes body(length);
    for (std::size_t i = 0; i < length; ++i)
        body[i] = i % 4 == 3 ? 0 : static_cast<std::uint8_t>(seed + 7 * i + (i >> 9));
    return body;
}

// What a programmer unit makes of a firmware block request: the 2048 source bytes, each unit's
// fourth byte being zero.
struct ReceivedBlock {
    // The second byte of the request packet.
    std::uint8_t byte1 = 0;
    // The 2048 source bytes recovered from the packet.
    Bytes data;
};

// A request is 4138 bytes: an 8-byte header, 2048 masked bytes, 2080 bytes (520 four-byte slots),
// then a 16-bit CRC. The word at offset 6, 0x1020 = 4128, is 2048 + 2080. Each source byte is the
// byte at the same index in the first and second regions, XORed together and with key[i % 4].
ReceivedBlock OpenBlock(const Bytes& p) {
    EXPECT_EQ(p.size(), 4138u);
    EXPECT_EQ(p[0], 0xB7);
    EXPECT_EQ(GetLe16(p.data() + 6), 0x1020);
    EXPECT_EQ(GetLe16(p.data() + 4136), PacketCrc(p.data(), 0, 4135));
    const std::uint16_t r = GetLe16(p.data() + 2);
    EXPECT_LE(r, 65524);
    // The key repeats the word read at offset 2 as low, high, low, with zero as its fourth byte.
    // So a slot's fourth byte comes from the two regions alone.
    const std::uint8_t key[4] = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r >> 8),
                                 static_cast<std::uint8_t>(r), 0};
    ReceivedBlock block{p[1], Bytes(2048)};
    for (std::size_t i = 0; i < 2048; ++i)
        block.data[i] = static_cast<std::uint8_t>(p[8 + i] ^ p[8 + 2048 + i] ^ key[i % 4]);
    // All 520 slots of the second region are checked, including the 8 past the 2048 bytes.
    for (std::size_t i = 0; i < 520; ++i)
        EXPECT_EQ(p[8 + 2048 + 4 * i + 3], 0);
    return block;
}

class Firmware : public ::testing::Test {
  protected:
    test::HostFixture f;
    test::TempDir dir;
    // The upgrade command looks for the firmware file in the start directory, so it must be the
    // temporary folder that Install writes to.
    void SetUp() override { f.host->startDirectory = dir.Path(); }

    std::string Install(const Bytes& file) {
        const std::string path = dir / "VexlonRNQ.FWR";
        test::WriteBinary(path, file);
        return path;
    }
    // Writes the file and loads it, returning whether ReadFirmwareFile accepted it.
    bool Load(const Bytes& file) { return ReadFirmwareFile(f.h(), Install(file)); }
    void Connect(int ch) {
        f.Port(ch).open = true;
        f.host->ch[ch].Connected = 1;
        f.host->ch[ch].OpCode = opIdle;
    }
    // Feeds a framed status reply into channel ch as if it came from its port.
    void Answer(int ch, std::uint8_t status) {
        const Bytes frame = test::Frame(test::StatusReply(status));
        ReceiveData(f.h(), ch, frame.data(), frame.size());
    }
    // Packets accumulate across calls, because the port's written bytes are not cleared here.
    std::vector<Bytes> Packets(int ch) { return test::Unframe(f.Port(ch).written); }
    int LinesContaining(const std::string& text) const {
        int n = 0;
        for (const auto& line : f.host->log.NewestLines())
            n += line.find(text) != std::string::npos;
        return n;
    }
};

// A loaded image starts at 0x1000 and takes its end from the file. A successful load logs nothing.
TEST_F(Firmware, ValidFileIsUnscrambledOverTheBufferStart) {
    test::FirmwareFile file;
    file.body = FirmwareBody(20);
    file.firmwareEnd = 0x57FF;
    const Bytes bytes = file.Bytes();
    ASSERT_TRUE(Load(bytes));
    const FirmwareImage& fw = f.host->firmware;
    EXPECT_TRUE(fw.firmwareValid);
    EXPECT_EQ(fw.firmwareStart, 0x1000u);
    EXPECT_EQ(fw.firmwareEnd, 0x57FFu);
    // B = 20 unscrambles two steps of 16 bytes; the file's own bytes stay behind them.
    const Bytes padded = file.PaddedBody();
    ASSERT_EQ(padded.size(), 32u);
    EXPECT_TRUE(std::equal(padded.begin(), padded.end(), fw.buffer.begin()));
    EXPECT_TRUE(std::equal(bytes.begin() + 32, bytes.end(), fw.buffer.begin() + 32));
    EXPECT_TRUE(f.host->log.NewestLines().empty());
}

// A refused file replaces a good one and is named with its reason; the upgrade then finds no
// valid firmware and sends no byte on any port, however many units are connected.
TEST_F(Firmware, RefusedFileIsNamedAndNeverReachesAPort) {
    test::FirmwareFile file;
    file.body = FirmwareBody(4096);
    const Bytes good = file.Bytes();
    const std::size_t sumAt = test::FirmwareSumOffset(file.body.size());
    constexpr const char* kMarker = "not a programmer firmware file";
    constexpr const char* kSum = "file sum wrong";
    constexpr const char* kShort = "shorter than its header";
    constexpr const char* kShortOfItsBody = "shorter than its header says";

    struct Case {
        std::string name;
        Bytes bytes;
        const char* reason;
    };
    std::vector<Case> cases;
    // A marker byte changed, the file sum made right again.
    auto marker = [&](std::size_t at, std::uint8_t flip, bool zero) {
        Bytes b = good;
        b[at] = zero ? std::uint8_t{0} : static_cast<std::uint8_t>(b[at] ^ flip);
        test::ResealFirmwareFile(b, file.body.size());
        return b;
    };
    cases.push_back({"first marker byte", marker(0, 0x01, false), kMarker});
    cases.push_back({"second marker byte", marker(1, 0x20, false), kMarker});
    cases.push_back({"zero marker byte never unmasks", marker(3, 0, true), kMarker});
    // These bytes are flipped without resealing, so the file sum refuses each one.
    for (std::size_t at : {std::size_t{8}, kFwEndAt + 1, kFwKeyBytesAt + 1000, kFwBodyAt + 5,
                           kFwBodyAt + 17, sumAt - 1, sumAt + 2}) {
        Bytes b = good;
        b[at] ^= 0x40;
        cases.push_back({"byte " + std::to_string(at) + " changed", b, kSum});
    }
    // A changed key word changes the body length it unmasks, here to 64 bytes more.
    Bytes b = good;
    b[kFwKeyWordAt] ^= 0x40;
    cases.push_back({"key word changed", b, kShortOfItsBody});
    b = good;
    PutLe16(b.data() + kFwBodyLengthAt, GetLe16(b.data() + kFwBodyLengthAt) ^ 0x8000);
    cases.push_back({"body length beyond the end", b, kShortOfItsBody});
    // Files cut before the body start are refused as shorter than their header. Files cut at or
    // past it are refused as shorter than their header says.
    for (std::size_t length : {std::size_t{0}, std::size_t{6}, std::size_t{100}, kFwBodyAt - 1})
        cases.push_back({"cut to " + std::to_string(length),
                         Bytes(good.begin(), good.begin() + long(length)), kShort});
    for (std::size_t length : {kFwBodyAt + 100, sumAt, good.size() - 1})
        cases.push_back({"cut to " + std::to_string(length),
                         Bytes(good.begin(), good.begin() + long(length)), kShortOfItsBody});
    b = good;
    // One byte more than the buffer holds.
    b.resize(kFirmwareBufferSize + 1, 0);
    cases.push_back({"longer than the buffer", b, "longer than the 65536-byte firmware buffer"});
    // A correct sum, but an end below the start wraps to some 65,535 blocks.
    test::FirmwareFile backwards = file;
    backwards.firmwareEnd = 0x0FFE;
    cases.push_back({"end below start", backwards.Bytes(), "its end lies below its start"});
    backwards.firmwareEnd = 0;
    cases.push_back({"end zero", backwards.Bytes(), "its end lies below its start"});

    // Eight connected idle channels and a device count of 8 show that the refusal alone keeps
    // every port silent.
    for (int ch = 1; ch <= 8; ++ch)
        Connect(ch);
    f.host->ch.DevicesFound = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good image is loaded first, so each case also shows a refused file replacing a valid
        // one.
        ASSERT_TRUE(Load(good));
        f.host->log.Clear();
        EXPECT_FALSE(Load(c.bytes));
        EXPECT_FALSE(f.host->firmware.firmwareValid);
        ASSERT_EQ(f.host->log.NewestLines().size(), 1u);
        EXPECT_NE(f.host->log.NewestLines()[0].find(std::string("refused: ") + c.reason + "."),
                  std::string::npos)
            << f.host->log.NewestLines()[0];
        f.dialogs.boxes.clear();
        DoFirmwareUpgrade1Click(f.h());
        ASSERT_EQ(f.dialogs.boxes.size(), 1u);
        EXPECT_EQ(f.dialogs.boxes[0].text, "No Device is Connected!");
        for (int ch = 1; ch <= 8; ++ch) {
            EXPECT_TRUE(f.Port(ch).written.empty()) << ch;
            EXPECT_EQ(f.host->ch[ch].OpCode, opIdle) << ch;
        }
    }
}

// A file padded with 0xAB up to 65536 bytes still loads. A missing file is then refused and clears
// the valid image.
TEST_F(Firmware, BytesAfterTheSumAreIgnoredAMissingFileIsRefused) {
    test::FirmwareFile file;
    file.body = FirmwareBody(4096);
    Bytes b = file.Bytes();
    b.resize(65536, 0xAB);
    EXPECT_TRUE(Load(b));
    EXPECT_FALSE(ReadFirmwareFile(f.h(), dir / "missing.FWR"));
    EXPECT_FALSE(f.host->firmware.firmwareValid);
    EXPECT_NE(f.host->log.NewestLines().back().find("refused: cannot be opened."),
              std::string::npos);
}

// The block total is (end - 0x1000) / 0x400 + 1, rounded down. For example, 0x57FF gives 0x47FF /
// 0x400 = 17, plus 1, so 18. The gauge maximum equals the block total.
TEST_F(Firmware, BlockTotalFollowsFirmwareEnd) {
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {
        {0x1000, 1}, {0x13FF, 1}, {0x1400, 2}, {0x57FF, 18}};
    for (auto [end, total] : cases) {
        test::FirmwareFile file;
        file.body = FirmwareBody(64);
        file.firmwareEnd = end;
        ASSERT_TRUE(Load(file.Bytes()));
        Connect(2);
        StartFirmwareUpgrade(f.h(), 2);
        EXPECT_EQ(f.host->ch[2].BlockTotal, total) << end;
        EXPECT_EQ(f.host->GaugeOf(2).maxValue, total) << end;
        EXPECT_EQ(f.host->ch[2].OpCode, opFirmwareUpgrade);
        EXPECT_EQ(f.host->ch[2].TimeoutTicks, 500);
    }
}

// One block: the first status 0 reply sends the end request, logs completion and leaves the
// channel idle with its gauge not red.
TEST_F(Firmware, SingleBlockUpgradeEndsWithEndRequest) {
    test::FirmwareFile file;
    file.body = FirmwareBody(64);
    file.firmwareEnd = 0x1000;
    Install(file.Bytes());
    ASSERT_TRUE(ReadFirmwareFile(f.h(), dir / "VexlonRNQ.FWR"));
    Connect(1);
    DoFirmwareUpgrade1Click(f.h());
    EXPECT_EQ(LinesContaining("开始升级编程器1固件......"), 1);
    ASSERT_EQ(Packets(1).size(), 1u);
    Answer(1, 0x00);
    const std::vector<Bytes> sent = Packets(1);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1],
              (Bytes{0xBD, 0x00, 0x52, 0x53, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xCF, 0x53}));
    EXPECT_EQ(f.host->log.NewestLines().back(), "> 09:30:15 Firmware 1 Upgrade Completed!");
    EXPECT_EQ(f.host->ch[1].OpCode, opIdle);
    EXPECT_EQ(f.host->ch[1].Busy, 0);
    EXPECT_FALSE(f.host->GaugeOf(1).red);
    // The end request's reply finds the channel idle and starts nothing.
    Answer(1, 0x00);
    EXPECT_EQ(Packets(1).size(), 2u);
}

// byte1 is 4 * block modulo 256, and the source offset is (block modulo 32) * 2048. Block 17 gives
// 68 at 34816, block 33 gives 132 at 2048, and block 64 gives 0 at 0.
TEST_F(Firmware, BlockNumberAndSource) {
    test::FirmwareFile file;
    file.body = FirmwareBody(40000, 3);
    file.firmwareEnd = 0x57FF;
    ASSERT_TRUE(Load(file.Bytes()));
    const auto& buffer = f.host->firmware.buffer;
    Connect(4);
    const std::pair<std::uint16_t, std::pair<std::uint8_t, std::size_t>> cases[] = {
        {0, {0, 0}}, {17, {68, 34816}}, {32, {128, 0}}, {64, {0, 0}}, {33, {132, 2048}}};
    for (auto [block, expected] : cases) {
        f.Port(4).written.clear();
        SendFirmwareBlock(f.h(), 4, block);
        const std::vector<Bytes> sent = Packets(4);
        ASSERT_EQ(sent.size(), 1u);
        const ReceivedBlock got = OpenBlock(sent[0]);
        EXPECT_EQ(got.byte1, expected.first) << block;
        Bytes source(buffer.begin() + long(expected.second),
                     buffer.begin() + long(expected.second) + 2048);
        // The request does not carry each slot's fourth byte, so it is zeroed in the expected
        // source.
        for (std::size_t i = 3; i < source.size(); i += 4)
            source[i] = 0;
        EXPECT_EQ(got.data, source) << block;
    }
}

// The upgrade goes by the channels connected now, not by DevicesFound. Replies arrive out of
// channel order and alternate between 0x00 and 0x06, and each reply is taken as the go-ahead for
// the next packet.
TEST_F(Firmware, UpgradeOfConnectedChannelsDeliversTheBody) {
    test::FirmwareFile file;
    file.firmwareEnd = 0x1FFF;  // four blocks
    file.body = FirmwareBody(4 * 2048, 9);
    ASSERT_TRUE(Load(file.Bytes()));
    f.host->ch.DevicesFound = 1;  // counts identifications, not what is connected now
    for (int ch : {2, 5, 8})
        Connect(ch);
    DoFirmwareUpgrade1Click(f.h());
    for (int ch = 1; ch <= 8; ++ch) {
        const bool upgraded = ch == 2 || ch == 5 || ch == 8;
        EXPECT_EQ(Packets(ch).size(), upgraded ? 1u : 0u) << ch;
        EXPECT_EQ(LinesContaining("开始升级编程器" + std::to_string(ch) + "固件......"),
                  upgraded ? 1 : 0);
    }
    for (int round = 0; round < 4; ++round) {
        for (int ch : {8, 2, 5})
            Answer(ch, round % 2 ? 0x06 : 0x00);
    }
    for (int ch : {2, 5, 8}) {
        const std::vector<Bytes> sent = Packets(ch);
        // Four blocks with byte1 = 4k, then the end request. The body's fourth bytes are already
        // zero, so the joined data must equal the body.
        ASSERT_EQ(sent.size(), 5u) << ch;
        Bytes received;
        for (std::size_t k = 0; k < 4; ++k) {
            const ReceivedBlock block = OpenBlock(sent[k]);
            EXPECT_EQ(block.byte1, 4 * k);
            received.insert(received.end(), block.data.begin(), block.data.end());
        }
        EXPECT_EQ(received, file.body) << ch;
        EXPECT_EQ(sent[4].front(), 0xBD);
        EXPECT_EQ(LinesContaining("Firmware " + std::to_string(ch) + " Upgrade Completed!"), 1);
        EXPECT_EQ(f.host->GaugeOf(ch).progress, 4);
    }
}

TEST_F(Firmware, UnitsReceiveTheBodyAndTheEnd) {
    test::FirmwareFile file;
    file.firmwareEnd = 0x27FF;  // six blocks
    file.body = FirmwareBody(6 * 2048, 21);
    ASSERT_TRUE(Load(file.Bytes()));
    // Four simulated units on channels 1 to 4; Pump carries packets between them and the host.
    test::UnitRig rig(f, 4);
    rig.Connect();
    // Unit 3 refuses its second block: its upgrade stops there, the others finish.
    sim::FaultPlan refuse;
    refuse.fault = sim::Fault::Status;
    refuse.operation = sim::Operation::FirmwareBlock;
    refuse.occurrence = 2;
    refuse.status = 0x2C;
    rig.Unit(3).AddFault(refuse);

    DoFirmwareUpgrade1Click(f.h());
    rig.Pump();
    for (int ch : {1, 2, 4}) {
        const sim::UnitFirmware& got = rig.Unit(ch).firmware();
        EXPECT_TRUE(got.ended()) << ch;
        ASSERT_EQ(got.size(), file.body.size()) << ch;
        EXPECT_TRUE(std::equal(file.body.begin(), file.body.end(), got.data())) << ch;
        EXPECT_EQ(LinesContaining("Firmware " + std::to_string(ch) + " Upgrade Completed!"), 1);
        EXPECT_EQ(f.host->ch[ch].OpCode, opIdle);
    }
    // Unit 3 kept only its first block and got no end request, and its gauge turned red.
    EXPECT_EQ(rig.Unit(3).firmware().blocks(), 1);
    EXPECT_FALSE(rig.Unit(3).firmware().ended());
    EXPECT_TRUE(f.host->GaugeOf(3).red);
    EXPECT_EQ(LinesContaining("Firmware 3 Upgrade Completed!"), 0);

    // A second upgrade begins again at block 0 on every unit, the stopped one included.
    rig.Unit(3).ClearFaults();
    DoFirmwareUpgrade1Click(f.h());
    rig.Pump();
    for (int ch = 1; ch <= 4; ++ch) {
        EXPECT_EQ(rig.Unit(ch).firmware().blocks(), 6) << ch;
        EXPECT_TRUE(rig.Unit(ch).firmware().ended()) << ch;
    }
    EXPECT_EQ(LinesContaining("Firmware 3 Upgrade Completed!"), 1);
}

// Status 0x2C stops channel 2 alone: it goes idle, its gauge turns red and a flash error line is
// logged. Channel 1 continues to its second block and the end request, three packets in all.
TEST_F(Firmware, FailureStatusStopsOnlyThatChannel) {
    test::FirmwareFile file;
    file.firmwareEnd = 0x17FF;  // two blocks
    file.body = FirmwareBody(2 * 2048);
    ASSERT_TRUE(Load(file.Bytes()));
    Connect(1);
    Connect(2);
    DoFirmwareUpgrade1Click(f.h());
    Answer(2, 0x2C);
    EXPECT_EQ(f.host->ch[2].OpCode, opIdle);
    EXPECT_TRUE(f.host->GaugeOf(2).red);
    EXPECT_EQ(f.host->log.NewestLines().back(), "> 09:30:15 Channel 2: Flash Memory错误！");
    Answer(1, 0x00);
    Answer(1, 0x00);
    Answer(2, 0x00);  // a late answer on the stopped channel sends nothing
    EXPECT_EQ(Packets(2).size(), 1u);
    EXPECT_EQ(Packets(1).size(), 3u);
    EXPECT_EQ(LinesContaining("Firmware 1 Upgrade Completed!"), 1);
    EXPECT_EQ(LinesContaining("Firmware 2 Upgrade Completed!"), 0);
}

// A busy channel is named in the log and left untouched. Its late answer ends its own operation,
// while the free channels 1 and 3 complete.
TEST_F(Firmware, BusyChannelsAreSkippedAndNamed) {
    test::FirmwareFile file;
    file.firmwareEnd = 0x13FF;  // two blocks
    file.body = FirmwareBody(2 * 2048);
    ASSERT_TRUE(Load(file.Bytes()));
    for (int ch : {1, 2, 3})
        Connect(ch);
    // Channel 2 still waits for the answer to a blank check.
    f.host->ch[2].OpCode = opBlankCheck;
    f.host->ch[2].Busy = 1;
    f.host->ch[2].TimeoutTicks = 300;
    DoFirmwareUpgrade1Click(f.h());
    EXPECT_EQ(LinesContaining("Firmware 2 Upgrade Skipped: the channel is busy!"), 1);
    EXPECT_EQ(LinesContaining("开始升级编程器2固件......"), 0);
    EXPECT_TRUE(Packets(2).empty());
    EXPECT_EQ(f.host->ch[2].OpCode, opBlankCheck);
    // Its late answer ends the blank check and is never taken for a firmware block.
    Answer(2, 0x00);
    EXPECT_EQ(f.host->log.NewestLines().back(), "> 09:30:15 Channel 2: 芯片 ：芯片为空！");
    EXPECT_TRUE(Packets(2).empty());
    for (int ch : {1, 3}) {
        Answer(ch, 0x00);
        Answer(ch, 0x00);
        EXPECT_EQ(LinesContaining("Firmware " + std::to_string(ch) + " Upgrade Completed!"), 1);
    }
    EXPECT_EQ(LinesContaining("Firmware 2 Upgrade Completed!"), 0);
}

// Three refusals, each with a box. A missing file gives a box naming the file. A file refused on
// load, whose result is deliberately not checked, gives No Device. So does a good file with no
// connected channel, even though DevicesFound is 3.
TEST_F(Firmware, CommandRefusals) {
    Connect(1);
    DoFirmwareUpgrade1Click(f.h());  // no file in the start directory
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].text, "文件\"VexlonRNQ.FWR\"没有找到，请确认！");

    test::FirmwareFile file;
    file.body = FirmwareBody(64);
    Bytes bad = file.Bytes();
    bad[0] ^= 0x01;
    Load(bad);
    DoFirmwareUpgrade1Click(f.h());
    EXPECT_EQ(f.dialogs.boxes.back().text, "No Device is Connected!");

    ASSERT_TRUE(Load(file.Bytes()));
    f.host->ch[1].Connected = 0;
    f.host->ch.DevicesFound = 3;
    DoFirmwareUpgrade1Click(f.h());
    EXPECT_EQ(f.dialogs.boxes.back().text, "No Device is Connected!");
    EXPECT_EQ(f.dialogs.boxes.size(), 3u);
    EXPECT_TRUE(f.Port(1).written.empty());
}

}  // namespace
}  // namespace vexlon
