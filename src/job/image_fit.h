// Whether a file fits the part: an object file its main flash, a data file its data area. Bytes
// that would not reach the chip are never dropped without a word: a file with none inside is
// refused, one with some outside is asked about (or decided by the load policy), and a record
// file that may have been cut short likewise.
#pragma once

#include <string>

#include "target/image_store.h"
#include "target/object_file.h"

namespace vexlon {

struct Host;

// What the judge of one load decided, for the caller's report.
struct FitVerdict {
    LoadRefusal refusal = LoadRefusal::kNone;
    bool operatorDeclined = false;  // the operator answered No: told already, no second box
};

inline constexpr const char* kHexEndRecord = "an end-of-file record (type 01)";
inline constexpr const char* kSrecEndRecord =
    "an end record (S7, S8 or S9) or a count record (S5 or S6)";

// endRecord names the record a complete file of this kind ends in, for the messages; empty for
// binary files, which cannot be cut short in a way the host could see.
LoadWindow MainFlashWindow(Host& host, const std::string& path, const std::string& endRecord,
                           FitVerdict* verdict);
// The data area as a data file is read: from flashStart, eepSize bytes.
LoadWindow DataAreaWindow(Host& host, const std::string& path, const std::string& endRecord,
                          FitVerdict* verdict);

}  // namespace vexlon
