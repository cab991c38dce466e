#include "unit_harness.h"

#include <cstdio>

#include "channel/dispatch.h"
#include "channel/transport.h"

namespace vexlon::bench {

BoxAnswer SilentDialogs::MessageBox(const std::string& text, BoxIcon, BoxButtons) {
    if (print_) std::fprintf(stderr, "box: %s\n", text.c_str());
    return answer_;
}

std::vector<SerialDevice> Devices::List() {
    std::vector<SerialDevice> list;
    for (int i = 0; i < kChannels; ++i)
        list.push_back({"\\Device\\VCP" + std::to_string(i), "COM" + std::to_string(i + 1)});
    return list;
}

bool UnitPort::Write(const std::uint8_t* data, std::size_t n) {
    if (!open) return false;
    // Without unitTime the write is untimed; with it, only the unit's own thread CPU time spent in
    // Receive is added.
    if (!unitTime) {
        unit->Receive(data, n);
        return true;
    }
    const auto t0 = CpuClock::now();
    unit->Receive(data, n);
    *unitTime += CpuClock::now() - t0;
    return true;
}

UnitHarness::UnitHarness(const HarnessOptions& options)
    : dialogs(options.boxAnswer, options.printBoxes) {
    Platform p{clock, random, dialogs, devices, {}};
    for (int i = 0; i < kChannels; ++i) {
        units[i] = std::make_unique<sim::UnitModel>(static_cast<std::uint32_t>(i + 1));
        queued[i].reserve(options.queueReserve);
        delivering[i].reserve(options.queueReserve);
        // The answer is only queued, so the host is never re-entered through ReceiveData while it
        // is still inside its own write.
        units[i]->transmit = [this, i](const std::uint8_t* d, std::size_t n) {
            queued[i].insert(queued[i].end(), d, d + n);
        };
        ports[i].unit = units[i].get();
        if (options.timeUnits) ports[i].unitTime = &unitTime;
        p.ports[i] = &ports[i];
    }
    host = MakeHost(p);
}

void UnitHarness::LoadPatternImage(std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i)
        host->images.image[i] = static_cast<std::uint8_t>((i * 13) ^ (i >> 9));
    host->images.imageLoaded = true;
}

void UnitHarness::ChoosePart(std::uint16_t flashSizeKB) {
    SelectedChip& c = host->chip;
    c.chipSelected = true;
    c.familyCode = 0x00;
    c.chipIndex = 10;
    c.flashSizeKB = flashSizeKB;
    c.eepSize = 1024;
}

void UnitHarness::DiscoverAndPump() {
    DiscoverDevices(*host);
    Pump();
}

void UnitHarness::Pump() {
    for (bool any = true; any;) {
        any = false;
        for (int i = 0; i < kChannels; ++i) {
            if (queued[i].empty()) continue;
            any = true;
            // Swapping first lets units queue new answers during ReceiveData without changing the
            // buffer being handed over; channels are numbered from 1.
            delivering[i].swap(queued[i]);
            queued[i].clear();
            ReceiveData(*host, i + 1, delivering[i].data(), delivering[i].size());
            delivering[i].clear();
        }
    }
}

}  // namespace vexlon::bench
