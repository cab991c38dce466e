/*
 * Unit tests for serial numbering on the host form and for the constant dialog that writes fixed
 * bytes into a loaded image. Each test builds a fresh TargetFixture. It sets controls directly,
 * then calls a click handler or AdvanceSerialNumber. It checks the form text, the Host's sn
 * fields, the image and NVM buffers, and the message boxes that fx.dialogs records. The dialog
 * tests script ConfigSNForm through fx.dialogs.modalScripts, so the code runs inside
 * ButtonCfgSNClick while the dialog is modal and ends by pressing OK with ConfigSNBitBtnOKClick.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/format.h"
#include "job/serial_numbers.h"
#include "target_helpers.h"

namespace vexlon {
namespace {

using test::TargetFixture;

TEST(SerialNumbers, FunctionSwitchEnablesItsFields) {
    TargetFixture fx;
    MainForm& f = fx.h().form;
    // Both states run on one fixture, so the second pass proves the handler switches the fields
    // back off, not just that they start disabled.
    for (bool on : {true, false}) {
        f.CheckBoxSN.checked = on;
        CheckBoxSNClick(fx.h());
        // The handler stores 15 when the box is ticked and 0 when it is not.
        EXPECT_EQ(fx.h().sn.snEnable, on ? 15 : 0);
        for (const Control* c :
             {static_cast<const Control*>(&f.AddrEdit), static_cast<const Control*>(&f.SNEdit1),
              static_cast<const Control*>(&f.GainEdit), static_cast<const Control*>(&f.SNOrderChk),
              static_cast<const Control*>(&f.ChkBoxPCSN)})
            EXPECT_EQ(c->enabled, on);
    }
}

TEST(SerialNumbers, DecimalDisplayRoundTrip) {
    TargetFixture fx;
    MainForm& f = fx.h().form;
    // 0xFF shows as "255" in decimal; switching back writes eight lowercase hex digits after 0x.
    f.SNEdit1.text = "0x000000FF";
    f.ChkBoxSNDP.checked = true;
    ChkBoxSNDPClick(fx.h());
    EXPECT_EQ(f.SNEdit1.text, "255");
    f.ChkBoxSNDP.checked = false;
    ChkBoxSNDPClick(fx.h());
    EXPECT_EQ(f.SNEdit1.text, "0x000000ff");

    // The box is already unticked here, so the handler converts the text again and fails on the G.
    // The text stays as typed and exactly one message box quotes it.
    f.SNEdit1.text = "0x1G";
    ChkBoxSNDPClick(fx.h());
    EXPECT_EQ(f.SNEdit1.text, "0x1G");
    ASSERT_EQ(fx.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fx.dialogs.boxes[0].text, "'0x1G' is not a valid integer value");
}

TEST(SerialNumbers, AdvanceAfterAGoodPart) {
    struct Case {
        bool online, function, decimal;
        std::uint32_t start;
        std::uint16_t increment;
        const char* want;
    };
    // 0xFFFFFFFF + 1 wraps to 0 and shows as eight hex digits; 5 + 3 shows as decimal "8". If
    // either the online box or numbering is off, the field keeps its sentinel text.
    const Case cases[] = {
        {true, true, false, 0xFFFFFFFF, 1, "0x00000000"},  // wraps in 32 bits
        {true, true, true, 5, 3, "8"},
        {false, true, false, 5, 3, "untouched"},
        {true, false, false, 5, 3, "untouched"},
    };
    for (const Case& c : cases) {
        TargetFixture fx;
        Host& h = fx.h();
        h.form.ChkBoxPCSN.checked = c.online;
        h.form.CheckBoxSN.checked = c.function;
        h.form.ChkBoxSNDP.checked = c.decimal;
        // The sentinel text proves that AdvanceSerialNumber wrote nothing in the cases that expect
        // "untouched".
        h.form.SNEdit1.text = "untouched";
        h.sn.snStart = c.start;
        h.sn.snIncrement = c.increment;
        AdvanceSerialNumber(h);
        EXPECT_EQ(h.form.SNEdit1.text, c.want);
    }
}

TEST(SerialNumbers, ConstantDialogNeedsPartAndImage) {
    // With no part chosen, and with a part chosen but no image loaded, the same warning appears
    // and ConfigSNForm is never shown modally.
    for (bool chosen : {false, true}) {
        TargetFixture fx;
        if (chosen) test::SelectPart(fx, "FG8590Q48xx");
        ButtonCfgSNClick(fx.h());
        ASSERT_EQ(fx.dialogs.boxes.size(), 1u);
        EXPECT_EQ(fx.dialogs.boxes[0].text, "请先选择芯片并加载数据文件！");
        EXPECT_EQ(fx.dialogs.boxes[0].icon, BoxIcon::Warning);
        EXPECT_EQ(
            std::count(fx.dialogs.modalShown.begin(), fx.dialogs.modalShown.end(), "ConfigSNForm"),
            0);
    }
}

// The area and format are radio indexes: format 1 reads hex tokens and format 0 stores the
// characters. The index is the expected offset in the image, and bytes are what must land there.
struct ConstantCase {
    const char* what;
    int area, format;
    const char* address;
    const char* data;
    std::size_t index;
    std::vector<std::uint8_t> bytes;
};

TEST(SerialNumbers, ConstantDialogWritesTheImage) {
    // Traced cases: "1234" keeps only 0x34; in "G1" the G counts as zero, giving 0x01; text "ab"
    // is stored in capitals as 0x41 0x42; "$08000010" reads the $ as hex and lands at 0x10; and
    // 0x080FFFFF puts 'X' at 0xFFFFF and wraps 'Y' to 0.
    const ConstantCase cases[] = {
        {"hex list", 0, 1, "0x08000100", "12 34 5", 0x100, {0x12, 0x34, 0x05}},
        {"long token keeps its last two digits", 0, 1, "0x08000100", "1234", 0x100, {0x34}},
        {"blanks around and between", 0, 1, "$08000010", "  A0   0b  ", 0x10, {0xA0, 0x0B}},
        {"other characters count as zero", 0, 1, "0x08000010", "G1", 0x10, {0x01}},
        {"text in capitals", 0, 0, "0x08000100", "ab", 0x100, {0x41, 0x42}},
        {"index wraps within the first megabyte", 0, 0, "0x080FFFFF", "XY", 0xFFFFF, {'X', 'Y'}},
    };
    for (const ConstantCase& c : cases) {
        SCOPED_TRACE(c.what);
        TargetFixture fx;
        Host& h = fx.h();
        test::SelectPart(fx, "CPT2816QN24-A1 ");
        // ButtonCfgSNClick refuses to open without a loaded image, so the flag is set by hand.
        h.images.imageLoaded = true;
        std::string opened;
        // The script records the address the dialog opened with. It then picks the area, whose
        // click handler rewrites the address, sets the format, and only then overwrites the
        // address and data before pressing OK.
        fx.dialogs.modalScripts["ConfigSNForm"] = [&](ModalForm&) {
            ConfigSNForm& form = h.configSN;
            opened = form.AddrEditSN.text;
            form.RadioGrpSN.itemIndex = c.area;
            ConfigSNRadioGrpSNClick(h);
            form.RadioGroupFM.itemIndex = c.format;
            form.AddrEditSN.text = c.address;
            form.EditDataSN.text = c.data;
            ConfigSNBitBtnOKClick(h);
        };
        ButtonCfgSNClick(h);
        EXPECT_EQ(opened, "0x08000000");
        EXPECT_EQ(h.configSN.modalResult, ModalForm::Result::Ok);
        for (std::size_t n = 0; n < c.bytes.size(); ++n)
            EXPECT_EQ(h.images.image[(c.index + n) % 0x100000], c.bytes[n]) << n;
        // The byte just past the written run must still read 0x00, so only the parsed bytes are
        // written.
        EXPECT_EQ(h.images.image[(c.index + c.bytes.size()) % 0x100000], 0x00);
        // After the write, the hex viewer must show 32 × 64 = 2048 rows.
        EXPECT_EQ(h.form.HexViewer.rowCount, 32u * 64u);
    }
}

// The data area's constant goes into the NVM buffer at its place in the area, never into main
// flash; one that does not fit the area is refused and the dialog stays open.
TEST(SerialNumbers, DataAreaConstantGoesIntoTheNvmBuffer) {
    struct Case {
        const char* what;
        const char* part;
        const char* address;
        const char* data;
        std::size_t index;  // in the NVM buffer; npos: refused
    };
    // npos marks a case that the OK handler must refuse.
    constexpr std::size_t kRefused = std::string::npos;
    // The LKS cases bound its data area. Two bytes at 0x3FE are taken and two at 0x3FF are
    // refused, so 0x3FF is the last byte accepted. The CPT part has no data area, so any data-area
    // constant is refused.
    const Case cases[] = {
        {"at the area's start", "LKS32MC088R8Tx", "0x00000000", "12 34", 0},
        {"at its last bytes", "LKS32MC088R8Tx", "0x000003FE", "AB CD", 0x3FE},
        {"one byte beyond its end", "LKS32MC088R8Tx", "0x000003FF", "AB CD", kRefused},
        {"a part without a data area", "CPT2816QN24-A1 ", "0x08000000", "12", kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TargetFixture fx;
        Host& h = fx.h();
        test::SelectPart(fx, c.part);
        h.images.imageLoaded = true;
        // Copies of both buffers are taken before OK, so equality afterwards proves nothing was
        // written.
        const auto image = h.images.image;
        const auto nvm = h.images.nvm;
        ConfigSNForm& form = h.configSN;
        // Area 1 is the data area and format 1 is hex, so "12 34" gives 0x12 0x34.
        form.RadioGrpSN.itemIndex = 1;
        ConfigSNRadioGrpSNClick(h);
        form.RadioGroupFM.itemIndex = 1;
        form.AddrEditSN.text = c.address;
        form.EditDataSN.text = c.data;
        // Reset to None, so a later Ok can only come from this click.
        form.modalResult = ModalForm::Result::None;
        ConfigSNBitBtnOKClick(h);
        EXPECT_TRUE(h.images.image == image);
        if (c.index == kRefused) {
            EXPECT_EQ(form.modalResult, ModalForm::Result::None);
            ASSERT_EQ(fx.dialogs.boxes.size(), 1u);
            EXPECT_EQ(fx.dialogs.boxes[0].icon, BoxIcon::Error);
            EXPECT_TRUE(h.images.nvm == nvm);
            continue;
        }
        EXPECT_EQ(form.modalResult, ModalForm::Result::Ok);
        EXPECT_TRUE(fx.dialogs.boxes.empty());
        const std::uint8_t first = c.index == 0 ? 0x12 : 0xAB;
        EXPECT_EQ(h.images.nvm[c.index], first);
        EXPECT_EQ(h.images.nvm[c.index + 1], c.index == 0 ? 0x34 : 0xCD);
        // The NVM grid shows it, and the area is now programmed with the download.
        EXPECT_EQ(h.form.EEPDataView.rowCount, 64u);
        // The grid has 16 bytes per row after one leading column. Offset 0x3FE (1022) is row 63,
        // column 1 + 14 = 15, and 64 rows hold the 1024 bytes.
        EXPECT_EQ(h.form.EEPDataView.CellText(c.index / 16, 1 + c.index % 16),
                  Format("%02x", first));
        EXPECT_TRUE(h.form.ChkBoxEEP.checked);
    }
}

// On the FG part, area 1 sets the data area's start 0x08010000 and area 0 sets flash's start
// 0x08000000.
TEST(SerialNumbers, ConstantAreaButtonsSetTheAddress) {
    TargetFixture fx;
    Host& h = fx.h();
    test::SelectPart(fx, "FG8590Q48xx");
    h.configSN.RadioGrpSN.itemIndex = 1;
    ConfigSNRadioGrpSNClick(h);
    EXPECT_EQ(h.configSN.AddrEditSN.text, "0x08010000");
    h.configSN.RadioGrpSN.itemIndex = 0;
    ConfigSNRadioGrpSNClick(h);
    EXPECT_EQ(h.configSN.AddrEditSN.text, "0x08000000");
}

// The OK handler is called without opening the dialog. Empty data and an address that is not a
// number each give one message, keep the dialog open and leave the image alone.
TEST(SerialNumbers, ConstantDialogStaysOpenOnNothingValid) {
    struct Case {
        const char* address;
        const char* data;
        const char* message;
    };
    const Case cases[] = {
        {"0x08000000", "", "请输入有效的序列号数据!"},
        {"0x0800zz00", "12", "'0x0800zz00' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        TargetFixture fx;
        Host& h = fx.h();
        test::SelectPart(fx, "CPT2816QN24-A1 ");
        const auto before = h.images.image;
        h.configSN.AddrEditSN.text = c.address;
        h.configSN.EditDataSN.text = c.data;
        h.configSN.modalResult = ModalForm::Result::None;
        ConfigSNBitBtnOKClick(h);
        EXPECT_EQ(h.configSN.modalResult, ModalForm::Result::None);
        ASSERT_EQ(fx.dialogs.boxes.size(), 1u);
        EXPECT_EQ(fx.dialogs.boxes[0].text, c.message);
        EXPECT_TRUE(h.images.image == before);
        // Only the empty-data case moves focus back to the data field.
        if (*c.data == '\0') {
            EXPECT_EQ(h.configSN.focusedControl, "EditDataSN");
        }
    }
}

}  // namespace
}  // namespace vexlon
