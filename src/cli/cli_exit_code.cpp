#include "cli/cli_exit_code.h"

#include <iterator>

#include "cli/cli_options.h"
#include "cli/cli_records.h"

namespace vexlon::cli {

namespace {

// From the strongest to the weakest after the signals: bad input makes every other result
// meaningless, a refusal or missing units mean nothing ran as asked, and records that were
// required but not kept make good parts untraceable, which weighs more than a failed part.
constexpr int kOrder[] = {
    kExitBadInput,      kExitRefused, kExitNoDevice,         kExitRecordsNotKept,
    kExitChannelFailed, kExitHeld,    kExitReportNotWritten, kExitOk};

int Rank(int code) {
    if (code > 128) return 0;
    for (std::size_t i = 0; i < std::size(kOrder); ++i)
        if (kOrder[i] == code) return static_cast<int>(i) + 1;
    return static_cast<int>(std::size(kOrder));
}

}  // namespace

int Stronger(int a, int b) {
    return Rank(b) < Rank(a) ? b : a;
}

}  // namespace vexlon::cli
