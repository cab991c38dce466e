// Who may read the files the records write: the journal and its companions, the records
// settings and exports are the user's alone, or the user's and one group's when a group is set,
// from the first byte and whatever the umask. POSIX only: Windows shares through folders.
#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QSqlDatabase>
#include <functional>
#include <memory>

#include "app/records_settings.h"
#include "cli_fixture.h"
#include "core/atomic_file.h"
#include "records/journal_store.h"
#include "records/record_file_export.h"

namespace vexlon::test {
namespace {

// The name of the process's real group, or an empty string when the group database has no entry
// for it; the first test asserts it is not empty before sharing files with it.
std::string OwnGroupName() {
    const group* g = getgrgid(getgid());
    return g ? g->gr_name : std::string();
}

// A failed stat records a non-fatal test failure and returns the zero-initialised struct, so the
// caller's comparisons still run and fail.
struct stat StatOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.toLocal8Bit().constData(), &info), 0) << path.toStdString();
    return info;
}

// Keeps the permission bits only, masking away the file type and the setuid, setgid and sticky
// bits, so a plain regular file compares directly against 0600 or 0660.
unsigned ModeOf(const QString& path) {
    return StatOf(path).st_mode & 0777u;
}

// The process's umask for the life of the object.
class Umask {
  public:
    // umask returns the previous mask, which is kept so the destructor restores it even when a
    // fatal assertion leaves the scope early.
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }
    // Copying is deleted so the saved mask is restored exactly once.
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

  private:
    mode_t saved_;
};

// One finished record on channel 1 of station line-1, lasting 500 ms, for the part under test.
Record Part() {
    Record r;
    r.station = "line-1";
    r.channel = 1;
    r.startedMs = 1000;
    r.endedMs = 1500;
    r.command = "auto";
    r.job.partName = kPart;
    return r;
}

class RecordsFileModes : public Cli {
  protected:
    QString Journal() const { return File("production.sqlite3"); }
    // Writes one record into a journal opened with the access; false with the reason.
    bool WriteJournal(const FileAccess& access, std::string* why) {
        // A local store, so the journal connection is closed again before the method returns.
        records::JournalStore store;
        QString error;
        records::JournalEntry e;
        e.record = Part();
        // Short-circuit: a failed Open skips Write, and error then holds the reason the open gave.
        const bool ok = store.Open(Journal(), &error, access) && store.Write({e}, &error);
        *why = error.toStdString();
        return ok;
    }

    // Keeps a journal connection open after the journal writer returns, so SQLite's -wal and -shm
    // files still exist when their modes are checked; reset at the start of every case.
    std::unique_ptr<records::JournalStore> keeper;
};

struct Writer {
    const char* name;
    // Writes the file(s) with the access and gives their paths.
    std::function<QStringList(const FileAccess&)> write;
};

// For each access and each writer, this empties the folder and sets a umask that works against the
// wanted mode. It then writes the files and checks the mode of every returned path, and its group
// when one is set.
TEST_F(RecordsFileModes, EveryRecordsFileIsTheOwnersOrTheGroupsFromItsFirstByte) {
    const std::string own = OwnGroupName();
    ASSERT_FALSE(own.empty());
    FileAccess shared;
    std::string why;
    // Fills shared with the group's id; later checks compare st_gid against that id.
    ASSERT_TRUE(FileAccessForGroup(own, shared, &why)) << why;
    const Writer writers[] = {
        {"journal",
         [this](const FileAccess& a) {
             std::string error;
             EXPECT_TRUE(WriteJournal(a, &error)) << error;
             // The companions SQLite makes stay while a connection has the journal open.
             keeper = std::make_unique<records::JournalStore>();
             QString ignored;
             // Open's result is ignored; if it failed, the stat of a missing companion would
             // report the failure.
             keeper->Open(Journal(), &ignored, a);
             return QStringList{Journal(), Journal() + "-wal", Journal() + "-shm"};
         }},
        {"records settings",
         [this, &own](const FileAccess& a) {
             const QString path = File(kRecordsConfigFileName);
             RecordsSettings s;
             s.required = true;
             // The settings name a group only when the access carries one (a negative group means
             // none), so the private case writes settings without a group.
             s.group = a.group >= 0 ? own : "";
             std::string error;
             EXPECT_TRUE(WriteRecordsSettings(path.toStdString(), s, &error)) << error;
             return QStringList{path};
         }},
        {"export over a file anyone could read",
         [this](const FileAccess& a) {
             std::string error;
             EXPECT_TRUE(WriteJournal(a, &error)) << error;
             const QString path = File("export.csv");
             // The old file is then made readable by everyone, so the check shows the export gives
             // the file the access's mode rather than keeping the old one.
             EXPECT_TRUE(SaveFileAtomically(path.toStdString(), "old", nullptr));
             ::chmod(path.toLocal8Bit().constData(), 0644);
             QSqlDatabase db;
             QString qerror;
             {
                 qint64 count = 0;
                 EXPECT_TRUE(
                     records::OpenJournalForReading(db, Journal(), "modes-export", &qerror) &&
                     records::ExportRecordsToFile(db, {}, records::ExportFormat::Csv, path, &count,
                                                  &qerror, a))
                     << qerror.toStdString();
                 EXPECT_EQ(count, 1);
                 // Closing and dropping the handle inside the block leaves no handle using the
                 // connection when removeDatabase is called.
                 db.close();
                 db = QSqlDatabase();
             }
             QSqlDatabase::removeDatabase("modes-export");
             return QStringList{path};
         }},
    };
    // A umask that would give everyone read access, and one that would take the group's.
    const struct {
        const char* name;
        FileAccess access;
        mode_t umask;
        // The expected permission bits. Without the access, a umask of 022 would leave files at
        // 0644, readable by all, and 077 would take away the group's bits from 0660.
        unsigned mode;
    } accesses[] = {
        {"private", PrivateFiles(), 022, 0600},
        {"shared with a group", shared, 077, 0660},
    };
    for (const auto& a : accesses) {
        for (const Writer& w : writers) {
            SCOPED_TRACE(std::string(w.name) + ", " + a.name);
            // The previous case's held connection is released before the files are deleted, so the
            // journal and its companions are made anew.
            keeper.reset();
            for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
                QFile::remove(File(name));
            // Set after the folder is cleared and before writing; the old mask returns at the end
            // of each iteration.
            Umask mask(a.umask);
            for (const QString& path : w.write(a.access)) {
                EXPECT_EQ(ModeOf(path), a.mode) << path.toStdString();
                if (a.access.group >= 0) {
                    EXPECT_EQ(StatOf(path).st_gid, static_cast<gid_t>(a.access.group));
                }
            }
        }
    }
}

// An existing journal set to 0640 keeps that mode through a private open; an open that shares with
// a group widens it to 0660.
TEST_F(RecordsFileModes, AnExistingJournalKeepsItsModeUnlessAGroupIsToShareIt) {
    std::string why;
    ASSERT_TRUE(WriteJournal(PrivateFiles(), &why)) << why;
    ::chmod(Journal().toLocal8Bit().constData(), 0640);
    ASSERT_TRUE(WriteJournal(PrivateFiles(), &why)) << why;
    EXPECT_EQ(ModeOf(Journal()), 0640u);
    FileAccess shared;
    ASSERT_TRUE(FileAccessForGroup(OwnGroupName(), shared, &why)) << why;
    ASSERT_TRUE(WriteJournal(shared, &why)) << why;
    EXPECT_EQ(ModeOf(Journal()), 0660u);
}

// An unknown group ends the run with exit code 2 before any journal exists. The process's own
// group gives 0660 with that gid, and no group option gives 0600.
TEST_F(RecordsFileModes, TheToolMakesItsJournalForTheGroupAskedForAndRefusesAnUnknownGroup) {
    StartSim({"--units", "2"});
    ASSERT_FALSE(WriteImage("image.hex").isEmpty());
    const QStringList job = {"auto", "--chip", kPart, "--file", File("image.hex"), "--json"};
    const CliRun unknown = Run(QStringList(job) << "--records-group"
                                                << "no-such-group-vx");
    EXPECT_EQ(unknown.exitCode, 2) << unknown.err;
    EXPECT_TRUE(Has(unknown.err, "no group \"no-such-group-vx\"")) << unknown.err;
    EXPECT_FALSE(QFile::exists(Journal()));

    const CliRun run =
        Run(QStringList(job) << "--records-group" << QString::fromStdString(OwnGroupName()));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ModeOf(Journal()), 0660u);
    EXPECT_EQ(StatOf(Journal()).st_gid, getgid());

    // The companions are removed as well, so the last run creates a new journal rather than
    // opening the old one, whose mode would stay.
    QFile::remove(Journal());
    QFile::remove(Journal() + "-wal");
    QFile::remove(Journal() + "-shm");
    const CliRun alone = Run(job);
    EXPECT_EQ(alone.exitCode, 0) << alone.err;
    EXPECT_EQ(ModeOf(Journal()), 0600u);
}

}  // namespace
}  // namespace vexlon::test
#endif
