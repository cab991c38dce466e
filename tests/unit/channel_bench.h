// A host with simulated units on its channels and the parts the channel tests program.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_fixture.h"
#include "test_parts.h"
#include "unit_bench.h"

namespace vexlon::test {

// An LKS part: 64 KB of flash at 0, a 1-KB data area.
inline void SetLksPart(Host& h) {
    SetLksPart(h.chip);
}

// A CPT part: 32 KB of flash at 0x08000000, no data area, option bytes.
inline void SetCptPart(Host& h) {
    SetCptPart(h.chip);
    SelectedChip& c = h.chip;
    c.optionArea[10] = c.optionArea[11] = c.optionArea[14] = c.optionArea[15] = 0;
}

inline void FillImages(Host& h) {
    FillImages(h, 0x40000);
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
        for (const auto& line : f.host->log.NewestLines()) {
            const auto at = line.find(label);
            if (line.rfind("> ", 0) == 0 && at != std::string::npos)
                out.push_back(line.substr(at + label.size()));
        }
        return out;
    }
    std::string LastLine() const {
        return f.host->log.NewestLines().empty() ? std::string() : f.host->log.NewestLines().back();
    }
    std::string LastLine(int ch) const {
        auto lines = Lines(ch);
        return lines.empty() ? std::string() : lines.back();
    }
};

}  // namespace vexlon::test
