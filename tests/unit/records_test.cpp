// Production records from the core: one record for every way an operation ends, with the
// channel, unit, job and run it belongs to; none without a sink; the image fingerprint.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "app/commands.h"
#include "app/startup.h"
#include "channel/dispatch.h"
#include "channel/operation.h"
#include "channel/transport.h"
#include "channel_bench.h"
#include "core/sha256.h"
#include "frames.h"
#include "recording/record_events.h"
#include "vector_sink.h"

namespace vexlon {
namespace {

using sim::Fault;
using sim::Operation;

// Standard vectors: the empty string, "abc", the two-block 56-byte message, and a million 'a's,
// which crosses many block boundaries.
TEST(Sha256, KnownVectors) {
    const auto hex = [](const std::string& s) {
        return Sha256Hex(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    EXPECT_EQ(hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the length no longer fits the first padded block.
    EXPECT_EQ(hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Two connected units on two channels, with an LKS part, filled images, data-area writing allowed,
// and records going to a vector sink.
class Records : public test::ChannelBench {
  protected:
    Records() : test::ChannelBench(2) {}
    void SetUp() override {
        test::SetLksPart(h);
        test::FillImages(h);
        h.chip.partName = "LKS32MC088R8Tx";
        h.settings.eepWriteAllowed = 1;
        h.records.sink = &sink;
        h.records.station = "line-3";
        rig.Connect();
    }
    // Starts an auto program on every channel, then lets the rig's units answer.
    void Auto() {
        RunChannelLoop(h, StartAutoProgram);
        rig.Pump();
    }
    // Expects exactly one record for the channel. When none is found it returns a static empty
    // Record, so the calling test goes on without a dangling reference.
    const Record& Only(int ch) {
        const Record* found = nullptr;
        int count = 0;
        for (const Record& r : sink.records)
            if (r.channel == ch) ++count, found = &r;
        EXPECT_EQ(count, 1) << "channel " << ch;
        static const Record none;
        return found ? *found : none;
    }

    test::VectorSink sink;
};

// Two channels give two records. The serial number starts at 0x100 and grows by 3 per good part,
// so after two parts the journal holds 0x100 + 2 × 3 = 0x106.
TEST_F(Records, GoodAutoRunCarriesChannelUnitJobAndRun) {
    h.form.CheckBoxSN.checked = true;
    h.form.ChkBoxPCSN.checked = true;
    h.sn.snEnable = 15;
    h.sn.snStart = 0x100;
    h.sn.snIncrement = 3;
    h.records.projectFile = "line3.vxp";
    f.clock.ms = 500;
    Auto();
    ASSERT_EQ(sink.records.size(), 2u);
    const Record& r = Only(2);
    EXPECT_EQ(r.station, "line-3");
    EXPECT_EQ(r.command, "auto");
    EXPECT_EQ(r.port, "COM2");
    EXPECT_EQ(r.device, "\\Device\\VCP1");
    EXPECT_FALSE(r.unitModel.empty());
    EXPECT_EQ(r.result, RecordResult::Good);
    // The fake clock stands at 500 ms, so the start is the UTC base plus 500.
    EXPECT_EQ(r.startedMs, f.clock.utcBase + 500);
    EXPECT_GE(r.endedMs, r.startedMs);
    EXPECT_FALSE(r.offline);
    EXPECT_EQ(r.job.partName, "LKS32MC088R8Tx");
    EXPECT_EQ(r.job.projectFile, "line3.vxp");
    // The image hash covers the first 64 KB of the loaded image, and the data hash covers the
    // first 1024 bytes of the data buffer.
    EXPECT_EQ(r.job.imageSha256, Sha256Hex(h.images.image.data(), 64 * 1024));
    EXPECT_EQ(r.job.dataSha256, Sha256Hex(h.images.nvm.data(), 1024));
    EXPECT_EQ(r.job.accChecksum, h.images.accChecksum);
    // 64 characters, the length of a SHA-256 digest in hex.
    EXPECT_EQ(r.job.settingsDigest.size(), 64u);
    // Nothing was downloaded by this program: what the unit holds is not known, and the host's
    // counter is told as what it is.
    EXPECT_EQ(r.downloadedMs, 0);
    EXPECT_FALSE(r.serialOn);
    EXPECT_TRUE(r.hostCounterOn);
    EXPECT_EQ(r.hostCounter, 0x100u);
    EXPECT_EQ(r.run.command, "auto");
    // Both channels' records belong to one run.
    EXPECT_EQ(r.run.number, Only(1).run.number);
    // Each good part advanced the number once; the journal is told every new value.
    ASSERT_EQ(sink.serials.size(), 2u);
    EXPECT_EQ(sink.serials.back().second, 0x106u);
    // Kept by the serial space: the project's name, the part, where the number goes and how.
    EXPECT_EQ(sink.serials.back().first, "line3.vxp|LKS32MC088R8Tx|00FFFFFF|4|be");
}

TEST_F(Records, ASecondCommandIsASecondRunOfTheSameJob) {
    Auto();
    RunChannelLoop(h, StartVerify);
    rig.Pump();
    ASSERT_EQ(sink.records.size(), 4u);
    EXPECT_EQ(sink.records[2].command, "verify");
    EXPECT_EQ(sink.records[2].run.number, sink.records[0].run.number + 1);
    EXPECT_EQ(sink.records[2].job.settingsDigest, sink.records[0].job.settingsDigest);
    // The serial number's display is the window's alone: the same job.
    h.sn.snDisplayFlags ^= 0x01;
    Auto();
    EXPECT_EQ(sink.records.back().job.settingsDigest, sink.records[0].job.settingsDigest);
    // A changed setting is another job.
    h.settings.eepWriteAllowed = 0;
    Auto();
    EXPECT_NE(sink.records.back().job.settingsDigest, sink.records[0].job.settingsDigest);
}

// One way an operation ends. act drives host and units into it, and the other fields are what
// channel 1's record must then hold.
struct EndCase {
    const char* name;
    std::function<void(Host&, test::UnitRig&, test::VectorSink&)> act;
    RecordResult result;
    int status;
    std::string message;
};

// Lets gtest print each case by its name instead of its bytes.
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordEnds : public Records, public ::testing::WithParamInterface<EndCase> {};

TEST_P(RecordEnds, OneRecordOnChannelOneWithItsOutcome) {
    const EndCase& c = GetParam();
    c.act(h, rig, sink);
    const Record& r = Only(1);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.channel, 1);
    // The other unit is recorded apart; a changed image fails the verification of both.
    EXPECT_EQ(Only(2).result,
              c.name == std::string("VerifyMismatch") ? RecordResult::Failed : RecordResult::Good);
}

// Arms a fault on unit 1 only, then runs an auto program on both channels.
void FaultThenAuto(Host& host, test::UnitRig& units, sim::FaultPlan plan) {
    units.Unit(1).AddFault(plan);
    RunChannelLoop(host, StartAutoProgram);
    units.Pump();
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, RecordEnds,
    ::testing::Values(
        EndCase{"ProgramStatus",
                [](Host& host, test::UnitRig& units, test::VectorSink&) {
                    FaultThenAuto(host, units,
                                  {.fault = Fault::Status,
                                   .operation = Operation::ProgramMain,
                                   .status = 0x2C});
                },
                RecordResult::Failed, 0x2C, "Flash Memory错误！"},
        EndCase{"VerifyMismatch",
                [](Host& host, test::UnitRig& units, test::VectorSink& kept) {
                    // Programs both units first and drops those records, so Only sees just the
                    // verify.
                    RunChannelLoop(host, StartAutoProgram);
                    units.Pump();
                    kept.records.clear();
                    // One image byte changes after programming, so both units now fail
                    // verification with 0x31.
                    host.images.image[100] ^= 0xFF;
                    RunChannelLoop(host, StartVerify);
                    units.Pump();
                },
                RecordResult::Failed, 0x31, "数据校验错误！"},
        EndCase{"BrokenFrame",
                [](Host& host, test::UnitRig& units, test::VectorSink&) {
                    FaultThenAuto(host, units,
                                  {.fault = Fault::BrokenFrame, .operation = Operation::ReadMain});
                },
                RecordResult::Failed, 0x2A, "数据包错误！"},
        EndCase{"TimeOut",
                [](Host& host, test::UnitRig& units, test::VectorSink&) {
                    FaultThenAuto(host, units,
                                  {.fault = Fault::NoReply, .operation = Operation::BlankCheck});
                    // Running the units 6000 more lets the operation time out, and the record then
                    // carries status -1.
                    units.Run(6000);
                },
                RecordResult::TimedOut, -1, "芯片 1 ：操作超时！"},
        EndCase{"HangUp",
                [](Host& host, test::UnitRig& units, test::VectorSink&) {
                    FaultThenAuto(host, units,
                                  {.fault = Fault::NoReply, .operation = Operation::BlankCheck});
                    // Hanging up first ends the operation as hung up, and the later run must not
                    // add a timeout record, since Only expects one.
                    Hangup(host, 1);
                    units.Run(6000);
                },
                RecordResult::HungUp, -1, "Channel 1: port COM1 hung up"},
        EndCase{"ReceiveError",
                [](Host& host, test::UnitRig& units, test::VectorSink&) {
                    FaultThenAuto(host, units,
                                  {.fault = Fault::NoReply, .operation = Operation::ProgramMain});
                    // A receive error during programming ends the operation with status 0xE0.
                    ReceiveError(host, 1);
                    units.Run(6000);  // nothing more comes of it
                },
                RecordResult::Failed, 0xE0, "串口通讯错误！"}));

// The auto run has just programmed the chips, so the blank check that follows finds them not
// blank.
TEST_F(Records, BlankCheckOfAChipThatIsNotBlankIsAFailure) {
    Auto();
    sink.records.clear();
    RunChannelLoop(h, StartBlankCheck);
    rig.Pump();
    EXPECT_EQ(Only(1).result, RecordResult::Failed);
    EXPECT_EQ(Only(1).message, "芯片 ：芯片不为空！");
    EXPECT_EQ(Only(1).command, "blank-check");
}

// A 0x10 report opens an off-line part and a 0xF0 report gives its result: 0x06 is good and 0x1E
// is the error shown. The clock moves 1500 ms between the first pair, and that becomes the
// record's duration.
TEST_F(Records, OfflineReportsAreRecordedWhenCounted) {
    const auto report = [&](int ch, std::uint8_t stage, std::uint8_t result) {
        const test::Bytes frame = test::Frame(test::RunReport(stage, result, 0, 0));
        ReceiveData(h, ch, frame.data(), frame.size());
    };
    report(2, 0x10, 0);
    f.clock.ms += 1500;
    report(2, 0xF0, 0x06);
    report(2, 0x20, 0);  // a stage report is no result
    report(2, 0xF0, 0x1E);
    ASSERT_EQ(sink.records.size(), 2u);
    const Record& good = sink.records[0];
    EXPECT_TRUE(good.offline);
    EXPECT_EQ(good.command, "offline");
    EXPECT_EQ(good.result, RecordResult::Good);
    EXPECT_EQ(good.endedMs - good.startedMs, 1500);
    const Record& bad = sink.records[1];
    EXPECT_EQ(bad.result, RecordResult::Failed);
    EXPECT_EQ(bad.status, 0x1E);
    EXPECT_EQ(bad.message, "Progrmming Completed : Error：芯片未设定读保护！");
    EXPECT_EQ(bad.startedMs, bad.endedMs);  // no start report came for it
}

// A unit numbers its parts from the block of its last good download: the records say that
// block, not the host's counter, and a unit's own off-line run carries the job downloaded into
// it, not the one the host has loaded since.
TEST_F(Records, RecordsCarryTheBlockAndJobDownloadedToTheirUnit) {
    // The download carries start 0x100, increment 2 and big-endian order. Later changes to the
    // host's counter and image must not alter what the records say about the units.
    h.form.CheckBoxSN.checked = true;
    h.sn.snEnable = 15;
    h.sn.snStart = 0x100;
    h.sn.snIncrement = 2;
    h.settings.snFlags = kSnFlagBigEndian;
    RunChannelLoop(h, StartDownload);
    rig.Pump();
    ASSERT_EQ(sink.records.size(), 2u);
    const Record download = sink.records[0];
    EXPECT_EQ(download.result, RecordResult::Good);
    const RecordJob downloadedJob = download.job;

    h.sn.snStart = 0x300;
    h.images.image[0] ^= 0xFF;  // another image loaded since
    Auto();
    // Records 0 and 1 are the downloads, 2 and 3 the auto run, and 4 the off-line report from unit
    // 1.
    ASSERT_EQ(sink.records.size(), 4u);
    const test::Bytes frame = test::Frame(test::RunReport(0xF0, 0x06, 0, 0));
    ReceiveData(h, 1, frame.data(), frame.size());
    ASSERT_EQ(sink.records.size(), 5u);

    for (const Record& r : sink.records) {
        SCOPED_TRACE(r.command + " on channel " + std::to_string(r.channel));
        EXPECT_TRUE(r.serialOn);
        EXPECT_EQ(r.serialStart, 0x100u);
        EXPECT_EQ(r.serialIncrement, 2);
        EXPECT_TRUE(r.serialBigEndian);
        // Each record's download time is the end of its own channel's download record.
        EXPECT_EQ(r.downloadedMs, sink.records[r.channel == download.channel ? 0 : 1].endedMs);
    }
    // The host's own counter, 0x300, is still reported beside the downloaded start 0x100.
    EXPECT_EQ(sink.records[2].hostCounter, 0x300u);
    EXPECT_NE(sink.records[2].job.imageSha256, downloadedJob.imageSha256);
    const Record& offline = sink.records[4];
    EXPECT_TRUE(offline.offline);
    EXPECT_EQ(offline.job.imageSha256, downloadedJob.imageSha256);
    EXPECT_EQ(offline.job.settingsDigest, downloadedJob.settingsDigest);
}

// A download keeps the start value it carries before a byte of it goes out. When the journal
// does not take it, the download goes on with a line, unless records are required: then nothing
// goes out and the operator is told why.
TEST_F(Records, ADownloadKeepsItsStartValueBeforeItSendsIt) {
    // A sink that can refuse to keep the next serial number and that calls onKeep at that moment,
    // so the test can read how many port writes had already happened.
    struct KeepingSink : test::VectorSink {
        bool takes = true;
        std::function<void()> onKeep;
        bool KeepNextSerial(const std::string& space, std::uint32_t next,
                            std::string* why) override {
            VectorSink::KeepNextSerial(space, next, why);
            onKeep();
            if (!takes) *why = "disk full";
            return takes;
        }
    } keeping;
    h.records.sink = &keeping;
    h.form.CheckBoxSN.checked = true;
    h.form.SNEdit1.text = "0x00000100";
    h.records.projectFile = "line3.vxp";
    int sentBefore = -1;
    // Counts port writes at the moment the value is kept. The count must equal the one taken
    // before the command, which shows nothing had been sent yet.
    keeping.onKeep = [&] { sentBefore = f.Port(1).writes + f.Port(2).writes; };
    const int searchWrites = f.Port(1).writes + f.Port(2).writes;

    // takes says whether the sink keeps the value, required whether records are mandatory, and
    // downloads whether the download happens. told is the text the operator must see.
    struct Case {
        bool takes;
        bool required;
        bool downloads;
        const char* told;
    };
    for (const Case& c :
         {Case{true, false, true, ""}, Case{false, false, true, "The download goes on unrecorded."},
          Case{false, true, false, "Nothing was downloaded."}}) {
        SCOPED_TRACE(std::string(c.told));
        keeping.takes = c.takes;
        keeping.kept.clear();
        keeping.records.clear();
        h.records.required = c.required;
        f.dialogs.boxes.clear();
        const int before = f.Port(1).writes + f.Port(2).writes;
        const CommandResult result = RunCommand(h, CommandId::Download);
        rig.Pump();
        ASSERT_EQ(keeping.kept.size(), 1u);
        EXPECT_EQ(keeping.kept[0].first, "line3.vxp|LKS32MC088R8Tx|00FFFFFF|4|be");
        EXPECT_EQ(keeping.kept[0].second, 0x100u);
        EXPECT_EQ(sentBefore, before);  // kept before anything was sent
        EXPECT_EQ(keeping.records.size(), c.downloads ? 2u : 0u);
        EXPECT_EQ(result.refusal, c.downloads ? CommandRefusal::None : CommandRefusal::Records);
        // The first case tells the operator nothing.
        if (*c.told == '\0') continue;
        std::string told;
        // When records are required the reason appears in a dialog; otherwise it appears as a log
        // line.
        if (c.required) told = f.dialogs.boxes.at(0).text;
        for (const std::string& line : h.log.NewestLines())
            if (!c.required && line.find("could not be kept") != std::string::npos) told = line;
        EXPECT_NE(told.find("The serial number 0x00000100 could not be kept in the production "
                            "records (disk full)."),
                  std::string::npos)
            << told;
        EXPECT_NE(told.find(c.told), std::string::npos) << told;
    }
    // Writes did go out over the whole test, so the equal counts above do not come from a port
    // that never counts.
    EXPECT_GT(f.Port(1).writes + f.Port(2).writes, searchWrites);
}

// Neither unit answers the blank check, so both operations are still open when the window closes,
// and each gets an Interrupted record.
TEST_F(Records, ClosingTheProgramRecordsWhatIsStillRunning) {
    rig.Unit(1).AddFault({.fault = Fault::NoReply, .operation = Operation::BlankCheck});
    rig.Unit(2).AddFault({.fault = Fault::NoReply, .operation = Operation::BlankCheck});
    Auto();
    h.logCfg.CheckBoxLog.checked = false;
    FormClose(h);
    ASSERT_EQ(sink.records.size(), 2u);
    EXPECT_EQ(sink.records[0].result, RecordResult::Interrupted);
    EXPECT_EQ(sink.records[0].message, "program closed");
}

// OnlineCounter still reaches 2, so the run itself went ahead with no records kept.
TEST_F(Records, WithoutASinkNothingIsKept) {
    h.records.sink = nullptr;
    Auto();
    EXPECT_TRUE(sink.records.empty());
    EXPECT_EQ(h.ch.OnlineCounter, 2u);
}

}  // namespace
}  // namespace vexlon
