// Serial numbers continued from the journal, the same for the window and the tool: the journal
// knows how far the serial space really got when the loaded project's start value is stale
// (saved before a crash or a power cut).
#pragma once

#include <QString>

#include "core/file_access.h"

namespace vexlon {
struct Host;
}

namespace vexlon::records {

// Reads the current serial space's next value from the journal at path (or, from a journal kept
// before spaces, the job's) and continues from it where it is later. Nothing of the controls or
// the settings snapshot is taken or changed but the start value itself. A journal that cannot be
// read leaves the start value as it is.
void ContinueSerialsFromJournal(Host& host, const QString& path, const FileAccess& access,
                                bool startGiven);

}  // namespace vexlon::records
