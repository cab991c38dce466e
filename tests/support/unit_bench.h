// A bench of simulated programmer units wired to a HostFixture's fake ports: what the host
// writes to port n goes to unit n, and what unit n sends is queued and delivered to the host's
// receive path by Pump(), never from inside the host's write.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "host_fixture.h"
#include "unit/unit_model.h"

namespace vexlon::test {

class UnitRig {
  public:
    // Units on channels 1 .. units.
    explicit UnitRig(HostFixture& fixture, int units = kMaxChannels);

    sim::UnitModel& Unit(int ch) { return *models_[Index(ch)]; }
    int units() const { return units_; }

    // Lists one port per unit, runs the device search and lets the units identify themselves.
    void Connect();
    // Delivers the units' output to the host until no unit has anything more to say.
    void Pump();
    // Delivers what one unit has queued (the first one in channel order that has something);
    // false when nothing was queued.
    bool PumpOnce();
    // Moves time on in 10-ms steps: the units' clocks advance, their output is delivered, and
    // the host's 10-ms tick runs.
    void Run(std::uint64_t ms);
    // From now on every wait of the host's clock takes these 10-ms steps too, as the window's
    // nested event loop keeps ports and timer going; the host's clock follows the units'.
    void KeepRunningDuringWaits();

  private:
    static std::size_t Index(int ch) { return static_cast<std::size_t>(ch - 1); }
    bool Deliver(int ch);
    void Step();

    HostFixture& fixture_;
    int units_;
    std::array<std::unique_ptr<sim::UnitModel>, kMaxChannels> models_;
    std::array<std::vector<std::uint8_t>, kMaxChannels> queued_;
    std::array<std::vector<std::uint8_t>, kMaxChannels> delivering_;
};

}  // namespace vexlon::test
