/*
 * Holds the supported parts in one static table per vendor group, built on first use, and answers
 * lookups by list position or by exact name. PartAt builds an entry from the table's family code
 * and sizes, taking the flash size from the name where the table gives 0; FindPart searches the
 * groups in order and goes through PartAt for the first name that matches.
 */
#include "target/chip_catalogue.h"

#include <array>

namespace vexlon {

namespace {

// One vendor group: its family code and data-area size apply to every name listed in it.
struct VendorTable {
    std::uint8_t familyCode;
    std::uint16_t eepSize;
    std::uint16_t flashSizeKB;  // 0: follows the size digit of the name
    std::vector<std::string> names;
};

// A function-local static, so the tables are built once on first call and indexed by vendor group.
const std::array<VendorTable, kVendorGroups>& Tables() {
    static const std::array<VendorTable, kVendorGroups> tables{{
        {0x00, 1024, 0, {"LKS32MC088C6Tx ", "LKS32MC088C6Qx", "LKS32MC088C8Tx", "LKS32MC088C8Qx",
                         "LKS32MC088K6Tx",  "LKS32MC088K6Qx", "LKS32MC088K8Tx", "LKS32MC088K8Qx",
                         "LKS32MC088R6Tx",  "LKS32MC088R6Qx", "LKS32MC088R8Tx", "LKS32MC088R8Qx",
                         "LKS32MC089C8Tx",  "LKS32MC089C8Qx", "LKS32MC089K6Tx", "LKS32MC089K6Qx",
                         "LKS32MC089K8Tx",  "LKS32MC089K8Qx", "LKS32MC089R6Tx", "LKS32MC089R6Qx",
                         "LKS32MC089R8Tx",  "LKS32MC089R8Qx "}},
        {0x40,
         0,
         32,
         {"CPT2816QN24-A1 ", "CPT2816QN16-A1", "CPT2816SP16-A1", "CPT2816SS28-A1",
          "CPT2816CS12_A1"}},
        {0x10, 0, 64, {"FG8190F48xx ", "FG8590Q48xx"}},
    }};
    return tables;
}

// The digit after the package letter tells the flash size: '6' a 32-KB part, '8' (and
// anything unexpected) a 64-KB part.
std::uint16_t SizeFromName(const std::string& name) {
    // For LKS32MC088C6Tx the character at index 11 is '6', giving 32; for LKS32MC088C8Tx it is
    // '8', giving 64. A name of 11 characters or fewer also gets 64.
    constexpr std::size_t kSizeDigit = 11;
    return name.size() > kSizeDigit && name[kSizeDigit] == '6' ? 32 : 64;
}

}  // namespace

const std::vector<std::string>& PartNames(int vendorGroup) {
    static const std::vector<std::string> none;
    // A negative or too-large group gets the shared empty list, so callers can index the result
    // without a separate group check.
    if (vendorGroup < 0 || vendorGroup >= kVendorGroups) return none;
    return Tables()[static_cast<std::size_t>(vendorGroup)].names;
}

// Example: group 0, index 0 takes family 0x00 and eepSize 1024 from its table and 32 KB from the
// name; any part of group 1 takes a fixed 32 KB.
std::optional<CatalogueEntry> PartAt(int vendorGroup, int chipIndex) {
    const auto& names = PartNames(vendorGroup);
    if (chipIndex < 0 || static_cast<std::size_t>(chipIndex) >= names.size()) return std::nullopt;
    const VendorTable& t = Tables()[static_cast<std::size_t>(vendorGroup)];
    const std::string& name = names[static_cast<std::size_t>(chipIndex)];
    return CatalogueEntry{static_cast<std::uint8_t>(vendorGroup),
                          t.familyCode,
                          static_cast<std::uint8_t>(chipIndex),
                          name,
                          t.flashSizeKB != 0 ? t.flashSizeKB : SizeFromName(name),
                          t.eepSize};
}

std::optional<CatalogueEntry> FindPart(const std::string& name) {
    // Groups are searched in index order, so a name listed in two groups resolves to the first.
    for (int group = 0; group < kVendorGroups; ++group) {
        const auto& names = PartNames(group);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return PartAt(group, static_cast<int>(i));
    }
    return std::nullopt;
}

}  // namespace vexlon
