/*
 * Helpers for runs of the window against simulated units. Open points the device list at the
 * units' table, then makes the host. NewHost replaces the host and connects the platform's ports
 * to it. The remaining helpers count connected channels, check that none is busy, write a
 * patterned hex image and script the chip dialog.
 */
#include "sim_station.h"

#include <vector>

#include "channel/station.h"
#include "job/chip_selection.h"
#include "target/object_file.h"

namespace vexlon::test {

void SimStation::Open(const QString& table) {
    // Set before NewHost so the new host's device search uses this table.
    platform.devices.SetTablePath(table.toStdString());
    NewHost();
}

void SimStation::NewHost() {
    host = MakeStation(platform.For(random, dialogs));
    ConnectPorts(platform.ports, *host);
}

int ConnectedUnits(const Host& host) {
    int n = 0;
    // Channels are indexed 1 to 8; ch[0] is not counted.
    for (int c = 1; c <= 8; ++c)
        n += host.ch[c].Connected;
    return n;
}

bool AllIdle(const Host& host) {
    for (int c = 1; c <= 8; ++c)
        if (host.ch[c].Busy) return false;
    return true;
}

bool WriteJobImage(const std::string& file, std::size_t bytes, std::uint32_t first) {
    std::vector<std::uint8_t> image(bytes);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // The last address is inclusive: 16 bytes from 0x100 end at 0x10F.
    const auto last = static_cast<std::uint32_t>(first + bytes - 1);
    return SavInOffstBinaryToHexFileRT(file, image.data(), first, first, last);
}

void ChooseTestPart(FakeDialogs& dialogs) {
    dialogs.modalScripts["ChipSelForm"] = [](ModalForm& m) {
        auto& form = static_cast<ChipSelForm&>(m);
        // The family is chosen first, since it fills the list the index then picks from.
        form.RadioButtonCPTClick();
        form.ListBoxCP.itemIndex = 1;
        form.BitBtnOKClick();
    };
}

}  // namespace vexlon::test
