/*
 * Round trips of the job's project file through the host's save and load handlers, and the ways a
 * load is refused or only partly applied. The ProjectFile fixture prepares a job: Choose scripts
 * the part dialog, PrepareJob fills the image and data area with seeded patterns, ChangeSettings
 * moves controls off their defaults, and Save answers the save dialog with a path in a temporary
 * directory. Describe flattens every field a load may touch into text, so two jobs compare with
 * one string equality. ProjectLoadFailure saves one good file in SetUp and keeps a loader holding
 * a different part and seed, so a refused load that touched anything shows as a difference.
 * Rewritten and Foreign decode a file, edit the record or its configuration block, and encode it
 * again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <sstream>
#include <type_traits>
#include <variant>

#include "channel/requests.h"
#include "core/number.h"
#include "core/random.h"
#include "host/settings_table.h"
#include "host_fixture.h"
#include "job/chip_selection.h"
#include "job/image_buffers.h"
#include "job/serial_numbers.h"
#include "job/settings_snapshot.h"
#include "project/project_file.h"
#include "project/project_format.h"
#include "project/project_settings.h"
#include "protocol/packet_crc.h"
#include "protocol/protocol.h"
#include "target/chip_catalogue.h"
#include "temp_dir.h"

namespace vexlon {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Everything of a job that a load may change, one field a line, so that a difference shows
// by name.
std::string Describe(const Host& h) {
    std::ostringstream o;
    const SelectedChip& c = h.chip;
    // Byte-sized fields go through int so they print as numbers, not characters; the part name
    // sits in brackets so trailing spaces, which some catalogue names carry, stay visible.
    o << "chipSelected " << c.chipSelected << "\nvendorGroup " << int(c.vendorGroup)
      << "\npartName [" << c.partName << "]\nfamilyCode " << int(c.familyCode) << "\nchipIndex "
      << int(c.chipIndex) << "\nflashSizeKB " << c.flashSizeKB << "\neepSize " << c.eepSize
      << "\nsectorSize " << c.sectorSize << "\nsectorCount " << c.sectorCount << "\nflashStart "
      << c.flashStart << "\nflashEnd " << c.flashEnd << "\neepStart " << c.eepStart << "\neepEnd "
      << c.eepEnd << "\ntargetFlags " << int(c.targetFlags) << "\nprogramFlags "
      << int(c.programFlags) << "\nfamilyFlags " << int(c.familyFlags) << "\noptionArea";
    // Every option byte is printed, so a load that kept a stale option byte is caught even when
    // the chip fields match.
    for (auto b : c.optionArea)
        o << ' ' << int(b);
    const ProgSettings& s = h.settings;
    o << "\nsnFlags " << int(s.snFlags) << "\nsupplyFlags " << int(s.supplyFlags)
      << "\noutputFlags " << int(s.outputFlags) << "\nautoDetect " << int(s.autoDetect)
      << "\ninsertSettle " << int(s.insertSettle) << "\nremoveSettle " << int(s.removeSettle)
      << "\npowerUpSettle " << int(s.powerUpSettle) << "\npowerDownSettle "
      << int(s.powerDownSettle) << "\nrunTime " << s.runTime << "\ncountLimitOn "
      << int(s.countLimitOn) << "\ncountLimit " << s.countLimit << "\nwriteOptionBytes "
      << int(s.writeOptionBytes) << "\neepWriteAllowed " << int(s.eepWriteAllowed);
    const SerialNumberSettings& n = h.sn;
    o << "\nsnEnable " << int(n.snEnable) << "\nsnLength " << int(n.snLength) << "\nsnIncrement "
      << n.snIncrement << "\nsnWord " << n.snWord << "\nsnStart " << n.snStart
      << "\nsnDisplayFlags " << int(n.snDisplayFlags);
    const ImageStore& i = h.images;
    // Both checksums are printed, so a load that brought the image back without recomputing them
    // would differ here.
    o << "\nimageLoaded " << i.imageLoaded << "\nfileFromDialog " << i.fileFromDialog
      << "\ncrcChecksum " << i.crcChecksum << "\naccChecksum " << i.accChecksum
      << "\nreservedAddress " << h.reservedAddress << "\nreserved";
    for (auto w : h.reservedChecksums)
        o << ' ' << w;
    const MainForm& f = h.form;
    o << "\nMCUNameEdit [" << f.MCUNameEdit.text << "]\nProductEdit [" << f.ProductEdit.text
      << "]\nlbFlashSize " << f.lbFlashSize.caption << "\nTabSheetEEP " << f.TabSheetEEP.visible
      << "\nSNEdit1 " << f.SNEdit1.text << " enabled " << f.SNEdit1.enabled << "\nGainEdit "
      << f.GainEdit.text << "\nAddrEdit " << f.AddrEdit.text << "\nchecks";
    // The checkbox states print in this fixed order with no names, so a failing comparison is read
    // by position within the line.
    for (const CheckBox* b :
         {&f.ChkBoxBlkEr, &f.ChkBoxEnROP, &f.ChkBoxEEP, &f.ChkBoxEnWDT, &f.CheckBoxOpt,
          &f.CheckBoxSN, &f.SNOrderChk, &f.ChkBoxPCSN, &f.ChkBoxSNDP, &f.CheckBoxCtrl,
          &f.ChkBoxAuto, &f.ChkBoxRunSHT, &f.ChkBoxVDD, &f.CheckBoxRun})
        o << ' ' << b->checked;
    o << "\nradios " << f.RadioGpVolt.itemIndex << f.RadioGroupBitF.itemIndex
      << f.RadioGrpRST.itemIndex << "\nspins";
    for (const SpinEdit* e : {&f.SpinEditNum, &f.SpinEditIn, &f.SpinEditOut, &f.SpinEditVddTim,
                              &f.SpinEditPwdTim, &f.SpinEditRTM})
        o << ' ' << e->value << '/' << e->enabled;
    // The shown page and the flash view's row count catch a load that changed the data without
    // refreshing the view.
    o << "\npage " << int(f.ViewPageCtrl) << "\nflashRows " << f.HexViewer.rowCount << '\n';
    return o.str();
}

class ProjectFile : public ::testing::Test {
  protected:
    test::HostFixture saver;
    test::TempDir dir;

    // An ASSERT inside this static helper returns only from Choose; the calling test goes on, and
    // its later checks fail instead.
    static void Choose(test::HostFixture& f, const std::string& name) {
        const auto entry = FindPart(name);
        ASSERT_TRUE(entry.has_value()) << name;
        // The script stays stored under the form's name and runs when OpenChipDialog shows that
        // form: it clicks the button of the entry's vendor group (0, 1 or 2), picks the entry's
        // chipIndex in the list and confirms.
        f.dialogs.modalScripts["ChipSelForm"] = [entry](ModalForm& m) {
            auto& form = dynamic_cast<ChipSelForm&>(m);
            if (entry->vendorGroup == 0) form.RadioButtonLKSClick();
            if (entry->vendorGroup == 1) form.RadioButtonCPTClick();
            if (entry->vendorGroup == 2) form.RadioButtonFGClick();
            form.ListBoxCP.itemIndex = entry->chipIndex;
            form.BitBtnOKClick();
        };
        OpenChipDialog(f.h());
    }

    // A part, an image (and data area) as an object file would leave them, and some settings.
    static void PrepareJob(test::HostFixture& f, const std::string& part, std::uint8_t seed) {
        // Defaults come first so a fixture reused for a second PrepareJob, as in
        // TrailerIsNeverRead, starts from the same state each time.
        ResetChipDefaults(f.h());
        Choose(f, part);
        Host& h = f.h();
        // Byte i is seed + 13·i + i/1024, cut to 8 bits; with seed 2 and i = 1025 that is 2 +
        // 13325 + 1 = 13328, which leaves 16. The 13·i term repeats every 256 bytes, and the
        // i/1024 term makes each 1 KiB differ, so a section loaded one kilobyte off would not
        // match.
        for (std::size_t i = 0; i < std::size_t{h.chip.flashSizeKB} * 1024; ++i)
            h.images.image[i] = static_cast<std::uint8_t>(seed + i * 13 + (i >> 10));
        // The data area uses seed XOR 5·i, so it differs from the main image and from another
        // seed's data area.
        for (std::size_t i = 0; i < h.chip.eepSize; ++i)
            h.images.nvm[i] = static_cast<std::uint8_t>(seed ^ (i * 5));
        h.form.ProductEdit.text = "motor_v" + std::to_string(seed) + ".hex";
        // The status bar holds a full path here; RoundTripPerFamily expects a load to replace it
        // with the product name alone.
        h.form.StatusBar1[2] = "/somewhere/" + h.form.ProductEdit.text;
        // Marked loaded because a save is refused without an image, as SaveRefusals shows; the
        // report and show calls then give the flash view its rows and the checksums their values,
        // which Describe compares.
        h.images.imageLoaded = true;
        ReportImage(h, h.chip.flashStart, h.chip.flashEnd);
        ShowImage(h, h.chip.flashStart, h.chip.flashEnd);
        ShowNvm(h);
    }

    static void ChangeSettings(test::HostFixture& f) {
        MainForm& m = f.host->form;
        m.CheckBoxSN.checked = true;
        // Each checkbox that gates other controls gets its click handler after the change, so the
        // gated controls' enabled flags, which Describe prints, follow the box just as they would
        // on a real click.
        CheckBoxSNClick(f.h());
        m.SNEdit1.text = "0x00001234";
        m.GainEdit.text = "0x02";
        m.SNOrderChk.checked = false;
        m.ChkBoxPCSN.checked = true;
        m.ChkBoxSNDP.checked = true;
        m.CheckBoxCtrl.checked = true;
        CheckBoxCtrlClick(f.h());
        m.SpinEditNum.value = 5000;
        m.ChkBoxAuto.checked = false;
        ChkBoxAutoClick(f.h());
        m.SpinEditIn.value = 700;
        m.SpinEditPwdTim.value = 350;
        m.RadioGrpRST.itemIndex = 2;
        m.RadioGroupBitF.itemIndex = 1;
        m.ChkBoxVDD.checked = false;
        m.ChkBoxBlkEr.checked = true;
        // An option byte is changed straight on the chip, with no control, so the round trip must
        // carry the option area on its own.
        f.host->chip.optionArea[3] = 0x5A;
    }

    std::string Save(test::HostFixture& f, const std::string& name) {
        const std::string path = dir / name;
        // The answer is queued before the click, and the dialog takes it when asked; a refused
        // save never asks, which leaves the answer queued.
        f.dialogs.saveAnswers.push_back(FileDialogResult{path, 1});
        SavetoProjectFile1Click(f.h());
        return path;
    }

    static bool HasLine(const Host& h, const std::string& text) {
        for (const auto& line : h.log.NewestLines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

// The expected sizes pin the file layout for each family; the last two parts share a size except
// for 1026 bytes.
TEST_F(ProjectFile, RoundTripPerFamily) {
    struct Case {
        const char* part;
        std::size_t size;
    };
    const Case cases[] = {{"LKS32MC089K6Qx", 37526},
                          {"CPT2816QN24-A1 ", 36500},
                          {"FG8590Q48xx", 69300},
                          {"LKS32MC088R8Tx", 69300 + 1026}};
    // The seed is incremented before use, so the four cases use seeds 2 to 5 and no two images
    // match.
    std::uint8_t seed = 1;
    for (const Case& c : cases) {
        test::HostFixture a;
        PrepareJob(a, c.part, ++seed);
        ChangeSettings(a);
        const std::string path = Save(a, "job.vxp");
        ASSERT_EQ(a.dialogs.boxes.back().text, "Created Project File : " + path) << c.part;
        EXPECT_EQ(a.host->log.NewestLines().back(), "> 09:30:15 Created Project File : " + path);
        EXPECT_EQ(test::ReadBinary(path).size(), c.size) << c.part;

        test::HostFixture b;
        ResetChipDefaults(b.h());
        ASSERT_EQ(LoadProject(b.h(), path), kProjectOk) << c.part;
        EXPECT_EQ(b.dialogs.boxes.back().text, "Project File Open Success!");
        EXPECT_TRUE(HasLine(b.h(), "Load Tolvar Project file of \"" + path + "\" at 2024/7/5"));
        EXPECT_EQ(Describe(b.h()), Describe(a.h())) << c.part;
        // Only the part's flash and data area are compared; the buffers are longer than any one
        // part.
        const std::size_t n = std::size_t{a.host->chip.flashSizeKB} * 1024;
        EXPECT_TRUE(std::equal(a.host->images.image.begin(), a.host->images.image.begin() + long(n),
                               b.host->images.image.begin()));
        EXPECT_TRUE(std::equal(a.host->images.nvm.begin(),
                               a.host->images.nvm.begin() + a.host->chip.eepSize,
                               b.host->images.nvm.begin()));
        // After a load the status bar shows the saved product name, not the path the saver had
        // there.
        EXPECT_EQ(b.host->form.StatusBar1[2], a.host->form.ProductEdit.text);
        EXPECT_EQ(b.host->images.fileLow, a.host->chip.flashStart);
    }
}

// A loaded project saved again holds the same header and the same sections; only the random
// pad, masks and trailer differ.
TEST_F(ProjectFile, SaveLoadSaveKeepsHeaderAndImage) {
    for (const char* part : {"LKS32MC088R8Tx", "FG8590Q48xx", "CPT2816QN24-A1 "}) {
        SCOPED_TRACE(part);
        test::HostFixture first;
        PrepareJob(first, part, 11);
        ChangeSettings(first);
        const Bytes a = test::ReadBinary(Save(first, "first.vxp"));

        test::HostFixture second;
        ResetChipDefaults(second.h());
        ASSERT_EQ(LoadProject(second.h(), dir / "first.vxp"), kProjectOk);
        const Bytes b = test::ReadBinary(Save(second, "second.vxp"));

        // The header must match byte for byte; past it the random pad differs, so the sections are
        // compared after decoding.
        ASSERT_EQ(a.size(), b.size());
        EXPECT_TRUE(std::equal(a.begin(), a.begin() + long(kProjectHeaderSize), b.begin()));
        ProjectRecord ra, rb;
        ASSERT_EQ(DecodeProject(a.data(), a.size(), ra), kProjectOk);
        ASSERT_EQ(DecodeProject(b.data(), b.size(), rb), kProjectOk);
        EXPECT_TRUE(ra.image == rb.image);
        EXPECT_EQ(ra.eep, rb.eep);
        EXPECT_EQ(ra.cfg, rb.cfg);
    }
}

TEST_F(ProjectFile, SaveRefusals) {
    ResetChipDefaults(saver.h());
    Save(saver, "none.vxp");
    // A save with no part chosen gives one box and nothing more.
    ASSERT_EQ(saver.dialogs.boxes.size(), 1u);
    EXPECT_EQ(saver.dialogs.boxes[0].text, "未选择芯片型号！");
    Choose(saver, "FG8190F48xx ");
    Save(saver, "none.vxp");
    EXPECT_EQ(saver.dialogs.boxes.back().text, "未加载目标文件！");
    // Neither refusal opened the save dialog, so the two queued answers are cleared; otherwise the
    // next click would take one instead of being cancelled.
    EXPECT_TRUE(saver.dialogs.saveRequests.empty());
    saver.dialogs.saveAnswers.clear();  // the refusals never asked for a file

    PrepareJob(saver, "FG8190F48xx ", 3);
    // With no answer queued, the dialog counts as cancelled: the request is recorded with its
    // title, filter and extension, and no file appears.
    SavetoProjectFile1Click(saver.h());  // dialog cancelled
    ASSERT_EQ(saver.dialogs.saveRequests.size(), 1u);
    EXPECT_EQ(saver.dialogs.saveRequests[0].title, "Save to Vexlon200xx Project File");
    EXPECT_EQ(saver.dialogs.saveRequests[0].filter, "Zideduvi Project File(*.vxpj)|*.vxp");
    EXPECT_EQ(saver.dialogs.saveRequests[0].defaultExtension, "*.VXP");
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));

    // A directory at the chosen path makes the write fail, and the box reports it.
    std::filesystem::create_directory(dir / "taken.vxp");
    Save(saver, "taken.vxp");
    EXPECT_NE(saver.dialogs.boxes.back().text.find("Cannot write"), std::string::npos);
}

class ProjectLoadFailure : public ProjectFile {
  protected:
    test::HostFixture loader;
    Bytes good;

    void SetUp() override {
        // The loader gets another part and seed than the saver, so any field a refused load
        // touched would differ from the snapshot taken in ExpectRefused.
        PrepareJob(saver, "LKS32MC089K6Qx", 7);
        ChangeSettings(saver);
        good = test::ReadBinary(Save(saver, "good.vxp"));
        PrepareJob(loader, "FG8590Q48xx", 9);  // the job that must survive
    }
    // Loads bytes and checks that the loader's job did not move.
    void ExpectRefused(const Bytes& file, const std::string& verdict, const char* what) {
        // The snapshot covers the described fields, the first 0x20000 bytes of the image and the
        // whole data area; the refusal must leave all three as they were.
        const std::string before = Describe(loader.h());
        const Bytes image(loader.host->images.image.begin(),
                          loader.host->images.image.begin() + 0x20000);
        const auto nvm = loader.host->images.nvm;
        test::WriteBinary(dir / "bad.vxp", file);
        // Each call overwrites the same file, so the cases of one test run one after another
        // without leftovers.
        EXPECT_NE(LoadProject(loader.h(), dir / "bad.vxp"), kProjectOk) << what;
        EXPECT_EQ(loader.host->log.NewestLines().back(), "> 09:30:15 " + verdict) << what;
        EXPECT_EQ(loader.dialogs.boxes.back().text, verdict) << what;
        EXPECT_EQ(Describe(loader.h()), before) << what;
        EXPECT_TRUE(std::equal(image.begin(), image.end(), loader.host->images.image.begin()))
            << what;
        EXPECT_EQ(loader.host->images.nvm, nvm) << what;
    }
};

TEST_F(ProjectLoadFailure, OneChangedByteIsCorruption) {
    // The data area's first byte: main image from 3435, 32 blocks of 1025 bytes, then 3 + 2 + 1
    // bytes, giving 3435 + 32800 + 6 = 36241.
    const std::size_t eepData = 3435 + 32 * 1025 + 3 + 2 + 1;
    const std::pair<const char*, std::size_t> places[] = {
        {"part name", 24 + 3},       {"product name", 44},         {"pad", 354 + 700},
        {"cfg data", 2407 + 5},      {"cfg controls", 2407 + 520}, {"main data", 3435 + 9000},
        {"eep data", eepData + 100}, {"sum", good.size() - 260}};
    for (auto [what, at] : places) {
        Bytes file = good;
        // XOR 0x10 flips one bit, so each offset tests that its region is covered by a check.
        file[at] ^= 0x10;
        ExpectRefused(file, "Project File Data Has Been Corrupted!", what);
    }
}

TEST_F(ProjectLoadFailure, SignatureTruncationAndForeignFiles) {
    Bytes file = good;
    // A changed signature byte and a file of wholly other content both get the not-valid verdict
    // rather than the corruption one.
    file[1] = 'X';
    ExpectRefused(file, "Not Valid Tolvar Project File!", "signature");
    ExpectRefused(Bytes{'{', '"', 'a', '"', ':', '1', '}'}, "Not Valid Tolvar Project File!",
                  "foreign");
    // Lengths from inside the header to just before the sum all keep the signature, so each is
    // reported as corruption.
    for (std::size_t length :
         {std::size_t{40}, std::size_t{3000}, std::size_t{20000}, good.size() - 262}) {
        ExpectRefused(Bytes(good.begin(), good.begin() + long(length)),
                      "Project File Data Has Been Corrupted!", "truncated");
    }
}

// A byte lost or gained shifts everything behind it: the sum or a tag no longer matches.
TEST_F(ProjectLoadFailure, OneByteCutOrAddedIsCorruption) {
    // The 4-byte sum ends where the trailer begins.
    const std::size_t sumAt = good.size() - kProjectTrailerSize - 4;
    const std::size_t eepData = 3435 + 32 * 1025 + 3 + 2 + 1;
    struct Edit {
        const char* what;
        std::size_t at;
        bool insert;  // else the byte at is cut
    };
    const Edit edits[] = {
        {"cut from the part name", 24 + 2, false},
        {"cut from the pad", 354 + 500, false},
        {"cut from the main image", 3435 + 9000, false},
        {"cut from the data area", eepData, false},
        {"cut from the sum", sumAt + 3, false},
        {"added to the part name", 24 + 2, true},
        {"added to the cfg section", 2407 + 5, true},
        {"added to the main image", 3435 + 1, true},
        {"added before the sum", sumAt, true},
    };
    for (const Edit& e : edits) {
        Bytes file = good;
        if (e.insert)
            file.insert(file.begin() + long(e.at), 0x00);
        else
            file.erase(file.begin() + long(e.at));
        ExpectRefused(file, "Project File Data Has Been Corrupted!", e.what);
    }
    // Cut off right after the sum's first three bytes: the sum cannot be read.
    ExpectRefused(Bytes(good.begin(), good.begin() + long(sumAt + 3)),
                  "Project File Data Has Been Corrupted!", "sum cut short");
}

TEST_F(ProjectLoadFailure, UnreadableFileIsNamed) {
    const std::string before = Describe(loader.h());
    // A missing file is its own verdict: the log line names the path and the system's reason, and
    // the box repeats the line without its time prefix.
    EXPECT_EQ(LoadProject(loader.h(), dir / "missing.vxp"), kProjectUnreadable);
    const std::string& line = loader.host->log.NewestLines().back();
    EXPECT_NE(line.find(dir / "missing.vxp"), std::string::npos);
    EXPECT_NE(line.find("No such file"), std::string::npos);
    EXPECT_EQ(loader.dialogs.boxes.back().text, line.substr(std::string("> 09:30:15 ").size()));
    EXPECT_EQ(Describe(loader.h()), before);

    // With startedWithProject set, the same failure shows no box; the box count stays where it
    // was.
    loader.host->startedWithProject = true;
    const std::size_t boxes = loader.dialogs.boxes.size();
    EXPECT_EQ(LoadProject(loader.h(), dir / "missing.vxp"), kProjectUnreadable);
    EXPECT_EQ(loader.dialogs.boxes.size(), boxes);
}

// The trailer behind the sum is never read: changed, shortened, lengthened or gone, the file
// loads the saved job whole.
TEST_F(ProjectLoadFailure, TrailerIsNeverRead) {
    const std::size_t sumEnd = good.size() - kProjectTrailerSize;
    Bytes changed = good;
    // One byte near the end and one 100 bytes into the trailer are flipped; neither may change the
    // load.
    changed[good.size() - 10] ^= 0xFF;
    changed[sumEnd + 100] ^= 0xFF;
    Bytes longer = good;
    longer.push_back(0x42);
    const std::pair<const char*, Bytes> cases[] = {
        {"changed", changed},
        {"one byte shorter", Bytes(good.begin(), good.end() - 1)},
        {"one byte longer", longer},
        {"cut off", Bytes(good.begin(), good.begin() + long(sumEnd))},
    };
    const std::size_t flash = std::size_t{1024} * saver.host->chip.flashSizeKB;
    const Bytes saved(saver.host->images.image.begin(),
                      saver.host->images.image.begin() + long(flash));
    for (const auto& [what, file] : cases) {
        // The loader is reset to its other job each round, so every case has to bring back the
        // saver's job by itself.
        PrepareJob(loader, "FG8590Q48xx", 9);
        test::WriteBinary(dir / "trailer.vxp", file);
        ASSERT_EQ(LoadProject(loader.h(), dir / "trailer.vxp"), kProjectOk) << what;
        EXPECT_EQ(Describe(loader.h()), Describe(saver.h())) << what;
        EXPECT_TRUE(std::equal(saved.begin(), saved.end(), loader.host->images.image.begin()))
            << what;
        EXPECT_EQ(loader.host->images.nvm, saver.host->images.nvm) << what;
    }
}

TEST_F(ProjectLoadFailure, LksProjectWhileFgIsSelected) {
    loader.host->log.Clear();
    // The loader holds a part of group 2 from SetUp; loading the file runs the selection for the
    // saved part, which sets group 0, a 32 KiB flash (0 to 0x7FFF, shown as "32K"), a 1 KiB data
    // area and 32 sectors of 1024 bytes.
    ASSERT_EQ(LoadProject(loader.h(), dir / "good.vxp"), kProjectOk);
    const SelectedChip& c = loader.host->chip;
    EXPECT_EQ(c.vendorGroup, 0);
    EXPECT_EQ(c.familyCode, 0x00);
    EXPECT_EQ(c.chipIndex, 15);
    EXPECT_EQ(c.flashStart, 0u);
    EXPECT_EQ(c.flashEnd, 0x7FFFu);
    EXPECT_EQ(c.eepStart, 0u);
    EXPECT_EQ(c.eepEnd, 0x3FFu);
    EXPECT_EQ(c.sectorSize, 1024);
    EXPECT_EQ(c.sectorCount, 32);
    EXPECT_TRUE(HasLine(loader.h(), "Chip \"LKS32MC089K6Qx\" has been selected!"));
    EXPECT_EQ(loader.host->form.lbFlashSize.caption, "32K");
    EXPECT_TRUE(loader.host->form.TabSheetEEP.visible);
}

TEST_F(ProjectLoadFailure, SameNameShownRunsNoSelection) {
    PrepareJob(loader, "LKS32MC089K6Qx", 9);
    // A group left behind that no longer matches the part shown: the catalogue sets it right.
    loader.host->chip.vendorGroup = 1;
    loader.host->chip.familyCode = 0x40;
    ApplyFamilySetup(loader.h());
    loader.host->log.Clear();
    ASSERT_EQ(LoadProject(loader.h(), dir / "good.vxp"), kProjectOk);
    EXPECT_FALSE(HasLine(loader.h(), "has been selected"));
    EXPECT_TRUE(loader.host->images.imageLoaded);
    EXPECT_EQ(Describe(loader.h()), Describe(saver.h()));
}

TEST_F(ProjectLoadFailure, PartWithoutDataAreaHidesTheDataPage) {
    test::HostFixture cpt;
    // A job whose part has no data area, loaded over one whose part has one, must hide the data
    // page and its checkbox.
    PrepareJob(cpt, "CPT2816QN16-A1", 4);
    const std::string path = Save(cpt, "cpt.vxp");
    PrepareJob(loader, "LKS32MC088K6Tx", 9);
    ASSERT_TRUE(loader.host->form.TabSheetEEP.visible);
    ASSERT_EQ(LoadProject(loader.h(), path), kProjectOk);
    EXPECT_FALSE(loader.host->form.TabSheetEEP.visible);
    EXPECT_FALSE(loader.host->form.ChkBoxEEP.visible);
    EXPECT_EQ(loader.host->chip.chipIndex, 1);
    EXPECT_EQ(loader.host->chip.familyCode, 0x40);
}

TEST_F(ProjectLoadFailure, StartedWithProjectShowsNoBox) {
    loader.host->startedWithProject = true;
    // With startedWithProject set, neither the corrupted load nor the good one shows a box; both
    // verdicts go to the log only.
    Bytes file = good;
    file[500] ^= 1;
    test::WriteBinary(dir / "bad.vxp", file);
    LoadProject(loader.h(), dir / "bad.vxp");
    LoadProject(loader.h(), dir / "good.vxp");
    EXPECT_TRUE(loader.dialogs.boxes.empty());
    EXPECT_TRUE(HasLine(loader.h(), "Project File Data Has Been Corrupted!"));
    // The success line is logged before the restore's report lines, so it is present but not the
    // newest.
    EXPECT_EQ(loader.host->log.NewestLines().back().find("Project File Open Success!"),
              std::string::npos);  // the restore's report lines follow the verdict
    EXPECT_TRUE(HasLine(loader.h(), "Project File Open Success!"));
}

// Rewrites a saved file through the format, changing what edit says.
Bytes Rewritten(const Bytes& file, const std::function<void(ProjectRecord&)>& edit) {
    ProjectRecord r;
    // EXPECT rather than ASSERT because this helper returns a value, and ASSERT_* needs a function
    // returning void.
    EXPECT_EQ(DecodeProject(file.data(), file.size(), r), kProjectOk);
    edit(r);
    // A fixed seed makes the encoded pad the same on every call.
    XorShiftRandom random(5);
    return EncodeProject(r, random);
}

TEST_F(ProjectLoadFailure, UnknownPartKeepsTheCurrentFamily) {
    // A part name the catalogue lacks is still logged as selected, but the family set-up stays the
    // loader's: group 2, family 0x10 and its flash start.
    test::WriteBinary(dir / "odd.vxp",
                      Rewritten(good, [](ProjectRecord& r) { r.partName = "ZX9000"; }));
    ASSERT_EQ(LoadProject(loader.h(), dir / "odd.vxp"), kProjectOk);
    EXPECT_TRUE(HasLine(loader.h(), "Part \"ZX9000\" is unknown to this program"));
    EXPECT_TRUE(HasLine(loader.h(), "Chip \"ZX9000\" has been selected!"));
    EXPECT_EQ(loader.host->chip.vendorGroup, 2);
    EXPECT_EQ(loader.host->chip.familyCode, 0x10);
    EXPECT_EQ(loader.host->chip.flashStart, 0x08000000u);
}

// Another writer's file: the header and the configuration block, and in the rest of the section
// nothing of ours.
Bytes Foreign(const Bytes& file, const std::function<void(std::uint8_t*)>& rest,
              const std::function<void(std::uint8_t*)>& block = {}) {
    return Rewritten(file, [&](ProjectRecord& r) {
        // The bytes behind the configuration block, where the job controls' record sits, are
        // handed to rest to blank or scramble.
        rest(r.cfg.data() + kConfigBlockSize);
        if (!block) return;
        block(r.cfg.data());
        // After an edit of the block, its CRC over bytes 0 to kConfigCrcOffset - 1 and its 16-bit
        // byte sum, which wraps at 65536, are recomputed so the file passes its checks; the sum
        // comes second, so if it covers the CRC field it counts the new CRC.
        PutLe16(r.cfg.data() + kConfigCrcOffset, PacketCrc(r.cfg.data(), 0, kConfigCrcOffset - 1));
        std::uint16_t sum = 0;
        for (std::size_t i = 0; i < kConfigSumOffset; ++i)
            sum = static_cast<std::uint16_t>(sum + r.cfg[i]);
        PutLe16(r.cfg.data() + kConfigSumOffset, sum);
    });
}

void NoRecord(std::uint8_t* rest) {
    // An all-zero record area stands for a file with no record of ours.
    std::fill(rest, rest + kJobControlsSize, 0);
}

void RandomRest(std::uint8_t* rest) {
    // A fixed seed makes the random record area the same in every run; Below(256) gives each byte
    // 0 to 255.
    XorShiftRandom random(77);
    for (std::size_t i = 0; i < kJobControlsSize; ++i)
        rest[i] = static_cast<std::uint8_t>(random.Below(256));
}

// The milliseconds a time field keeps: the block carries them in units of 30 or 10.
int Kept(const MainForm& f, const SettingRow& row) {
    // Only called for rows whose control is a SpinEdit; for any other row std::get would throw.
    const SpinEdit& s = f.*std::get<SpinMember>(row.control);
    const SettingControl c = row.control;
    const int unit =
        c == SettingControl(&MainForm::SpinEditIn) || c == SettingControl(&MainForm::SpinEditOut)
            ? 30
        : c == SettingControl(&MainForm::SpinEditNum) ? 1
                                                      : 10;
    // The value is rounded down to a whole unit: SpinEditIn at 700 keeps 700 / 30 · 30 = 690,
    // SpinEditRTM at 730 keeps 730.
    return s.value / unit * unit;
}

// The control's value as the operator reads it: a text field by the number it holds.
std::string ValueOf(const MainForm& f, const SettingRow& row) {
    // A text field is read as an integer, so "0x02" and "2" compare equal, and a field that is not
    // a number still yields a distinct string.
    return std::visit(
        [&](auto member) -> std::string {
            const auto& c = f.*member;
            using C = std::remove_cvref_t<decltype(c)>;
            if constexpr (std::is_same_v<C, CheckBox>) return std::to_string(c.checked);
            if constexpr (std::is_same_v<C, RadioGroup>) return std::to_string(c.itemIndex);
            if constexpr (std::is_same_v<C, SpinEdit>) return std::to_string(Kept(f, row));
            if constexpr (std::is_same_v<C, Edit>) {
                const NumberResult n = ReadInteger(c.text);
                return n ? std::to_string(*n.value) : "not a number: " + c.text;
            }
        },
        row.control);
}

// The configuration block the loaded job sends, against the file's: equal but for the random
// fields and the checks that cover them.
void ExpectUnitsGetTheFilesBlock(Host& h, const Bytes& file) {
    ProjectRecord r;
    ASSERT_EQ(DecodeProject(file.data(), file.size(), r), kProjectOk);
    // The sent block is built from a snapshot of the loaded job, as the units would get it.
    ASSERT_TRUE(TakeSnapshot(h));
    std::array<std::uint8_t, kConfigBlockSize> sent{};
    BuildConfigurationBlock(h, sent.data());
    for (std::size_t i = 0; i < kConfigCrcOffset; ++i) {
        // These three parameter bytes and the random range change on every save, so they are
        // skipped, and the CRC and sum behind them are left out of the loop altogether.
        const bool random =
            i == kConfigParameterOffset + 6 || i == kConfigParameterOffset + 10 ||
            i == kConfigParameterOffset + 11 ||
            (i >= kConfigRandomOffset && i < kConfigRandomOffset + kConfigRandomCount);
        if (!random) {
            EXPECT_EQ(int(sent[i]), int(r.cfg[i])) << "block byte " << i;
        }
    }
}

// The controls of a file without our record come from its configuration block: every control the
// block keeps shows what the writer's did (a time as the block's units give it), the display
// flags of the header give the serial-number display, and exactly the rest is named and kept.
TEST_F(ProjectLoadFailure, ForeignFileRestoresTheControlsItsBlockKeeps) {
    // Names that appear in every changed case; the design case, with its switches off, names two
    // more controls.
    const std::string always = "允许联机序列号 (ChkBoxPCSN); 编程速度 (RadioGroupBitF); ";
    const struct {
        const char* what;
        bool changed;  // the writer's settings: ChangeSettings and more, or the design values
        void (*rest)(std::uint8_t*);
        std::string named;
    } cases[] = {
        {"changed, zeros", true, NoRecord, always + "序列号地址 (AddrEdit)"},
        {"changed, random", true, RandomRest, always + "序列号地址 (AddrEdit)"},
        {"design, zeros", false, NoRecord,
         "允许联机序列号 (ChkBoxPCSN); 编程速度 (RadioGroupBitF); 最大烧写数量 (SpinEditNum): not "
         "kept while the count limit is off; 序列号1初值 (SNEdit1): not kept while the "
         "serial-number function is off; 序列号地址 (AddrEdit)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::HostFixture writer;
        PrepareJob(writer, "LKS32MC089K6Qx", 7);
        if (c.changed) {
            ChangeSettings(writer);
            MainForm& w = writer.host->form;
            w.ChkBoxEnROP.checked = true;
            w.ChkBoxEEP.checked = true;
            w.ChkBoxEnWDT.checked = true;
            w.CheckBoxRun.checked = true;
            w.ChkBoxRunSHT.checked = true;
            w.RadioGpVolt.itemIndex = 1;
            w.SpinEditOut.value = 1210;
            w.SpinEditVddTim.value = 450;
            w.SpinEditRTM.value = 730;
            w.AddrEdit.text = "0x0000FF00";
        }
        // Only the record area is blanked or scrambled; the block keeps what the writer saved, so
        // the controls can come only from it.
        const Bytes file = Foreign(test::ReadBinary(Save(writer, "ours.vxp")), c.rest);
        test::WriteBinary(dir / "foreign.vxp", file);

        test::HostFixture reader;
        PrepareJob(reader, "FG8590Q48xx", 9);
        // The reader's values are set apart from the writer's, so a named control that took the
        // file's value would show.
        reader.host->form.RadioGroupBitF.itemIndex = 0;
        reader.host->form.SpinEditNum.value = 1234;
        // A copy of the whole form before the load is what each named control must still show
        // after it.
        const MainForm before = reader.host->form;
        const ProjectLoad load = LoadProjectNamingSettings(reader.h(), dir / "foreign.vxp");
        ASSERT_EQ(load.code, kProjectSettingsLost);
        const std::string told = std::string(kProjectSettingsNotRestored) + " " + c.named;
        EXPECT_EQ(reader.dialogs.boxes.back().text, told);
        EXPECT_TRUE(HasLine(reader.h(), told));
        // A setting that the block does not keep is never sent to the units, so none of these
        // count toward what the units receive.
        for (const UnrestoredSetting& s : load.notRestored)
            EXPECT_FALSE(s.reachesUnits) << s.text;

        const MainForm& f = reader.host->form;
        for (const SettingRow& row : SettingsTable()) {
            SCOPED_TRACE(row.name);
            // A row counts as named when its control's name appears in parentheses in the message.
            const bool named = c.named.find(std::string("(") + row.name + ")") != std::string::npos;
            EXPECT_EQ(ValueOf(f, row), ValueOf(named ? before : writer.host->form, row));
            // A control with an enabling checkbox must be enabled exactly when that box is checked
            // after the load.
            if (row.enabledBy) {
                EXPECT_EQ(ControlOf(f, row).enabled, (f.*row.enabledBy).checked);
            }
        }
        ExpectUnitsGetTheFilesBlock(reader.h(), file);
    }
}

// A block value the control cannot hold is named with it and never brought into range; the
// control keeps its value, and the units would be sent something else, so it counts.
TEST_F(ProjectLoadFailure, ForeignValueOutsideItsControlIsNamed) {
    const std::size_t p = kConfigParameterOffset;
    const struct {
        std::size_t at;
        std::uint8_t value;
        const char* named;
    } cases[] = {
        {p + 44, 5, "芯片放入稳定时间(ms) (SpinEditIn): 150 is outside 300 to 1500"},
        {p + 43, 0, "掉电稳定时间(ms) (SpinEditPwdTim): 0 is outside 10 to 2000"},
        {p + 34, 0x03, "复位信号（RESET） (RadioGrpRST): item 3 does not exist"},
        {p + 34, 0x08,
         "复位信号（RESET） (RadioGrpRST): output flags 0x08 hold bits no control sets"},
        {p + 7, 1, "自动芯片检测 (ChkBoxAuto): 1 is neither 15 (on) nor 0 (off)"},
        {p + 32, 0x00,
         "大端模式(Big Endian) (SNOrderChk): serial-number flags 0x00 are neither "
         "0x40 nor 0x60"},
        {p + 33, 0x02, "接口电平 (RadioGpVolt): supply flags 0x02 give no interface level"},
        {kConfigSerialOffset + 3, 0x28,
         "序列号增量 (GainEdit): 10242 does not fit the field's four "
         "characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        test::WriteBinary(dir / "odd.vxp",
                          Foreign(good, NoRecord, [&](std::uint8_t* b) { b[c.at] = c.value; }));
        test::HostFixture reader;
        PrepareJob(reader, "FG8590Q48xx", 9);
        const ProjectLoad load = LoadProjectNamingSettings(reader.h(), dir / "odd.vxp");
        ASSERT_EQ(load.code, kProjectSettingsLost);
        const auto it = std::find_if(load.notRestored.begin(), load.notRestored.end(),
                                     [&](const UnrestoredSetting& s) { return s.text == c.named; });
        ASSERT_NE(it, load.notRestored.end()) << reader.dialogs.boxes.back().text;
        EXPECT_TRUE(it->reachesUnits);
        // The three others are the two names listed as always above and the serial address.
        EXPECT_EQ(load.notRestored.size(), 4u);  // and the three the block never keeps
    }
}

// A record value the window's field cannot hold (an increment of six characters, as earlier
// versions of the command-line tool saved it) is named; the other settings are restored.
TEST_F(ProjectLoadFailure, SettingTheFieldCannotHoldIsNamed) {
    test::WriteBinary(dir / "long.vxp", Rewritten(good, [](ProjectRecord& r) {
                          MainForm form;
                          // The record sits 512 bytes into the configuration section; restoring it
                          // into a scratch form must name nothing before the increment is
                          // lengthened and saved back.
                          ASSERT_TRUE(RestoreJobControls(r.cfg.data() + 512, form).empty());
                          form.GainEdit.text = "0x0010";
                          SaveJobControls(form, r.cfg.data() + 512);
                      }));
    ASSERT_EQ(LoadProject(loader.h(), dir / "long.vxp"), kProjectSettingsLost);
    const std::string told = std::string(kProjectSettingsNotRestored) +
                             " 序列号增量 (GainEdit): \"0x0010\" is longer than 4 characters";
    EXPECT_EQ(loader.dialogs.boxes.back().text, told);
    EXPECT_TRUE(HasLine(loader.h(), told));
    const MainForm& f = loader.host->form;
    // The field keeps the loader's own text while the other controls take the file's values.
    EXPECT_EQ(f.GainEdit.text, "0x01");  // kept
    EXPECT_TRUE(f.CheckBoxSN.checked);   // restored
    EXPECT_EQ(f.SNEdit1.text, "0x00001234");
    EXPECT_EQ(f.SpinEditNum.value, 5000);
}

TEST_F(ProjectFile, LoadButtonOpensTheDialog) {
    // With no answer queued, the open dialog is cancelled: the request is recorded and nothing is
    // read or logged.
    SpdBtnLdPrjClick(saver.h());  // cancelled: nothing read
    ASSERT_EQ(saver.dialogs.openRequests.size(), 1u);
    EXPECT_EQ(saver.dialogs.openRequests[0].title, "Open Vexlon200xx Project File");
    EXPECT_EQ(saver.dialogs.openRequests[0].filter, "Zideduvi Project Files(*.vxp)|*.vxp");
    EXPECT_TRUE(saver.host->log.NewestLines().empty());
}

}  // namespace
}  // namespace vexlon
