// The Host owns the whole job: the channel table and link buffers, the selected part, the
// settings, the images, the information log and the form models. The parts of the system are
// free functions over it. One Host per program; no globals.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/dialogs.h"
#include "core/info_log.h"
#include "core/random.h"
#include "core/serial.h"
#include "host/channel_events.h"
#include "host/channel_state.h"
#include "host/hold_table.h"
#include "host/log_cfg_form.h"
#include "host/main_form.h"
#include "host/record_keeper.h"
#include "protocol/firmware_image.h"
#include "protocol/link_buffers.h"
#include "protocol/receive_guard.h"
#include "target/config_sn_form.h"
#include "target/form_ofs_addr.h"
#include "target/image_store.h"
#include "target/opt_form.h"
#include "target/prog_settings.h"
#include "target/selected_chip.h"

namespace vexlon {

// The outside world as the core sees it.
struct Platform {
    Clock& clock;
    Random& random;
    Dialogs& dialogs;
    SerialDevices& devices;
    std::array<SerialPort*, kMaxChannels> ports;  // SPComm1 .. SPComm8
};

struct Host {
    explicit Host(const Platform& platform);
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    Platform platform;
    InfoLog log;

    // Channels.
    ChannelTable ch;
    std::array<LinkBuffers, kMaxChannels> links{};
    std::array<ReceiveGuard, kMaxChannels> receiveGuards{};
    HoldTable hold;

    // Target and job.
    SelectedChip chip;
    ProgSettings settings;
    SerialNumberSettings sn;
    ImageStore images;
    std::array<std::uint16_t, 4> reservedChecksums{};  // words 1..4 in project-file order
    std::uint32_t reservedAddress = 0;
    std::uint32_t readStart = 0;
    std::uint16_t readLength = 0;
    FirmwareImage firmware;

    // Production records; without a sink none are made.
    RecordKeeper records;
    // What happens on the channels, for the records, the hold, the tallies and the front ends.
    ChannelEvents events;

    // Forms that live for the whole run.
    MainForm form;
    FormOfsAddr formOfsAddr;
    ConfigSNForm configSN;
    LogCfgForm logCfg;
    CfgCPTxOptForm optForm;

    // Start-up.
    std::string startDirectory;
    // Where the system-named run logs and the result logs go; empty: as the start directory
    // gives them (the run logs in its log folder, the result logs in it).
    std::string logFolder;
    std::string projectArgument;
    bool startedWithProject = false;
    bool discoveryPending = false;

    // Asked before the units' ports are touched, by a test-open or a search: empty when this
    // program may use them, else why not, as the operator is told. Unset: they are always ours.
    std::function<std::string()> claimUnits;
    // Set while another program had the units at the first show, so that the window could list
    // none of their ports: the first search that has them decides between four and eight
    // channels instead.
    bool channelCountOpen = false;

    // Told when a channel turns busy and after each event of a port. A program that runs the
    // 10-ms tick only while it has work (TickNeeded) starts it from here, so that the first tick
    // of an operation comes one tick after its start, and it shows what a port event changed.
    std::function<void()> onChannelActivity;
    void ChannelActivity() {
        if (onChannelActivity) onChannelActivity();
    }

    SerialPort& Port(int channel) { return *platform.ports[static_cast<std::size_t>(channel - 1)]; }
    LinkBuffers& Link(int channel) { return links[static_cast<std::size_t>(channel - 1)]; }
    Gauge& GaugeOf(int channel) { return form.GaugeOf(channel); }
    Dialogs& dialogs() { return platform.dialogs; }
    Clock& clock() { return platform.clock; }
    Random& random() { return platform.random; }
};

// Places gauges and the log pane for four or eight channels.
void ApplyGaugeLayout(Host& host);

// Heap-allocates a Host: it holds the 4-MB image and eight sets of link buffers.
std::unique_ptr<Host> MakeHost(const Platform& platform);

}  // namespace vexlon
