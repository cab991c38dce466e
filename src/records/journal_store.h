// The journal file production.sqlite3: opening it (WAL, durable commits, the newest schema),
// writing records and serial numbers in one transaction per batch, and reading a job's next
// serial number. One JournalStore per thread: a connection stays in the thread that opened it.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/file_access.h"
#include "core/record.h"

namespace vexlon::records {

inline constexpr const char* kJournalFileName = "production.sqlite3";

// One item for the journal: a record, a serial space's next serial number, or the release of
// a held channel.
struct JournalEntry {
    bool isSerial = false;
    bool isRelease = false;  // of record.station's socket record.socket, at atMs
    Record record;           // the space of a serial entry is record.serialSpace
    std::uint32_t nextSerial = 0;
    std::int64_t atMs = 0;
    bool awaitsCheck = false;  // a download whose start value the central database checks
};

struct SocketHold {
    bool held = false;
    bool everHeld = false;
    int channel = 0;  // of the newest failure that held it
};

// How long a connection waits for another one's write lock: 5 s, or VEXLON_JOURNAL_BUSY_MS.
int JournalBusyTimeoutMs();
// Whether an SQLite error says another connection held the lock.
bool IsBusy(const QString& error);

class JournalStore {
  public:
    JournalStore();
    ~JournalStore();
    JournalStore(const JournalStore&) = delete;
    JournalStore& operator=(const JournalStore&) = delete;

    // Opens (creating it when missing), migrates and proves that it takes a record; false with
    // a message naming the file. A current journal that another program holds longer than the
    // busy time-out is opened all the same (BusyAtOpen, error set): its writes wait for it.
    // A journal made here gets the access from its first byte; one that is there already keeps
    // its mode unless a group is to share it.
    bool Open(const QString& path, QString* error, const FileAccess& access = PrivateFiles());
    bool BusyAtOpen() const { return busyAtOpen_; }
    // Writes the entries in one durable transaction; false (nothing written) on failure.
    bool Write(const std::vector<JournalEntry>& entries, QString* error);
    // Whether the journal takes a record now (nothing is written).
    bool Writable(QString* error);
    // The sequence number of the newest result this store wrote; 0 before the first.
    qint64 LastSeq() const { return lastSeq_; }
    // The next serial number the journal holds for the serial space (by its key), if any.
    std::optional<std::uint32_t> NextSerial(const std::string& space, QString* error);
    // What journals from before serial spaces kept by job: the latest next value of any job of
    // the part with this image, if any.
    std::optional<std::uint32_t> FormerNextSerial(const std::string& part,
                                                  const std::string& imageSha256, QString* error);
    // Keeps the space's next serial number in a durable transaction of its own, moving it only
    // forward; false with the reason when the journal does not take it.
    bool KeepNextSerial(const std::string& space, std::uint32_t next, std::int64_t atMs,
                        QString* error);
    // What was last downloaded, good, to the unit on each port, by port.
    bool UnitDownloads(std::map<std::string, UnitDownload>& out, QString* error);
    // The station's socket's failed parts in a row since its last good part or release,
    // counting back at most limit parts; nullopt (error set) when the journal cannot be read.
    std::optional<int> FailuresInRow(const std::string& station, const std::string& socket,
                                     int limit, QString* error);
    // Whether the station holds the socket now (a failure held it, no release since), and
    // whether it ever did.
    std::optional<SocketHold> HoldOf(const std::string& station, const std::string& socket,
                                     QString* error);
    // The socket of the station's newest record on the channel; empty when it has none.
    std::optional<std::string> SocketOfChannel(const std::string& station, int channel,
                                               QString* error);
    QSqlDatabase& Db() { return db_; }

  private:
    std::optional<qint64> JobId(const RecordJob& job, QString* error);
    std::optional<qint64> RunId(const Record& r, QString* error);
    bool PutResult(const Record& r, QString* error);
    bool PutSerial(const JournalEntry& e, QString* error);
    bool PutRelease(const JournalEntry& e, QString* error);

    QString connection_;
    QSqlDatabase db_;
    std::map<std::string, qint64> jobs_;
    std::map<std::string, qint64> runs_;
    qint64 lastSeq_ = 0;
    qint64 pendingSeq_ = 0;  // of the transaction not yet committed
    bool busyAtOpen_ = false;
};

// The hold's count: station, socket, station, socket, limit bound in that order.
QString FailuresInRowSql();

// Opens an existing journal for reading only; false when it is missing, not a database or of
// a newer schema.
bool OpenJournalForReading(QSqlDatabase& db, const QString& path, const QString& connection,
                           QString* error);

}  // namespace vexlon::records
