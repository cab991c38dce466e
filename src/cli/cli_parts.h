// The part catalogue as the command line meets it: the `parts` list, part names typed in any
// case, and the names closest to one that is not in the catalogue.
#pragma once

#include <optional>
#include <string>

#include "target/chip_catalogue.h"

namespace vexlon::cli {

// One line per part: its name, vendor group, main flash and data area, tab-separated.
std::string PartsList();
// The entry a typed name means: the name as the catalogue spells it, without its trailing
// blank, in any case.
std::optional<CatalogueEntry> FindTypedPart(const std::string& name);
// "unknown part "X"", with the closest names when some are near enough.
std::string UnknownPartMessage(const std::string& name);

}  // namespace vexlon::cli
