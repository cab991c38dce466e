/*
 * Tests the host's command entry points, both the click handlers and RunCommand. A command checks
 * its gates (records, part chosen, image loaded, settings, channel 1 free) and then either refuses
 * with a message box or starts its operation on the connected idle channels. HostFixture supplies
 * a Host with fake ports, a recorder for boxes and the clipboard, and an information log. Tests
 * set channel state directly on h().ch, run a command, and read back OpCode, Busy, port write
 * counts, log lines and boxes. Modal dialogs are answered by scripts registered under the form's
 * class name.
 */
#include "app/commands.h"

#include <gtest/gtest.h>

#include "app/set_address_form.h"
#include "host_fixture.h"
#include "protocol/protocol.h"

namespace vexlon {
namespace {

class Commands : public ::testing::Test {
  protected:
    test::HostFixture f;
    Host& h() { return f.h(); }

    // Sets up each listed channel as connected with an idle opcode and an open fake port. These
    // are the channels that the tests below expect a command to start on.
    void ConnectAndOpen(std::initializer_list<int> channels) {
        for (int c : channels) {
            h().ch[c].Connected = 1;
            h().ch[c].OpCode = opIdle;
            f.Port(c).open = true;
        }
    }
    // Leaves the chip settings as a chosen part with a 32-KB flash. flashEnd is flashStart + 32 *
    // 1024 - 1, which is 0x08000000 + 0x7FFF.
    void ChoosePart() {
        // A 32-KB CPT part as the chip dialog leaves it.
        h().chip.chipSelected = true;
        h().chip.vendorGroup = 1;
        h().chip.familyCode = 0x40;
        h().chip.flashSizeKB = 32;
        h().chip.flashStart = 0x08000000;
        h().chip.flashEnd = 0x08007FFF;
    }
};

// A refused command appends one separator to the log and switches the view to the chip setting
// page before its box appears. Afterwards the focus is on PanelBtns, and channel 1 is neither busy
// nor written to.
TEST_F(Commands, RefusedCommandWritesSeparatorAndSwitchesPageBeforeItsBox) {
    ConnectAndOpen({1});
    h().form.ViewPageCtrl = Page::MainFlash;
    std::size_t linesAtBox = 0;
    Page pageAtBox = Page::NvmData;
    // The hook runs while the box is shown, so it records the log length and page at that moment
    // rather than after the handler returns.
    f.dialogs.onBox = [&](const test::BoxRecord&) {
        linesAtBox = h().log.NewestLines().size();
        pageAtBox = h().form.ViewPageCtrl;
    };
    SpdBtnDownLoadClick(h());
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].text, "请选择并确认芯片型号！");
    EXPECT_EQ(linesAtBox, 1u);
    EXPECT_EQ(h().log.NewestLines()[0], InfoLog::kSeparator);
    EXPECT_EQ(pageAtBox, Page::ChipSetting);
    EXPECT_EQ(h().form.activeControl, "PanelBtns");
    EXPECT_EQ(h().ch[1].Busy, 0);
    EXPECT_EQ(f.Port(1).writes, 0);
}

// Only the commands that send the image are refused with the load-a-file box when no image is
// loaded. Blank check and erase start anyway, which leaves channel 1 busy.
TEST_F(Commands, ImageGateAppliesOnlyToCommandsThatSendTheImage) {
    ConnectAndOpen({1});
    ChoosePart();
    struct Case {
        void (*command)(Host&);
        bool refused;
    };
    const Case cases[] = {{SpdBtnDownLoadClick, true},  {AutoSpdBtnClick, true},
                          {SpdBtnProgClick, true},      {SpdBtnVerifyClick, true},
                          {SpdBtnBlankChkClick, false}, {SpdBtnEraseClick, false}};
    for (const Case& c : cases) {
        f.dialogs.boxes.clear();
        // Each started case leaves channel 1 busy, so Busy is cleared before every command.
        // Without this, a later case would be measured against a busy channel.
        h().ch[1].Busy = 0;
        c.command(h());
        EXPECT_EQ(!f.dialogs.boxes.empty() && f.dialogs.boxes[0].text == "请加载目标文件！",
                  c.refused);
        EXPECT_EQ(h().ch[1].Busy, c.refused ? 0 : 1);
    }
}

// The 500 ms default gives insertSettle 16. Program keeps that value after the spin edit changes,
// while verify picks up the 1500 ms value, giving 50.
TEST_F(Commands, ProgramSendsTheSettingsOfTheLastSnapshot) {
    ConnectAndOpen({1});
    ChoosePart();
    h().images.imageLoaded = true;
    SpdBtnBlankChkClick(h());  // takes a snapshot with the default 500 ms
    EXPECT_EQ(h().settings.insertSettle, 16);
    // The blank check left channel 1 busy; the next command needs it free.
    h().ch[1].Busy = 0;
    h().form.SpinEditIn.value = 1500;
    SpdBtnProgClick(h());
    EXPECT_EQ(h().settings.insertSettle, 16);
    h().ch[1].Busy = 0;
    SpdBtnVerifyClick(h());
    EXPECT_EQ(h().settings.insertSettle, 50);
}

// Erase starts on the idle channels 1 and 3. Busy channel 2 keeps its opcode and its partial reply
// length, and nothing is written to its port.
TEST_F(Commands, BusyChannelsCarryOnWithTheirWaitingBytes) {
    ConnectAndOpen({1, 2, 3});
    ChoosePart();
    h().ch[2].Busy = 1;
    h().ch[2].OpCode = opProgram;
    h().ch[2].RxLength = 5;
    SpdBtnEraseClick(h());
    EXPECT_EQ(h().ch[1].OpCode, opErase);
    EXPECT_EQ(h().ch[3].OpCode, opErase);
    EXPECT_EQ(h().ch[2].OpCode, opProgram);
    EXPECT_EQ(h().ch[2].RxLength, 5);  // the start of the running operation's reply
    EXPECT_EQ(f.Port(2).writes, 0);
}

// None of the four channel-1 reads may take over a busy channel 1, and none of them shows a box.
TEST_F(Commands, ChannelOneReadsNeverTakeOverABusyChannel) {
    ConnectAndOpen({1});
    ChoosePart();
    h().ch[1].Busy = 1;
    h().ch[1].OpCode = opProgram;
    ReadDU32diChipID1Click(h());
    ReadOptionByte1Click(h());
    ReadChipMemory1Click(h());
    // The dialog script confirms the address form if it opens, so only the busy check can stop the
    // read.
    f.dialogs.modalScripts["TSetAddressForm"] = [&](ModalForm& m) {
        static_cast<TSetAddressForm&>(m).BitBtnOKClick(h());
    };
    ReadAddress1Click(h());
    EXPECT_EQ(h().ch[1].OpCode, opProgram);
    EXPECT_EQ(f.Port(1).writes, 0);
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

// The address dialog opens with 0x00000000 and 16. Confirming it stores the start and length, and
// no part needs to be chosen first.
TEST_F(Commands, ReadAddressDialogValuesAndNoChipGate) {
    ConnectAndOpen({1});
    std::string shownAddress;
    int shownLength = 0;
    f.dialogs.modalScripts["TSetAddressForm"] = [&](ModalForm& m) {
        auto& form = static_cast<TSetAddressForm&>(m);
        shownAddress = form.EditAddr.text;
        shownLength = form.SpinEditRD.value;
        form.EditAddr.text = "0x1237";
        form.SpinEditRD.value = 100;
        form.BitBtnOKClick(h());
    };
    ReadAddress1Click(h());
    EXPECT_EQ(shownAddress, "0x00000000");
    EXPECT_EQ(shownLength, 16);
    // The low four bits are cleared: 0x1237 becomes 0x1230.
    EXPECT_EQ(h().readStart, 0x1230u);
    EXPECT_EQ(h().readLength, 100);
    EXPECT_EQ(h().ch[1].OpCode, opReadAddress);
    EXPECT_EQ(h().GaugeOf(1).progress, 250);

    // Closed with its close box, or an address that is not a number: the values stay.
    h().ch[1].Busy = 0;
    f.dialogs.modalScripts["TSetAddressForm"] = [&](ModalForm& m) {
        auto& form = static_cast<TSetAddressForm&>(m);
        form.EditAddr.text = "zz";
        form.BitBtnOKClick(h());
    };
    ReadAddress1Click(h());
    EXPECT_EQ(h().readStart, 0x1230u);
    EXPECT_EQ(f.dialogs.boxes.back().text, "'zz' is not a valid integer value");
}

// Addresses above 0xFFFFFFFF and negative numbers are refused with the not-a-valid-integer box.
// Both spellings of 0xFFFFFFFF are accepted and rounded down to 0xFFFFFFF0.
TEST_F(Commands, ReadAddressRefusesWhatIsNotA32BitAddress) {
    ConnectAndOpen({1});
    const struct {
        const char* typed;
        std::uint32_t stored;  // 0x1230 when refused: the earlier value stays
        bool refused;
    } cases[] = {{"0x1237", 0x1230, false},         {"0x100000000", 0x1230, true},
                 {"4294967296", 0x1230, true},      {"-16", 0x1230, true},
                 {"0xFFFFFFFF", 0xFFFFFFF0, false}, {"4294967295", 0xFFFFFFF0, false}};
    // The cases run in order. The first sets 0x1230, each refusal must leave the previous value,
    // and the last two both expect 0xFFFFFFF0.
    for (const auto& c : cases) {
        h().ch[1].Busy = 0;
        // The count is taken before the read, so each case checks exactly one new box on refusal
        // and none otherwise.
        const std::size_t boxes = f.dialogs.boxes.size();
        f.dialogs.modalScripts["TSetAddressForm"] = [&](ModalForm& m) {
            auto& form = static_cast<TSetAddressForm&>(m);
            form.EditAddr.text = c.typed;
            form.BitBtnOKClick(h());
        };
        ReadAddress1Click(h());
        EXPECT_EQ(h().readStart, c.stored) << c.typed;
        ASSERT_EQ(f.dialogs.boxes.size(), boxes + (c.refused ? 1 : 0)) << c.typed;
        if (c.refused) {
            EXPECT_EQ(f.dialogs.boxes.back().text,
                      "'" + std::string(c.typed) + "' is not a valid integer value");
        }
    }
}

// Any other key does nothing. Space and Enter each run auto, and with no part chosen each run logs
// a separator and shows the chip box.
TEST_F(Commands, SpaceAndEnterRunAuto) {
    FormKeyPress(h(), 'a');
    EXPECT_TRUE(h().log.NewestLines().empty());
    FormKeyPress(h(), ' ');
    FormKeyPress(h(), '\r');
    EXPECT_EQ(h().log.NewestLines().size(), 2u);  // two separators, each refused by the chip gate
    EXPECT_EQ(f.dialogs.boxes.size(), 2u);
}

// An empty selection leaves the clipboard empty; a selection is copied exactly as given.
TEST_F(Commands, CopyInformationOnlyWithASelection) {
    CopytoCli1Click(h(), "");
    EXPECT_EQ(f.dialogs.clipboard, "");
    CopytoCli1Click(h(), "> 09:30:15 x");
    EXPECT_EQ(f.dialogs.clipboard, "> 09:30:15 x");
}

// The front ends learn why a command started nothing from its result, never from its box: the
// result carries the reason and the box that was shown, and the channels it started.
TEST_F(Commands, EveryRefusalIsTypedAndCarriesTheBoxItShowed) {
    // Each case names a command, a single broken gate and the refusal that gate must give.
    struct Case {
        const char* name;
        CommandId command;
        void (*arrange)(Host&);
        CommandRefusal refusal;
    };
    const Case cases[] = {
        {"records", CommandId::Auto, [](Host& h) { h.records.refusal = "no journal"; },
         CommandRefusal::Records},
        {"no part", CommandId::Erase, [](Host& h) { h.chip.chipSelected = false; },
         CommandRefusal::NoPart},
        {"no image", CommandId::Program, [](Host& h) { h.images.imageLoaded = false; },
         CommandRefusal::NoImage},
        {"serial field", CommandId::BlankCheck, [](Host& h) { h.form.GainEdit.text = "x1"; },
         CommandRefusal::Settings},
        {"memory read, serial field", CommandId::ReadMemory,
         [](Host& h) { h.form.GainEdit.text = "x1"; }, CommandRefusal::Settings},
        {"channel 1 busy", CommandId::ReadId, [](Host& h) { h.ch[1].Busy = 1; },
         CommandRefusal::ChannelOneBusy},
    };
    for (const Case& c : cases) {
        // Every case uses a new fixture, so one case's state cannot reach the next.
        test::HostFixture fresh;
        Host& host = fresh.h();
        for (int ch : {1, 2}) {
            host.ch[ch].Connected = 1;
            host.ch[ch].OpCode = opIdle;
            fresh.Port(ch).open = true;
        }
        // Part and image are both present, so only the gate the case breaks can refuse.
        host.chip.chipSelected = true;
        host.images.imageLoaded = true;
        c.arrange(host);
        const CommandResult r = RunCommand(host, c.command);
        EXPECT_EQ(r.refusal, c.refusal) << c.name;
        EXPECT_EQ(r.started, 0) << c.name;
        // Port 2 is connected and idle, so a refused command would have had to write there had it
        // started.
        EXPECT_EQ(fresh.Port(2).writes, 0) << c.name;
        // A busy channel 1 is refused silently, with no box in the result and none shown.
        if (c.refusal == CommandRefusal::ChannelOneBusy) {
            EXPECT_FALSE(r.box) << c.name;
            EXPECT_TRUE(fresh.dialogs.boxes.empty()) << c.name;
            continue;
        }
        // For every other refusal, the result carries the same text and icon as the box actually
        // shown.
        ASSERT_TRUE(r.box) << c.name;
        ASSERT_EQ(fresh.dialogs.boxes.size(), 1u) << c.name;
        EXPECT_EQ(fresh.dialogs.boxes[0].text, r.box->text) << c.name;
        EXPECT_EQ(fresh.dialogs.boxes[0].icon, r.box->icon) << c.name;
    }
}

// started is a bit mask with bit ch - 1 for each channel started. Erase on channels 1 and 4, with
// channel 2 busy, gives 0b1001. ReadId uses channel 1 alone, giving 0b1.
TEST_F(Commands, AStartedCommandNamesItsChannels) {
    ConnectAndOpen({1, 2, 4});
    ChoosePart();
    h().ch[2].Busy = 1;
    const CommandResult loop = RunCommand(h(), CommandId::Erase);
    EXPECT_FALSE(loop.Refused());
    EXPECT_EQ(loop.started, 0b1001);
    // Erase left channel 1 busy, and ReadId would otherwise be refused as ChannelOneBusy.
    h().ch[1].Busy = 0;
    const CommandResult read = RunCommand(h(), CommandId::ReadId);
    EXPECT_EQ(read.started, 0b1);
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

}  // namespace
}  // namespace vexlon
