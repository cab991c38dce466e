// The golden transcript of a whole session of the core: eight simulated units on the fake ports,
// a pinned clock, scripted boxes and a seeded random source, driven through the operator's
// commands. Every request on every port, the information log, the boxes, the gauges, the records
// and the holds are compared line by line with tests/golden/core_session.txt, so that a change
// which moves code around and means to change nothing is shown to change nothing.
#include <gtest/gtest.h>

#include <vector>

#include "app/commands.h"
#include "app/startup.h"
#include "channel/channel_hold.h"
#include "channel/firmware_upgrade.h"
#include "channel/offline.h"
#include "core/format.h"
#include "core/sha256.h"
#include "firmware_file.h"
#include "host_fixture.h"
#include "job/image_buffers.h"
#include "job/option_bytes.h"
#include "project/project_file.h"
#include "protocol/firmware.h"
#include "session_recorder.h"
#include "target/opt_form.h"
#include "target_helpers.h"
#include "unit_bench.h"

namespace vexlon {
namespace {

using sim::Fault;
using sim::Operation;

constexpr int kUnits = 8;

// Byte i is seed + 7i + (i >> 8), truncated to eight bits. For example, with seed 3 and i = 256
// this is 3 + 1792 + 1 = 1796, which stores as 4.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return bytes;
}

class GoldenCoreSession : public ::testing::Test {
  protected:
    test::ScratchDir dir;
    // Members are built in declaration order: cwd needs dir, and h, rig and rec need f, so this
    // order must stay.
    test::WorkingDirectory cwd{dir.Path()};
    test::HostFixture f;
    Host& h = f.h();
    test::UnitRig rig{f, kUnits};
    // The scratch folder's path changes from run to run; everything else is pinned.
    test::SessionRecorder rec{f, dir.Path(), "<scratch>"};

    // Eight devices, \Device\VCP0..7 on COM1..COM8, are listed before start-up, so the first
    // device search finds every unit.
    void SetUp() override {
        // The host's clock and the units' move together, as in the window's event loop.
        rig.KeepRunningDuringWaits();
        h.records.sink = &rec;
        h.records.station = "line-1";
        test::FirmwareFile firmware;
        firmware.firmwareEnd = 0x17FF;  // two blocks
        firmware.body = Pattern(2 * 2048, 3);
        dir.Write(kFirmwareFileName, firmware.Bytes());
        for (int ch = 1; ch <= kUnits; ++ch)
            f.devices.devices.push_back(
                {"\\Device\\VCP" + std::to_string(ch - 1), "COM" + std::to_string(ch)});
    }
    void Open(const std::string& name) {
        f.dialogs.openAnswers.push_back(FileDialogResult{dir.PathOf(name), 1});
    }
    // Pumping lets the units answer before the step is recorded, so each transcript step holds the
    // requests together with their replies.
    void Do(const std::string& step, void (*command)(Host&)) {
        command(h);
        rig.Pump();
        rec.Step(step);
    }
    // Long enough for any channel that waits for an answer to time out.
    void TimeOut(const std::string& step) {
        f.clock.Wait(6000);
        rec.Step(step);
    }
    // Each programming of the main flash on that unit answers with the given status until the
    // faults are cleared.
    void FailProgramming(int ch, std::uint8_t status) {
        rig.Unit(ch).AddFault(
            {.fault = Fault::Status, .operation = Operation::ProgramMain, .status = status});
    }

    void StartAndFirstJob();
    void RunsWithFailures();
    void OfflineAndFirmware();
    void OptionBytesAndProject();
    void Holding();
};

void GoldenCoreSession::StartAndFirstJob() {
    FormShow(h, {});
    rec.Step("start-up");
    Do("device search", Timer2Timer);
    // Runs before a part is chosen so that the transcript pins the refusal.
    Do("gate refusal: download without a part", SpdBtnDownLoadClick);
    test::SelectPart(f, "LKS32MC088R8Tx");
    rec.Step("part chosen: LKS32MC088R8Tx");
    dir.Write("image.hex", test::IntelHex(0, Pattern(0xC000, 1)));
    Open("image.hex");
    Do("object file loaded", FileOpenBtnClick);
    dir.Write("data.bin", Pattern(1024, 0x55));
    Open("data.bin");
    Do("data file loaded", LoadNVMDataFile1Click);
    h.form.ChkBoxEEP.checked = true;
    Do("download", SpdBtnDownLoadClick);
}

void GoldenCoreSession::RunsWithFailures() {
    // Faults are cleared after the timeout so that later steps meet healthy units.
    FailProgramming(3, 0x2C);
    rig.Unit(6).AddFault({.fault = Fault::NoReply, .operation = Operation::BlankCheck});
    Do("auto: unit 3 fails programming, unit 6 does not answer", AutoSpdBtnClick);
    TimeOut("auto: channel 6 timed out");
    rig.Unit(3).ClearFaults();
    rig.Unit(6).ClearFaults();

    // One flipped flash byte on unit 2 makes verify report a difference, and the queued Abort
    // answers the box it raises.
    rig.Unit(2).chip().flash()[0x1234] ^= 0x5A;
    f.dialogs.answers.push_back(BoxAnswer::Abort);
    Do("verify: unit 2 differs, the box answered Abort", SpdBtnVerifyClick);

    h.form.SpinEditIn.value = 1500;
    h.form.ChkBoxBlkEr.checked = true;
    Do("settings changed, then program with the last snapshot", SpdBtnProgClick);
}

void GoldenCoreSession::OfflineAndFirmware() {
    Do("off-line start", StartOfflineProgrm1Click);
    // With occurrence 2 only the second off-line run of unit 5 fails, matching the run order 1, 5,
    // 5, 8 below.
    rig.Unit(5).AddFault({.fault = Fault::Status,
                          .operation = Operation::OfflineRun,
                          .occurrence = 2,
                          .status = 0x21});
    for (int ch : {1, 5, 5, 8})
        EXPECT_TRUE(rig.Unit(ch).StartOfflineRun()) << ch;
    // The runs are started by the units, not by a host command, so the rig is pumped and the step
    // recorded directly.
    rig.Pump();
    rec.Step("four off-line runs: 1, 5, 5 (failing), 8");
    rig.Unit(5).ClearFaults();
    Do("device search after the off-line runs", BitBtnFindDevClick);

    rig.Unit(2).AddFault({.fault = Fault::NoReply, .operation = Operation::BlankCheck});
    Do("blank check: unit 2 does not answer", SpdBtnBlankChkClick);
    Do("firmware upgrade while channel 2 is busy", DoFirmwareUpgrade1Click);
    TimeOut("blank check: channel 2 timed out");
    rig.Unit(2).ClearFaults();
    Do("device search after the upgrade", BitBtnFindDevClick);
    Do("read memory", ReadChipMemory1Click);
}

void GoldenCoreSession::OptionBytesAndProject() {
    // The part name carries a trailing blank, as given to SelectPart.
    test::SelectPart(f, "CPT2816QN24-A1 ");
    rec.Step("part chosen: CPT2816QN24-A1");
    Do("gate refusal: auto without an image", AutoSpdBtnClick);
    dir.Write("cpt.hex", test::IntelHex(0x08000000, Pattern(0x6000, 9)));
    Open("cpt.hex");
    Do("object file loaded", FileOpenBtnClick);
    Do("download", SpdBtnDownLoadClick);
    Do("read option bytes", ReadOptionByte1Click);
    f.dialogs.modalScripts["CfgCPTxOptForm"] = [](ModalForm& m) {
        auto& form = static_cast<CfgCPTxOptForm&>(m);
        form.SelectBit(1, 3);
        form.N03Click();
        form.BitBtnOKClick();
    };
    Do("option bytes edited", ButtonOptClick);
    Do("write option bytes", SpdBtnWrtOPBClick);
    Do("read option bytes again", ReadOptionByte1Click);

    f.dialogs.saveAnswers.push_back(FileDialogResult{dir.PathOf("job.vxp"), 1});
    SavetoProjectFile1Click(h);
    const std::vector<std::uint8_t> saved = test::ReadBinary(dir.PathOf("job.vxp"));
    // The saved file enters the transcript as its size and SHA-256, which pins every byte without
    // listing them.
    rec.Note(Format("job.vxp: %zu bytes, sha256=", saved.size()) +
             Sha256Hex(saved.data(), saved.size()));
    rec.Step("project saved");
    Open("job.vxp");
    Do("project loaded", SpdBtnLdPrjClick);
}

void GoldenCoreSession::Holding() {
    // With holding after 2 failures, unit 4 fails on two autos, its channel is held and passed
    // over on the third, and runs again once released.
    SetHoldSetting(h, HoldSetting{true, 2});
    FailProgramming(4, 0x2C);
    Do("holding on after 2: auto, unit 4 fails", AutoSpdBtnClick);
    Do("auto: unit 4 fails again and its channel is held", AutoSpdBtnClick);
    Do("auto: channel 4 passed over", AutoSpdBtnClick);
    rig.Unit(4).ClearFaults();
    ReleaseChannel(h, 4);
    rec.Step("channel 4 released");
    Do("auto: channel 4 runs again", AutoSpdBtnClick);
}

TEST_F(GoldenCoreSession, EveryRequestLineBoxGaugeRecordAndHoldAsCommitted) {
    StartAndFirstJob();
    RunsWithFailures();
    OfflineAndFirmware();
    OptionBytesAndProject();
    Holding();
    const std::string difference = test::MatchGolden(rec.transcript(), "core_session.txt");
    EXPECT_TRUE(difference.empty()) << difference;
    const std::string events = test::MatchGolden(rec.events(), "core_events.txt");
    EXPECT_TRUE(events.empty()) << events;
    // Both the transcript and the event stream must match their golden files, and no event may
    // have been dropped.
    EXPECT_EQ(h.events.Dropped(), 0u);
}

}  // namespace
}  // namespace vexlon
