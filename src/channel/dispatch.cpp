/*
 * Starts operations on channels by command. Each command is paired with a starter in kStarters.
 * Most starters set the channel's OpCode and AutoChain, log a line, call BeginOperation with a
 * timed length in ticks and send the first request. RunOnChannelOne starts a command on channel 1
 * alone. RunChannelLoop starts it on every connected, idle channel, passing over held ones when
 * the command's row says so, and returns the started channels as a bitmask.
 */
#include "channel/dispatch.h"

#include <string>
#include <utility>

#include "channel/channel_hold.h"
#include "channel/operation.h"
#include "channel/requests.h"
#include "host/host.h"
#include "protocol/protocol.h"

namespace vexlon {

namespace {

constexpr std::uint16_t kBlankCheckTicks = 500;
constexpr std::uint16_t kEraseTicks = 2000;
constexpr std::uint16_t kOptionBytesTicks = 500;
constexpr std::uint16_t kReadTicks = 500;
constexpr int kReadAddressGaugeStart = 250;

void Begin(Host& host, int ch, std::uint16_t timedLength) {
    BeginOperation(host, ch, timedLength, host.chip.flashSizeKB);
}

// StarterOf takes the first match. A command missing from this list has no starter, and then both
// run functions that take a CommandId start nothing and return 0.
constexpr std::pair<CommandId, Starter> kStarters[] = {
    {CommandId::Download, StartDownload},
    {CommandId::Auto, StartAutoProgram},
    {CommandId::Erase, StartErase},
    {CommandId::BlankCheck, StartBlankCheck},
    {CommandId::Program, StartProgram},
    {CommandId::Verify, StartVerify},
    {CommandId::WriteOptionBytes, StartWriteOptionBytes},
    {CommandId::ReadMemory, StartReadFlash},
    {CommandId::ReadOptionBytes, StartReadOptionBytes},
    {CommandId::ReadId, StartReadChipId},
    {CommandId::ReadAddress, StartReadAddress},
};

}  // namespace

Starter StarterOf(CommandId id) {
    for (const auto& [command, starter] : kStarters)
        if (command == id) return starter;
    return nullptr;
}

void StartDownload(Host& host, int ch) {
    host.ch[ch].OpCode = opDownload;
    host.log.ChannelLog(ch, "开始下载数据......");
    // The timed length is 0 for the download, program, verify and memory read, which send their
    // work in steps through the Send...Next calls.
    Begin(host, ch, 0);
    SendDownloadNext(host, ch);
}

void StartAutoProgram(Host& host, int ch) {
    host.ch[ch].OpCode = opBlankCheck;
    // Setting AutoChain to 1 marks an automatic run whose first stage is the blank check.
    // WriteOptionBytesReply ends the run through CompleteAutoRun only while AutoChain is set.
    host.ch[ch].AutoChain = 1;
    host.log.ChannelLog(ch, "芯片查空......");
    Begin(host, ch, kBlankCheckTicks);
    SendCommand(host, ch, cmdExecute, subBlankCheck);
}

void StartErase(Host& host, int ch) {
    host.ch[ch].OpCode = opErase;
    // Clearing AutoChain stops a stand-alone command's reply from being taken for a stage of an
    // earlier automatic run.
    host.ch[ch].AutoChain = 0;
    host.log.ChannelLog(ch, "执行芯片擦除......");
    Begin(host, ch, kEraseTicks);
    SendCommand(host, ch, cmdExecute, subErase);
}

void StartBlankCheck(Host& host, int ch) {
    host.ch[ch].OpCode = opBlankCheck;
    host.ch[ch].AutoChain = 0;
    host.log.ChannelLog(ch, "芯片查空......");
    Begin(host, ch, kBlankCheckTicks);
    SendCommand(host, ch, cmdExecute, subBlankCheck);
}

void StartProgram(Host& host, int ch) {
    host.ch[ch].OpCode = opProgram;
    host.ch[ch].AutoChain = 0;
    host.log.ChannelLog(ch, "开始编程......");
    Begin(host, ch, 0);
    SendProgramNext(host, ch);
}

void StartVerify(Host& host, int ch) {
    host.ch[ch].OpCode = opVerify;
    host.ch[ch].AutoChain = 0;
    host.log.ChannelLog(ch, "开始Flash数据校验......");
    Begin(host, ch, 0);
    SendReadNext(host, ch);
}

void StartWriteOptionBytes(Host& host, int ch) {
    host.ch[ch].OpCode = opWriteOptionBytes;
    host.ch[ch].AutoChain = 0;
    host.log.ChannelLog(ch, "写Option Byte......");
    Begin(host, ch, kOptionBytesTicks);
    SendWriteOptionBytes(host, ch);
}

void StartReadFlash(Host& host, int ch) {
    host.ch[ch].OpCode = opReadFlash;
    host.log.ChannelLog(ch, "读取芯片Main Flash......");
    Begin(host, ch, 0);
    SendReadNext(host, ch);
}

void StartReadOptionBytes(Host& host, int ch) {
    host.ch[ch].OpCode = opReadOptionBytes;
    host.log.AddEmpty();
    host.log.AddInfoLine("读Option Byte ......");
    Begin(host, ch, kReadTicks);
    SendCommand(host, ch, cmdExecute, subReadOptionBytes);
}

void StartReadChipId(Host& host, int ch) {
    host.ch[ch].OpCode = opReadChipId;
    host.log.AddInfoLine("读取芯片......");
    Begin(host, ch, kReadTicks);
    SendCommand(host, ch, cmdExecute, subReadChipId);
}

void StartReadAddress(Host& host, int ch) {
    host.ch[ch].OpCode = opReadAddress;
    Begin(host, ch, kReadTicks);
    host.GaugeOf(ch).SetProgress(kReadAddressGaugeStart);
    // SendReadAddress is given only the host, while the other senders also take the channel.
    SendReadAddress(host);
}

void PublishRunStart(Host& host, CommandId id) {
    ChannelEvent e{EventKind::RunStarted};
    e.command = id;
    host.events.Publish(e);
}

std::uint8_t RunOnChannelOne(Host& host, CommandId id) {
    const Starter starter = StarterOf(id);
    // An unknown command or a busy channel 1 starts nothing and publishes no run start, returning
    // 0. Otherwise the result is 1, which is bit 0.
    if (!starter || host.ch[1].Busy) return 0;
    PublishRunStart(host, id);
    host.ch.RunningCommand(1) = id;
    starter(host, 1);
    return 1;
}

void RunChannelLoop(Host& host, Starter starter) {
    // Runs the loop once for each command whose starter matches; the returned bitmask is dropped.
    for (const auto& [command, s] : kStarters)
        if (s == starter) RunChannelLoop(host, command);
}

std::uint8_t RunChannelLoop(Host& host, CommandId id) {
    const CommandRow& command = CommandOf(id);
    const Starter starter = StarterOf(id);
    if (!starter) return 0;
    PublishRunStart(host, id);
    const bool passOver = command.passesOverHeld;
    std::uint8_t started = 0;
    for (int n = 1; n <= host.ch.ChannelCount && n <= kMaxChannels; ++n) {
        ChannelState& c = host.ch[n];
        // Disconnected and busy channels are skipped silently; only a held channel gets a log
        // line.
        if (!c.Connected || c.Busy) continue;
        if (passOver && IsHeld(host, n)) {
            host.log.ChannelLog(n, "held, passed over");
            continue;
        }
        // Only a channel that starts loses what it had received: on a busy one those bytes are
        // the running operation's reply.
        c.RxLength = 0;
        host.ch.RunningCommand(n) = id;
        starter(host, n);
        // Channel n sets bit n-1, so starting channels 1 and 3 gives 0b101, which is 5.
        started = static_cast<std::uint8_t>(started | (1u << (n - 1)));
    }
    return started;
}

}  // namespace vexlon
