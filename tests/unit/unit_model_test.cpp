// The simulated programmer unit on its own: its answers, its checks, its faults, its time and
// its off-line runs.
#include "unit/unit_model.h"

#include <gtest/gtest.h>

#include <cstring>

#include "channel/requests.h"
#include "channel_bench.h"
#include "frames.h"
#include "protocol/frame_codec.h"
#include "protocol/packet_crc.h"
#include "protocol/protocol.h"

namespace vexlon {
namespace {

using sim::ChipState;
using sim::Fault;
using sim::Operation;
using test::Bytes;

// A sim::UnitModel joined to a HostFixture. The host's own senders write a request to port 1, Ask
// hands those bytes to the unit, and whatever the unit transmits collects in out for Replies and
// Status to unframe and check as the host does.
class UnitModelTest : public ::testing::Test {
  protected:
    sim::UnitModel unit;
    Bytes out;
    test::HostFixture f;  // builds the requests as the host does
    // This must stay declared after f, because members initialise in declaration order and f.h()
    // needs a built fixture.
    Host& h = f.h();

    UnitModelTest() {
        unit.transmit = [this](const std::uint8_t* p, std::size_t n) {
            out.insert(out.end(), p, p + n);
        };
        test::SetCptPart(h);
        test::FillImages(h);
        f.Port(1).open = true;
    }
    void Feed(const Bytes& bytes) { unit.Receive(bytes.data(), bytes.size()); }
    // Builds a request with one of the host's senders and hands its frame to the unit.
    template <typename Sender>
    void Ask(Sender send) {
        // Clearing first means Feed passes on only this request's frame.
        f.Port(1).written.clear();
        send(h);
        Feed(f.Port(1).written);
    }
    std::vector<Bytes> Replies() {
        auto r = test::Unframe(out);
        out.clear();
        return r;
    }
    // The status of the one reply that came, as the host's check makes it.
    int Status() {
        auto r = Replies();
        // Anything but exactly one reply gives -1, so a missing reply and an extra reply both fail
        // a status check.
        if (r.size() != 1) return -1;
        LinkBuffers link;
        // CheckReply reads the packet buffer of a LinkBuffers, so the unframed reply is copied
        // there with its length.
        std::memcpy(link.packet.data(), r[0].data(), r[0].size());
        return CheckReply(link, r[0].size());
    }
    // Builds a request by hand: the code in byte 0, a 16-bit parameter in bytes 1–2, fixed bytes
    // 12 and 0x40 in bytes 3–4, and the payload length in bytes 6–7. The payload follows from byte
    // 8, then two check bytes. A 208-byte payload gives 8 + 208 + 2 = 218 bytes.
    static Bytes Packet(std::uint8_t code, std::uint16_t param, const Bytes& payload) {
        Bytes p(8 + payload.size() + 2, 0);
        p[0] = code;
        PutLe16(&p[1], param);
        p[3] = 12;
        p[4] = 0x40;
        PutLe16(&p[6], static_cast<std::uint32_t>(payload.size()));
        std::copy(payload.begin(), payload.end(), p.begin() + 8);
        PutLe16(&p[p.size() - 2], PacketCrc(p.data(), 0, p.size() - 3));
        return p;
    }
    void BlankCheck() {
        Ask([](Host& x) { SendCommand(x, 1, cmdExecute, subBlankCheck); });
    }
    void Configure() {
        Ask([](Host& x) { SendConfiguration(x, 1); });
    }
};

// The sync frame arrives one byte at a time, so the unit must assemble it across calls and answer
// once.
TEST_F(UnitModelTest, IdentifiesItselfInPieces) {
    for (std::uint8_t b : kSyncFrame)
        unit.Receive(&b, 1);
    auto r = Replies();
    ASSERT_EQ(r.size(), 1u);
    LinkBuffers link;
    std::memcpy(link.packet.data(), r[0].data(), r[0].size());
    std::string model = "Vexlon200RNQ";
    EXPECT_TRUE(CheckIdentity(link, r[0].size(), model));
    EXPECT_EQ(model, "Vexlon200RNQ");
    EXPECT_EQ(unit.Count(Operation::Identify), 1u);
}

TEST_F(UnitModelTest, RefusesBrokenRequestsAndIgnoresNoise) {
    // Bytes without a delimiter, and a frame too short for a request, are neither answered nor
    // counted.
    Feed({0x12, 0x34, 0xFF, 0xFF});  // no frame
    Feed({0xC0, 1, 2, 3, 0xC0});     // too short to be a request
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(unit.requestCount(), 0u);

    Bytes bad = Packet(cmdExecute, subBlankCheck, Bytes(208, 0));
    // A flipped check byte gives 0x23.
    bad.back() ^= 1;
    Feed(test::Frame(bad));
    EXPECT_EQ(Status(), 0x23);
    Bytes cut = Packet(cmdExecute, subBlankCheck, Bytes(208, 0));
    // Only the low byte of the length field changes (208 → 200); the check value is recomputed so
    // that only the mismatch is wrong.
    cut[6] = 200;  // the length field does not match the packet
    const std::uint16_t crc = PacketCrc(cut.data(), 0, cut.size() - 3);
    cut[cut.size() - 2] = static_cast<std::uint8_t>(crc);
    cut[cut.size() - 1] = static_cast<std::uint8_t>(crc >> 8);
    Feed(test::Frame(cut));
    EXPECT_EQ(Status(), 0x2A);
    // An unknown code 0x42 gives 0x25.
    Feed(test::Frame(Packet(0x42, 0, Bytes(208, 0))));
    EXPECT_EQ(Status(), 0x25);
    // A program block of 208 bytes is refused with 0x2A; the blocks in the tests below carry 4096.
    Feed(test::Frame(Packet(cmdProgramMain, 0, Bytes(208, 0))));  // a program block of 208
    EXPECT_EQ(Status(), 0x2A);
}

TEST_F(UnitModelTest, TakesTheHostsConfigurationAndRefusesABadOne) {
    h.form.MCUNameEdit.text = "CPT2816QN24-A1 ";
    h.form.ProductEdit.text = "firmware.hex";
    Configure();
    EXPECT_EQ(Status(), 0);
    // The job holds the names and the CPT part's layout (32 KB of flash at 0x08000000, data area
    // at 0x08010000) and the host's option area.
    const sim::UnitJob& job = unit.job();
    ASSERT_TRUE(job.configured);
    EXPECT_EQ(job.partName, "CPT2816QN24-A1 ");
    EXPECT_EQ(job.productName, "firmware.hex");
    EXPECT_EQ(job.part.flashSizeKB, 32);
    EXPECT_EQ(job.part.flashStart, 0x08000000u);
    EXPECT_EQ(job.part.eepStart, 0x08010000u);
    EXPECT_EQ(job.optionArea, h.chip.optionArea);

    // One byte changed in the second copy, the packet's own check value made right again.
    f.Port(1).written.clear();
    h.form.ProductEdit.text = "other.hex";
    SendConfiguration(h, 1);
    Bytes p = test::Unframe(f.Port(1).written)[0];
    // The packet is 1034 bytes. The check value over bytes 0–1031 is rewritten into 1032–1033, so
    // the frame passes its outer check and only the copies disagree.
    p[600] ^= 0x01;
    const std::uint16_t crc = PacketCrc(p.data(), 0, 1031);
    p[1032] = static_cast<std::uint8_t>(crc);
    p[1033] = static_cast<std::uint8_t>(crc >> 8);
    Feed(test::Frame(p));
    EXPECT_EQ(Status(), 0x23);
    EXPECT_EQ(unit.job().productName, "firmware.hex");  // the earlier job stays
}

TEST_F(UnitModelTest, ConfigurationUnderAnotherKeyIsRefused) {
    f.Port(1).written.clear();
    SendConfiguration(h, 1);
    Bytes p = test::Unframe(f.Port(1).written)[0];
    p[1] = 0x01;  // the parameter picks the key: the copies unscramble to nonsense
    const std::uint16_t crc = PacketCrc(p.data(), 0, 1031);
    p[1032] = static_cast<std::uint8_t>(crc);
    p[1033] = static_cast<std::uint8_t>(crc >> 8);
    Feed(test::Frame(p));
    EXPECT_EQ(Status(), 0x23);
    // The refused configuration leaves the unit unconfigured.
    EXPECT_FALSE(unit.job().configured);
}

TEST_F(UnitModelTest, BlankCheckTellsTheChipsState) {
    // Each chip state paired with the status the host must read from a blank check.
    const std::pair<ChipState, int> cases[] = {{ChipState::Blank, 0x00},
                                               {ChipState::Programmed, 0x15},
                                               {ChipState::ReadProtected, 0x13},
                                               {ChipState::WriteProtected, 0x10}};
    for (auto [state, code] : cases) {
        unit.chip().Insert(state);
        BlankCheck();
        EXPECT_EQ(Status(), code) << static_cast<int>(state);
    }
    // After an erase the same chip checks blank again.
    Ask([](Host& x) { SendCommand(x, 1, cmdExecute, subErase); });
    EXPECT_EQ(Status(), 0);
    BlankCheck();
    EXPECT_EQ(Status(), 0);
}

TEST_F(UnitModelTest, ProgramsAndReadsBackBlocks) {
    // BlockPos counts kilobytes: 4 selects the 4096-byte block at offset 4096.
    h.ch[1].BlockPos = 4;
    Ask([](Host& x) { SendProgramNext(x, 1); });
    EXPECT_EQ(Status(), 0);
    EXPECT_EQ(std::memcmp(unit.chip().flash() + 4096, h.images.image.data() + 4096, 4096), 0);
    Ask([](Host& x) { SendProgramNext(x, 1); });  // the same bits again
    EXPECT_EQ(Status(), 0);
    ASSERT_NE(h.images.image[4096], 0xFF);
    // A byte of 0xFF over a programmed byte would need bits raised, which gives 0x04.
    h.images.image[4096] = 0xFF;  // a bit would have to rise without an erase
    Ask([](Host& x) { SendProgramNext(x, 1); });
    EXPECT_EQ(Status(), 0x04);
    // Putting back the chip's byte makes the image match flash again for the read-back compare.
    h.images.image[4096] = unit.chip().flash()[4096];
    Ask([](Host& x) { SendReadNext(x, 1); });
    auto r = Replies();
    ASSERT_EQ(r.size(), 1u);
    // 4106 = 8 header bytes + 4096 data bytes + 2 check bytes.
    ASSERT_EQ(r[0].size(), 4106u);
    EXPECT_EQ(r[0][0], cmdReadMain);
    EXPECT_EQ(std::memcmp(r[0].data() + 8, h.images.image.data() + 4096, 4096), 0);
    // Block 32 starts at 32 KB, just past the part's flash, and gives 0x55.
    h.ch[1].BlockPos = 32;  // beyond the 32-KB part
    Ask([](Host& x) { SendReadNext(x, 1); });
    EXPECT_EQ(Status(), 0x55);
    unit.chip().readProtected = true;
    h.ch[1].BlockPos = 0;
    Ask([](Host& x) { SendReadNext(x, 1); });
    // A read-protected chip refuses the read with 0x13.
    EXPECT_EQ(Status(), 0x13);
}

TEST_F(UnitModelTest, ReadsAnAddressRangeInsideTheChipOnly) {
    unit.chip().Insert(ChipState::Programmed);
    // 0x08007F00 + 256 ends exactly at 0x08008000, the end of 32 KB of flash, and the reply is 8 +
    // 256 + 2 = 266 bytes.
    h.readStart = 0x08007F00;
    h.readLength = 256;
    Ask([](Host& x) { SendReadAddress(x); });
    auto r = Replies();
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].size(), 266u);
    EXPECT_EQ(std::memcmp(r[0].data() + 8, unit.chip().flash() + 0x7F00, 256), 0);
    // 272 bytes end 16 bytes past the flash, and the whole read is refused with 0x55.
    h.readLength = 272;  // one line past the end of the flash
    Ask([](Host& x) { SendReadAddress(x); });
    EXPECT_EQ(Status(), 0x55);
    h.readStart = 0x08010000;  // the data area
    h.readLength = 16;
    Ask([](Host& x) { SendReadAddress(x); });
    r = Replies();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(std::memcmp(r[0].data() + 8, unit.chip().data(), 16), 0);
}

struct FaultCase {
    const char* name;
    sim::FaultPlan plan;
    int firstStatus;   // the host's reading of the first blank check's reply; -1: none
    int secondStatus;  // of the second
};

// Lets GoogleTest name each instance by its case name in output.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class Faults : public UnitModelTest, public ::testing::WithParamInterface<FaultCase> {};

// The host's result for what the unit sent: codec result, else CheckReply.
int HostResult(const Bytes& stream) {
    if (stream.empty()) return -1;
    LinkBuffers link;
    std::memcpy(link.receive.data(), stream.data(), stream.size());
    std::size_t pos = 0;
    if (CutFrame(link, stream.size(), pos) != CutResult::Frame) return -1;
    std::size_t length = 0;
    if (DecodeFrame(link, length) != kResultOk) return kResultBadFrame;
    return CheckReply(link, length);
}

TEST_P(Faults, ChangeWhatTheHostGets) {
    const FaultCase& c = GetParam();
    unit.AddFault(c.plan);
    BlankCheck();
    EXPECT_EQ(HostResult(out), c.firstStatus);
    out.clear();
    BlankCheck();
    EXPECT_EQ(HostResult(out), c.secondStatus);
    // Both blank checks are counted, even when a fault kept the reply from coming.
    EXPECT_EQ(unit.Count(Operation::BlankCheck), 2u);
}

// Traced cases: NoReply silences both blank checks. WrongCheck on the second occurrence spoils
// only the second reply (0x23), and BrokenFrame at request 1 spoils only the first (0x2A). A
// status at request 2 hits only the second, a status named for BlankCheck hits both, and one named
// for Erase hits neither. Nine garbage bytes still let both replies decode.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Faults,
    ::testing::Values(
        FaultCase{"NoReply", {.fault = Fault::NoReply, .operation = Operation::BlankCheck}, -1, -1},
        FaultCase{"WrongCheck", {.fault = Fault::WrongCheck, .occurrence = 2}, 0, 0x23},
        FaultCase{"BrokenFrame", {.fault = Fault::BrokenFrame, .atRequest = 1}, 0x2A, 0},
        FaultCase{"StatusAtTheSecondRequest",
                  {.fault = Fault::Status, .atRequest = 2, .status = 0x60},
                  0,
                  0x60},
        FaultCase{"StatusAtANamedOperation",
                  {.fault = Fault::Status, .operation = Operation::BlankCheck, .status = 0x0B},
                  0x0B,
                  0x0B},
        FaultCase{"OtherOperationUntouched",
                  {.fault = Fault::Status, .operation = Operation::Erase, .status = 0x0B},
                  0,
                  0},
        FaultCase{"Garbage", {.fault = Fault::Garbage, .garbageCount = 9}, 0, 0}),
    [](const auto& param) { return std::string(param.param.name); });

// The noise holds escape bytes and ends in delimiters, so that only the last delimiter before
// the frame may open it.
TEST_F(UnitModelTest, GarbageGoesOutBeforeTheFrame) {
    unit.AddFault({.fault = Fault::Garbage, .garbageCount = 9});
    BlankCheck();
    ASSERT_GT(out.size(), 10u);
    // Nine garbage bytes take indexes 0–8: seven bytes holding two 0xDB escapes, then delimiters
    // at 7 and 8. Index 9 is the frame's own opening delimiter, and index 10 starts its content.
    EXPECT_EQ(std::find(out.begin(), out.end(), 0xC0) - out.begin(), 7);
    EXPECT_EQ(std::count(out.begin(), out.begin() + 7, 0xDB), 2);
    EXPECT_EQ(out[8], 0xC0);
    EXPECT_EQ(out[9], 0xC0);
    EXPECT_NE(out[10], 0xC0);
}

TEST_F(UnitModelTest, SlowRepliesWaitForTheirTime) {
    // Traced timing: the blank check is held for 20 ms, and the program request queued behind it
    // takes 5 ms. At 19 ms nothing has gone out, and at 20 ms the blank check reply does. The next
    // reply is due at 25 ms and arrives by the clock's 30 ms, after which nothing is pending.
    unit.times.programBlockMs = 5;
    unit.AddFault({.fault = Fault::Slow, .operation = Operation::BlankCheck, .delayMs = 20});
    EXPECT_EQ(unit.NextDueMs(), sim::UnitModel::kNever);
    BlankCheck();
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(unit.NextDueMs(), 20u);
    Ask([](Host& x) { SendProgramNext(x, 1); });  // taken after the blank check
    unit.Advance(19);
    EXPECT_TRUE(out.empty());
    unit.Advance(1);
    EXPECT_EQ(Replies().size(), 1u);
    EXPECT_EQ(unit.NextDueMs(), 25u);
    unit.Advance(10);
    EXPECT_EQ(Status(), 0);
    EXPECT_EQ(unit.NowMs(), 30u);
    EXPECT_EQ(unit.NextDueMs(), sim::UnitModel::kNever);
}

// SetUp configures the unit, then downloads eight 4-KB blocks (kb 0 to 28) to fill 32 KB. That
// gives nine replies: one for the configuration and one per block.
class OfflineRuns : public UnitModelTest {
  protected:
    void SetUp() override {
        h.form.MCUNameEdit.text = "CPT";
        Configure();
        for (std::uint16_t kb = 0; kb < 32; kb += 4) {
            h.ch[1].Phase = kPhaseDownloadBlocks;
            h.ch[1].BlockPos = kb;
            Ask([](Host& x) { SendDownloadNext(x, 1); });
        }
        EXPECT_EQ(Replies().size(), 9u);
    }
    // (stage, result) of the run reports sent, checking each one's check byte.
    std::vector<std::pair<int, int>> Reports() {
        std::vector<std::pair<int, int>> stages;
        for (const Bytes& r : Replies()) {
            EXPECT_EQ(r.size(), 8u);
            std::uint8_t sum = 0;
            for (std::uint8_t b : r)
                sum = static_cast<std::uint8_t>(sum + b);
            EXPECT_EQ(sum, 0);
            stages.emplace_back(r[1], r[2]);
        }
        return stages;
    }
    // The expected stages of a good run: 0x10 and 0x20, then 0x30 only when erasing, one 0x40 per
    // block (eight in all), 0x70, and 0xF0 carrying the result.
    static std::vector<std::pair<int, int>> GoodRun(bool erase, int result) {
        std::vector<std::pair<int, int>> s{{0x10, 0}, {0x20, 0}};
        if (erase) s.emplace_back(0x30, 0);
        for (int i = 0; i < 8; ++i)
            s.emplace_back(0x40, 0);
        s.emplace_back(0x70, 0);
        s.emplace_back(0xF0, result);
        return s;
    }
};

TEST_F(OfflineRuns, OnlyAfterARestart) {
    // Before a restart the unit will not run off-line. The unanswered restart sets off-line mode,
    // the run writes the downloaded image into flash, and a sync frame brings the unit back
    // on-line.
    EXPECT_FALSE(unit.StartOfflineRun());
    Ask([](Host& x) { SendRestart(x, 1); });
    EXPECT_TRUE(out.empty());  // a restart is not answered
    EXPECT_TRUE(unit.offline());
    EXPECT_TRUE(unit.StartOfflineRun());
    EXPECT_EQ(Reports(), GoodRun(false, 0x06));
    EXPECT_EQ(std::memcmp(unit.chip().flash(), h.images.image.data(), 32 * 1024), 0);
    Feed(Bytes(std::begin(kSyncFrame), std::end(kSyncFrame)));
    EXPECT_FALSE(unit.offline());
}

// The restart right after a download's last block hands the job over; a restart after any other
// request, another restart included, is the host's Start Off-line.
TEST_F(OfflineRuns, TheDownloadsRestartIsToldFromStartOffline) {
    Ask([](Host& x) { SendRestart(x, 1); });
    EXPECT_TRUE(unit.offline());
    EXPECT_TRUE(unit.offlineByDownload());
    // A second restart keeps the unit off-line but no longer counts as the download's hand-over.
    Ask([](Host& x) { SendRestart(x, 1); });
    EXPECT_TRUE(unit.offline());
    EXPECT_FALSE(unit.offlineByDownload());

    // Back on-line, a blank check comes between the download and the next restart, so that restart
    // is not the hand-over either.
    Feed(Bytes(std::begin(kSyncFrame), std::end(kSyncFrame)));
    BlankCheck();
    Replies();
    Ask([](Host& x) { SendRestart(x, 1); });
    EXPECT_TRUE(unit.offline());
    EXPECT_FALSE(unit.offlineByDownload());
}

TEST_F(OfflineRuns, ChipInTheSocketAndForcedResult) {
    Ask([](Host& x) { SendRestart(x, 1); });
    // With a read-protected chip in the socket, the run adds the 0x30 stage.
    unit.chip().Insert(ChipState::ReadProtected);
    EXPECT_TRUE(unit.StartOfflineRun(false));
    EXPECT_EQ(Reports(), GoodRun(true, 0x06));
    // A forced status replaces only the final result and is kept as lastRunResult.
    unit.AddFault({.fault = Fault::Status, .operation = Operation::OfflineRun, .status = 0x1E});
    EXPECT_TRUE(unit.StartOfflineRun());
    EXPECT_EQ(Reports(), GoodRun(false, 0x1E));
    EXPECT_EQ(unit.lastRunResult(), 0x1E);
}

TEST_F(OfflineRuns, StagesAreSpacedByTheirTimes) {
    Ask([](Host& x) { SendRestart(x, 1); });
    // The sums below fit a 100 ms blank check, eight 10 ms program blocks and eight 1 ms reads:
    // 100 + 70 + 18 = 188 ms in all.
    unit.times.blankCheckMs = 100;
    unit.times.programBlockMs = 10;
    unit.times.readBlockMs = 1;
    EXPECT_TRUE(unit.StartOfflineRun());
    EXPECT_EQ(Reports().size(), 2u);       // start and blank check go out at once
    // A second start is refused while this part's run is still pending.
    EXPECT_FALSE(unit.StartOfflineRun());  // still busy with this part
    EXPECT_EQ(unit.NextDueMs(), 100u);
    unit.Advance(100 + 7 * 10);
    EXPECT_EQ(Reports().size(), 8u);
    unit.Advance(10 + 8);
    EXPECT_EQ(Reports(), (std::vector<std::pair<int, int>>{{0x70, 0}, {0xF0, 0x06}}));
    EXPECT_EQ(unit.NextDueMs(), sim::UnitModel::kNever);
}

TEST_F(OfflineRuns, StopsOnANotBlankChipWhenTheJobSaysSo) {
    // Reconfiguring with programFlags 0x01 gives one reply. A programmed chip then ends the run
    // after the blank check, with 0x15 in place of the program stages.
    h.chip.programFlags = 0x01;
    Configure();
    EXPECT_EQ(Replies().size(), 1u);
    Ask([](Host& x) { SendRestart(x, 1); });
    unit.chip().Insert(ChipState::Programmed);
    EXPECT_TRUE(unit.StartOfflineRun(false));
    EXPECT_EQ(Reports(), (std::vector<std::pair<int, int>>{{0x10, 0}, {0x20, 0}, {0xF0, 0x15}}));
}

}  // namespace
}  // namespace vexlon
