/*
 * Looks up in the journal how far the current serial space got, through a read connection of its
 * own, and hands that value to the host to continue from.
 */
#include "records/journal_serials.h"

#include <optional>

#include "host/host.h"
#include "recording/record_events.h"
#include "recording/serial_continuity.h"
#include "records/journal_store.h"

namespace vexlon::records {

void ContinueSerialsFromJournal(Host& host, const QString& path, const FileAccess& access,
                                bool startGiven) {
    if (!SerialContinuityApplies(host)) return;
    JournalStore store;
    QString error;
    // A second connection to the journal; the writer thread has its own.
    if (!store.Open(path, &error, access)) return;
    const SerialSpace space = CurrentSerialSpace(host);
    // With no row under this space's key, the value kept per part and image before spaces is
    // tried; both may be empty, and that is passed on as is.
    std::optional<std::uint32_t> next = store.NextSerial(SerialSpaceKey(space), &error);
    if (!next) next = store.FormerNextSerial(space.part, CurrentJob(host).imageSha256, &error);
    ContinueSerialFrom(host, next, startGiven);
}

}  // namespace vexlon::records
