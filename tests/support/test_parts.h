// The parts the host tests program and the contents they program into them, set directly
// rather than through the chip dialog: an LKS part with flash at 0 and a 1-KB data area, and a
// CPT part with flash at 0x08000000, no data area and option bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"

namespace vexlon::test {

inline void SetLksPart(SelectedChip& c, std::uint16_t flashKB = 64) {
    c.chipSelected = true;
    c.vendorGroup = 0;
    c.partName = "LKS32MC088R8Tx";
    c.familyCode = 0x00;
    c.chipIndex = 10;
    c.flashSizeKB = flashKB;
    c.eepSize = 1024;
    c.sectorSize = 1024;
    c.sectorCount = flashKB;
    c.flashStart = 0;
    c.flashEnd = flashKB * 1024u - 1;
    c.eepStart = 0;
    c.eepEnd = 0x3FF;
    c.targetFlags = 0x42;
}

inline void SetCptPart(SelectedChip& c, std::uint16_t flashKB = 32) {
    c.chipSelected = true;
    c.vendorGroup = 1;
    c.partName = "CPT2816QN24-A1 ";
    c.familyCode = 0x40;
    c.chipIndex = 0;
    c.flashSizeKB = flashKB;
    c.eepSize = 0;
    c.sectorSize = 1024;
    c.sectorCount = flashKB;
    c.flashStart = 0x08000000;
    c.flashEnd = c.flashStart + flashKB * 1024u - 1;
    c.eepStart = 0x08010000;
    c.eepEnd = 0x080103FF;
    c.familyFlags = 1;
    c.optionArea.fill(0xFF);
}

// Distinct, non-blank contents in the first imageBytes of the image and in the NVM buffer.
inline void FillImages(Host& h, std::size_t imageBytes) {
    for (std::size_t i = 0; i < imageBytes; ++i)
        h.images.image[i] = static_cast<std::uint8_t>((i * 13) ^ (i >> 9));
    for (std::size_t i = 0; i < h.images.nvm.size(); ++i)
        h.images.nvm[i] = static_cast<std::uint8_t>(0xA0 ^ i);
    h.images.imageLoaded = true;
}

}  // namespace vexlon::test
