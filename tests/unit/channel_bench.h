// A host with simulated units on its channels and the parts the channel tests program.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_fixture.h"
#include "unit_bench.h"

namespace vexlon::test {

// An LKS part: 64 KB of flash at 0, a 1-KB data area.
inline void SetLksPart(Host& h) {
    SelectedChip& c = h.chip;
    c.chipSelected = true;
    c.vendorGroup = 0;
    c.partName = "LKS32MC088R8Tx";
    c.familyCode = 0x00;
    c.chipIndex = 10;
    c.flashSizeKB = 64;
    c.eepSize = 1024;
    c.sectorSize = 1024;
    c.sectorCount = 64;
    c.flashStart = 0;
    c.flashEnd = 0xFFFF;
    c.eepStart = 0;
    c.eepEnd = 0x3FF;
    c.targetFlags = 0x42;
}

// A CPT part: 32 KB of flash at 0x08000000, no data area, option bytes.
inline void SetCptPart(Host& h) {
    SelectedChip& c = h.chip;
    c.chipSelected = true;
    c.vendorGroup = 1;
    c.partName = "CPT2816QN24-A1 ";
    c.familyCode = 0x40;
    c.chipIndex = 0;
    c.flashSizeKB = 32;
    c.eepSize = 0;
    c.sectorSize = 1024;
    c.sectorCount = 32;
    c.flashStart = 0x08000000;
    c.flashEnd = 0x08007FFF;
    c.eepStart = 0x08010000;
    c.eepEnd = 0x080103FF;
    c.familyFlags = 1;
    c.optionArea.fill(0xFF);
    c.optionArea[10] = c.optionArea[11] = c.optionArea[14] = c.optionArea[15] = 0;
}

// Distinct, non-blank contents in the image and the NVM buffer.
inline void FillImages(Host& h) {
    for (std::size_t i = 0; i < 0x40000; ++i)
        h.images.image[i] = static_cast<std::uint8_t>((i * 13) ^ (i >> 9));
    for (std::size_t i = 0; i < h.images.nvm.size(); ++i)
        h.images.nvm[i] = static_cast<std::uint8_t>(0xA0 ^ i);
    h.images.imageLoaded = true;
}

class ChannelBench : public ::testing::Test {
  protected:
    explicit ChannelBench(int units = 1) : rig(f, units) {}

    HostFixture f;
    Host& h = f.h();
    UnitRig rig;

    // The texts of channel ch's lines, without time stamp and label.
    std::vector<std::string> Lines(int ch) const {
        const std::string label = " Channel " + std::to_string(ch) + ": ";
        std::vector<std::string> out;
        for (const auto& line : f.host->log.Lines()) {
            const auto at = line.find(label);
            if (line.rfind("> ", 0) == 0 && at != std::string::npos)
                out.push_back(line.substr(at + label.size()));
        }
        return out;
    }
    std::string LastLine() const {
        return f.host->log.Lines().empty() ? std::string() : f.host->log.Lines().back();
    }
    std::string LastLine(int ch) const {
        auto lines = Lines(ch);
        return lines.empty() ? std::string() : lines.back();
    }
};

}  // namespace vexlon::test
