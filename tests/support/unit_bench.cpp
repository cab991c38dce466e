/*
 * Wires simulated units to the fixture's ports. A host write reaches its unit at once, while a
 * unit's output waits in its queue until Deliver hands it to ReceiveData. Pump, Step and Run drive
 * delivery and time; KeepRunningDuringWaits hooks Step into the host clock's waits.
 */
#include "unit_bench.h"

#include <string>

#include "channel/dispatch.h"
#include "channel/transport.h"

namespace vexlon::test {

namespace {

// Room for several whole replies, so that delivery never grows the queues.
constexpr std::size_t kQueueReserve = 64 * 1024;

}  // namespace

UnitRig::UnitRig(HostFixture& fixture, int units) : fixture_(fixture), units_(units) {
    for (int ch = 1; ch <= units_; ++ch) {
        const std::size_t i = Index(ch);
        models_[i] = std::make_unique<sim::UnitModel>(static_cast<std::uint32_t>(ch));
        queued_[i].reserve(kQueueReserve);
        delivering_[i].reserve(kQueueReserve);
        // Queued rather than passed on, so the host's receive path is never entered from inside
        // its own write.
        models_[i]->transmit = [this, i](const std::uint8_t* data, std::size_t n) {
            queued_[i].insert(queued_[i].end(), data, data + n);
        };
        fixture_.Port(ch).onWrite = [this, i](const std::uint8_t* data, std::size_t n) {
            models_[i]->Receive(data, n);
        };
    }
}

void UnitRig::Connect() {
    auto& devices = fixture_.devices.devices;
    devices.clear();
    for (int ch = 1; ch <= units_; ++ch)
        devices.push_back({"\\Device\\VCP" + std::to_string(ch - 1), "COM" + std::to_string(ch)});
    DiscoverDevices(fixture_.h());
    Pump();
}

bool UnitRig::Deliver(int ch) {
    const std::size_t i = Index(ch);
    if (queued_[i].empty()) return false;
    if (!fixture_.Port(ch).open) {
        // A closed port delivers nothing; what the unit sent is lost on the line.
        queued_[i].clear();
        return false;
    }
    // Swapping in the emptied buffer lets replies the units make while the host handles this data
    // gather in queued_ for the next round, and both buffers keep their reserved capacity.
    delivering_[i].swap(queued_[i]);
    queued_[i].clear();
    ReceiveData(fixture_.h(), ch, delivering_[i].data(), delivering_[i].size());
    delivering_[i].clear();
    return true;
}

bool UnitRig::PumpOnce() {
    for (int ch = 1; ch <= units_; ++ch) {
        if (Deliver(ch)) return true;
    }
    return false;
}

void UnitRig::Pump() {
    // Round robin, so that the channels interleave as they do on real ports.
    for (bool any = true; any;) {
        any = false;
        for (int ch = 1; ch <= units_; ++ch)
            any = Deliver(ch) || any;
    }
}

void UnitRig::Step() {
    for (int ch = 1; ch <= units_; ++ch)
        Unit(ch).Advance(10);
    Pump();
    Timer1Timer(fixture_.h());
}

// Steps of 10 ms cover ms rounded up: 25 ms runs three steps, 0 ms none.
void UnitRig::Run(std::uint64_t ms) {
    for (std::uint64_t t = 0; t < ms; t += 10)
        Step();
}

void UnitRig::KeepRunningDuringWaits() {
    fixture_.clock.onTenMs = [this] { Step(); };
}

}  // namespace vexlon::test
