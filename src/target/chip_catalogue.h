// The built-in catalogue of supported parts: one list of names per vendor group. A name's
// position in its list is the part's index in every request header; several names end in a
// blank, and the blank belongs to the name wherever it travels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexlon {

inline constexpr int kVendorGroups = 3;

struct CatalogueEntry {
    std::uint8_t vendorGroup;
    std::uint8_t familyCode;
    std::uint8_t chipIndex;
    std::string name;
    std::uint16_t flashSizeKB;
    std::uint16_t eepSize;
};

// The names of a vendor group in list order; an empty list for a group that does not exist.
const std::vector<std::string>& PartNames(int vendorGroup);

// The entry at a list position of a group, when there is one.
std::optional<CatalogueEntry> PartAt(int vendorGroup, int chipIndex);

// The entry whose name matches exactly, trailing blank included.
std::optional<CatalogueEntry> FindPart(const std::string& name);

}  // namespace vexlon
