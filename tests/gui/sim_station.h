// A host on the real platform layer whose device list is that of units vexlon-sim runs, with
// dialogs the test or benchmark answers: the set-up of every run of the window against
// simulated units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <QString>

#include "core/random.h"
#include "fakes.h"
#include "host/host.h"
#include "platform/qt_platform.h"

namespace vexlon::test {

struct SimStation {
    QtPlatform platform;
    XorShiftRandom random{3};
    FakeDialogs dialogs;
    std::unique_ptr<Host> host;

    // Points the device list at the units' table (as DemoUnits::Start returns it) and makes the
    // host.
    void Open(const QString& table);
    // A new host on the same platform, dialogs and units, as when the program starts again.
    void NewHost();
};

// How many of the eight channels have their unit connected.
int ConnectedUnits(const Host& host);
// Whether no channel is busy with a command.
bool AllIdle(const Host& host);

// A firmware image of `bytes` bytes, in a pattern that tells every byte's place apart, written
// as an Intel hex file from address `first`.
bool WriteJobImage(const std::string& file, std::size_t bytes, std::uint32_t first);

// The chip dialog answered as an operator would: the second part of the CPT family.
void ChooseTestPart(FakeDialogs& dialogs);

}  // namespace vexlon::test
