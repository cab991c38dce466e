// The job a host downloads into a unit: the configuration block (settings, serial numbers,
// option bytes, names) and the image kept in the unit's own memory, main area first and the
// data area right behind it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim_chip.h"

namespace vexlon::sim {

struct UnitJob {
    static constexpr std::size_t kMemoryBytes = 1024 * 1024;

    UnitJob();

    bool configured = false;
    std::uint32_t adopted = 0;               // configuration blocks taken since the unit started
    std::array<std::uint8_t, 512> config{};  // the configuration block, unscrambled
    PartGeometry part;
    std::uint8_t supplyFlags = 0;   // bit 5: program the option bytes
    std::uint8_t programFlags = 0;  // bit 0: stop when not blank; bit 4: data area; bit 7: lock
    std::array<std::uint8_t, 128> optionArea{};
    std::string partName;
    std::string productName;

    std::vector<std::uint8_t> memory;  // kMemoryBytes, allocated once
    std::size_t dataBytes = 0;         // data-area bytes downloaded behind the main area

    std::size_t mainBytes() const { return std::size_t{1024} * part.flashSizeKB; }

    // Takes the 1024-byte configuration payload of the request with the given parameter:
    // unscrambles both copies, checks them and adopts the block. A copy whose check words do not
    // hold, or two copies that differ, are refused with kBadCheck; the earlier job stays.
    std::uint8_t Configure(const std::uint8_t* payload, std::uint16_t param);
    // Stores one downloaded 4-KB block at KB position kb.
    std::uint8_t StoreBlock(std::uint16_t kb, const std::uint8_t* block);
};

// True when the 512-byte block's magic and both check words hold.
bool ConfigurationBlockValid(const std::uint8_t* block);

}  // namespace vexlon::sim
