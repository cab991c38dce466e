/*
 * Brings a shared HostFixture back to its fresh state and readies it for one fuzzed conversation.
 * ResetFixture replaces the fakes and nearly every host field with default values, but keeps the
 * image vector's allocation. PrepareHost then picks the part, fills the images, settings and
 * firmware, and opens and names the port of the channel that the flags choose. StartOperation runs
 * the chosen starter through the channel loop. A failed invariant goes to Violated, which prints
 * it and aborts.
 */
#include "fuzz_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "channel/firmware_upgrade.h"
#include "host/host.h"
#include "protocol/firmware.h"
#include "test_parts.h"

namespace vexlon::fuzz {

void ResetFixture(test::HostFixture& f) {
    f.clock = test::FakeClock{};
    f.random = test::FakeRandom{};
    f.dialogs = test::FakeDialogs{};
    f.devices = test::FakeSerialDevices{};
    for (auto& port : f.ports)
        port = test::FakeSerialPort{};
    Host& h = f.h();
    h.log.Clear();
    h.log.onChange = nullptr;
    h.ch = ChannelTable{};
    for (LinkBuffers& link : h.links)
        link = LinkBuffers{};
    // Guards are emptied in place: each is deactivated and both its queues cleared.
    for (ReceiveGuard& guard : h.receiveGuards) {
        guard.active = false;
        guard.pending.clear();
        guard.draining.clear();
    }
    h.chip = SelectedChip{};
    h.settings = ProgSettings{};
    h.sn = SerialNumberSettings{};
    // The image vector is moved out, zeroed and moved into a new default ImageStore, so its size
    // and allocation survive while every other ImageStore field takes its default.
    std::vector<std::uint8_t> image = std::move(h.images.image);
    std::memset(image.data(), 0, image.size());
    h.images = ImageStore{.image = std::move(image)};
    h.reservedChecksums = {};
    h.reservedAddress = 0;
    h.readStart = 0;
    h.readLength = 0;
    h.firmware = FirmwareImage{};
    h.form = MainForm{};
    h.formOfsAddr = FormOfsAddr{};
    h.configSN = ConfigSNForm{};
    h.logCfg = LogCfgForm{};
    h.optForm = CfgCPTxOptForm{};
    h.startDirectory.clear();
    h.projectArgument.clear();
    h.startedWithProject = false;
    h.discoveryPending = false;
}

int ChannelOf(std::uint8_t flags) {
    // The masked flag values 0, 1, 2 and 3 give channels 1, 2, 5 and 1, so two flag values share
    // channel 1.
    static constexpr int kChannels[4] = {1, 2, 5, 1};
    return kChannels[flags & kFlagChannelMask];
}

void PrepareHost(test::HostFixture& f, Start start, std::uint8_t flags, std::uint16_t readLength,
                 const std::string& startDirectory) {
    Host& h = f.h();
    // A small part, so that a whole conversation fits in a short input.
    if (flags & kFlagCptPart)
        test::SetCptPart(h.chip, kFlashKB);
    else
        test::SetLksPart(h.chip, kFlashKB);
    // The images span the part's flash, 8 * 1024 = 8192 bytes.
    test::FillImages(h, kFlashKB * 1024u);
    h.settings.eepWriteAllowed = (flags & kFlagEepWrite) != 0;
    h.settings.writeOptionBytes = (flags & kFlagOptionBytes) != 0;
    // The pattern wraps at a byte, so index 37 holds 259 % 256 = 3.
    for (std::size_t i = 0; i < h.firmware.buffer.size(); ++i)
        h.firmware.buffer[i] = static_cast<std::uint8_t>(i * 7);
    h.firmware.firmwareValid = true;
    h.firmware.firmwareStart = kFirmwareStart;
    // 0x1000 + 3072 - 1 = 0x1BFF.
    h.firmware.firmwareEnd = kFirmwareEndForThreeBlocks;
    h.readStart = h.chip.flashStart;
    h.readLength = readLength;
    h.startDirectory = startDirectory;
    const int ch = ChannelOf(flags);
    // The fake port and the host's channel entry carry the same name, so channel 5 gives "COM5" on
    // both.
    f.Port(ch).name = "COM" + std::to_string(ch);
    f.Port(ch).open = true;
    h.ch[ch].PortName = f.Port(ch).name;
    h.ch[ch].OpCode = opIdle;
    // Only Identify begins with the channel unconnected.
    h.ch[ch].Connected = start != Start::Identify;
}

void StartOperation(Host& host, Start start) {
    // Indexed by the Start value, so the entries must follow Start's order. The first slot has no
    // starter, and that start runs no channel loop.
    static constexpr Starter kStarters[] = {
        nullptr,
        StartDownload,
        StartBlankCheck,
        StartErase,
        StartProgram,
        StartVerify,
        StartAutoProgram,
        StartWriteOptionBytes,
        StartReadFlash,
        StartReadOptionBytes,
        StartReadChipId,
        StartReadAddress,
        StartFirmwareUpgrade,
    };
    // A Start added without a starter makes the table too short and stops the build.
    static_assert(std::size(kStarters) == static_cast<std::size_t>(Start::kCount));
    const Starter starter = kStarters[static_cast<std::size_t>(start)];
    if (starter) RunChannelLoop(host, starter);
}

// The abort leaves a crash, which makes the fuzzer keep the input.
void Violated(const char* what) {
    std::fprintf(stderr, "invariant violated: %s\n", what);
    std::abort();
}

}  // namespace vexlon::fuzz
