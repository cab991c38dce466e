/*
 * Tests the station lock and the units claim built on it. TryTake returns Taken after writing a
 * record of pid, program and start time. It returns InUse with the recorded holder, or Failed with
 * an error naming the path. ReadStationLockText accepts only a whole record. UnitsInUseMessage
 * turns a holder into the refusal text. UnitsClaim wraps the lock for the window. A refused claim
 * stops port listing and discovery until a later claim succeeds.
 */
#include "app/station_lock.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/startup.h"
#include "channel/transport.h"
#include "host_fixture.h"
#include "temp_dir.h"

namespace vexlon {
namespace {

// Reads the file whole in binary so the record can be compared byte for byte; a file that fails to
// open gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each lock keeps its own handle of the file, as two programs would, so the second is refused
// by the operating system exactly as another program's would be.
TEST(StationLock, ASecondHolderIsRefusedAndToldWhoHasTheLockUntilItIsLetGo) {
    test::TempDir dir;
    const std::string path = dir / "units.lock";
    StationLock first;
    ASSERT_EQ(first.TryTake(path, "vexlon-cli auto"), StationLock::Result::Taken);
    StationLockHolder recorded;
    ASSERT_TRUE(ReadStationLockText(ReadAll(path), recorded));
    EXPECT_EQ(recorded.pid, CurrentProcessId());
    EXPECT_EQ(recorded.program, "vexlon-cli auto");

    // Inside the same process the second lock is still refused, and it reports the holder read
    // back from the first lock's record, including the same start time.
    StationLock second;
    ASSERT_EQ(second.TryTake(path, "vexlon"), StationLock::Result::InUse);
    EXPECT_FALSE(second.Held());
    EXPECT_EQ(second.holder().pid, CurrentProcessId());
    EXPECT_EQ(second.holder().program, "vexlon-cli auto");
    EXPECT_EQ(second.holder().since, recorded.since);

    // After release the second lock takes the file and rewrites the record with its own program,
    // and the first lock is now the one refused.
    first.Release();
    ASSERT_EQ(second.TryTake(path, "vexlon"), StationLock::Result::Taken);
    ASSERT_TRUE(ReadStationLockText(ReadAll(path), recorded));
    EXPECT_EQ(recorded.program, "vexlon");
    EXPECT_EQ(first.TryTake(path, "vexlon-cli auto"), StationLock::Result::InUse);
}

// A file whose holder is gone, as a killed program leaves it, holds no lock; the next holder
// writes its own record over the old one.
TEST(StationLock, AFileLeftBehindDoesNotKeepAnyoneOut) {
    test::TempDir dir;
    const std::string path = dir / "units.lock";
    {
        std::ofstream left(PathFromUtf8(path), std::ios::binary);
        left << "pid=999999999\nprogram=vexlon-cli program with a long command line\n"
                "since=2020-01-01 00:00:00\n";
    }
    // The file holds only an old record with no handle locking it, so the take succeeds and the
    // file then holds exactly StationLockText of the new holder.
    StationLock lock;
    ASSERT_EQ(lock.TryTake(path, "vexlon"), StationLock::Result::Taken);
    EXPECT_EQ(ReadAll(path), StationLockText({CurrentProcessId(), "vexlon", lock.holder().since}));
}

TEST(StationLock, ALockFileThatCannotBeMadeIsAnErrorAndTheClaimIsGrantedWithAWarning) {
    test::TempDir dir;
    // The parent folder does not exist, so the lock file cannot be created.
    const std::string path = dir / "missing-folder/units.lock";
    StationLock lock;
    EXPECT_EQ(lock.TryTake(path, "vexlon"), StationLock::Result::Failed);
    EXPECT_NE(lock.error().find(path), std::string::npos) << lock.error();

    // A lock that cannot be made does not block the work: Claim grants with an empty string, holds
    // nothing and keeps a warning naming the path.
    UnitsClaim claim([&path] { return path; }, "vexlon");
    EXPECT_EQ(claim.Claim(), "");
    EXPECT_FALSE(claim.Held());
    EXPECT_NE(claim.Warning().find(path), std::string::npos);
}

TEST(StationLock, TheRecordIsBelievedOnlyWhole) {
    StationLockHolder h;
    const std::string whole = StationLockText({4711, "vexlon-cli auto", "2026-12-17 08:12:40"});
    ASSERT_TRUE(ReadStationLockText(whole, h));
    EXPECT_EQ(h.pid, 4711);
    EXPECT_EQ(h.program, "vexlon-cli auto");
    EXPECT_EQ(h.since, "2026-12-17 08:12:40");
    // Each variant must be refused: empty text, the record without its final newline, the record
    // without its first (pid) line, and a pid that is not a number.
    for (const std::string& text :
         {std::string(), whole.substr(0, whole.size() - 1), whole.substr(whole.find('\n') + 1),
          std::string("pid=x\nprogram=vexlon\nsince=2026-12-17 08:12:40\n")}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ReadStationLockText(text, h));
    }
}

// A holder that started on today's date is shown with the time only. One from the day before, even
// seconds before midnight, is shown with date and time. An empty holder gives the generic text.
TEST(StationLock, TheRefusalNamesTheHolderAndTheDateOnlyWhenItIsNotToday) {
    const struct {
        StationLockHolder holder;
        const char* today;
        const char* message;
    } cases[] = {
        {{4711, "vexlon-cli auto", "2026-12-17 08:12:40"},
         "2026-12-17 17:00:01",
         "the units are in use by PID 4711 (vexlon-cli auto, since 08:12:40)"},
        {{812, "vexlon", "2026-12-16 23:59:59"},
         "2026-12-17 00:00:05",
         "the units are in use by PID 812 (vexlon, since 2026-12-16 23:59:59)"},
        {{}, "2026-12-17 00:00:05", "the units are in use by another program"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnitsInUseMessage(c.holder, c.today), c.message);
}

TEST(StationLock, AClaimOnAHeldLockIsRefusedWithTheHolderAndGrantedOnceItIsFree) {
    test::TempDir dir;
    const std::string path = dir / "units.lock";
    // The holder lives on the heap so that reset can destroy it, which lets the lock go while the
    // claim object remains.
    auto other = std::make_unique<StationLock>();
    ASSERT_EQ(other->TryTake(path, "vexlon-cli auto"), StationLock::Result::Taken);
    UnitsClaim claim([&path] { return path; }, "vexlon");
    EXPECT_EQ(claim.Claim(), UnitsInUseMessage(other->holder(), LocalTimeNow()));
    EXPECT_FALSE(claim.Held());
    other.reset();
    EXPECT_EQ(claim.Claim(), "");
    EXPECT_TRUE(claim.Held());
    // Held from then on; no device list means no lock to take at all.
    EXPECT_EQ(claim.Claim(), "");
    // A path function returning an empty string leaves nothing to lock, so the claim grants
    // without holding anything.
    UnitsClaim nothingListed([] { return std::string(); }, "vexlon");
    EXPECT_EQ(nothingListed.Claim(), "");
    EXPECT_FALSE(nothingListed.Held());
}

// While the units are another program's, the window's first show lists no port and its
// search opens none, saying why in a line and a box; once they are free it searches.
TEST(StationLock, ARefusedClaimStopsTheSearchBeforeAnyPortIsTouched) {
    test::HostFixture f;
    for (int i = 0; i < 2; ++i)
        f.devices.devices.push_back(
            {"\\Device\\VCP" + std::to_string(i), "COM" + std::to_string(i + 1)});
    std::string refusal = "the units are in use by PID 4711 (vexlon-cli auto, since 08:12:40)";
    f.h().claimUnits = [&refusal] { return refusal; };
    EnumeratePorts(f.h());
    EXPECT_TRUE(f.h().form.ComboBoxCOM.items.empty());
    // The show is skipped, so the pending flag is set directly to make the timer run the search.
    f.h().discoveryPending = true;
    Timer2Timer(f.h());
    EXPECT_FALSE(f.Port(1).open);
    ASSERT_FALSE(f.dialogs.boxes.empty());
    EXPECT_EQ(f.dialogs.boxes.back().text, refusal);
    EXPECT_EQ(f.dialogs.boxes.back().icon, BoxIcon::Warning);
    EXPECT_NE(f.h().log.NewestLines().back().find(refusal), std::string::npos);

    // Once the refusal text is empty, the search claims the units without a new box, lists both
    // ports and opens them.
    refusal.clear();
    const std::size_t boxes = f.dialogs.boxes.size();
    DiscoverDevices(f.h());
    EXPECT_EQ(f.dialogs.boxes.size(), boxes);
    EXPECT_EQ(f.h().form.ComboBoxCOM.items, (std::vector<std::string>{"COM1", "COM2"}));
    EXPECT_TRUE(f.Port(1).open);
    EXPECT_TRUE(f.Port(2).open);
}

}  // namespace
}  // namespace vexlon
