// How a simulated unit carries out each request of the command set.
#include <algorithm>
#include <cstring>

#include "protocol/packet_crc.h"
#include "protocol/protocol.h"
#include "unit_model.h"

namespace vexlon::sim {

namespace {

// The identification frame: only a packet of exactly these three bytes is Identify, and the
// identity reply begins with the same bytes.
constexpr std::uint8_t kSync[3] = {0xA3, 0xA5, 0x35};
// The identity reply is zero up to this offset, except for the sync bytes and the text length at
// bytes 6–7.
constexpr std::size_t kIdentityTextOffset = 28;
// Longer model texts are cut to this many bytes in the identity reply.
constexpr std::size_t kMaxModelText = 200;
// An option-byte read returns only the first 16 option bytes.
constexpr std::size_t kOptionReadBytes = 16;
constexpr std::uint16_t kFirmwarePayload = 4128;
constexpr std::uint16_t kFirmwareEndPayload = 2;

// The payload length each request must carry.
std::uint16_t ExpectedPayload(Operation op) {
    switch (op) {
        case Operation::Configure:
            return kConfigPayload;
        case Operation::DownloadBlock:
            return kDataBlockPayload;
        case Operation::Restart:
            return kRestartPayload;
        case Operation::ProgramMain:
        case Operation::ProgramEep:
            return kProgramBlockPayload;
        case Operation::WriteOptionBytes:
            return kOptionWritePayload;
        case Operation::ReadAddress:
            return kReadAddressPayload;
        case Operation::FirmwareBlock:
            return kFirmwarePayload;
        case Operation::FirmwareEnd:
            return kFirmwareEndPayload;
        default:
            return kShortPayload;
    }
}

// The operations that touch the chip carry a part geometry at the start of their payload. Execute
// refuses them with the chip's Fit status before anything is done. Configuration, download,
// restart and firmware requests skip this test.
bool HasParameterBlock(Operation op) {
    switch (op) {
        case Operation::Erase:
        case Operation::BlankCheck:
        case Operation::ProgramMain:
        case Operation::ProgramEep:
        case Operation::ReadMain:
        case Operation::ReadEep:
        case Operation::WriteOptionBytes:
        case Operation::ReadOptionBytes:
        case Operation::ReadChipId:
        case Operation::ReadAddress:
            return true;
        default:
            return false;
    }
}

// Sub-codes not listed here give Unknown. Execute answers them with kUnknownCommand, but only if
// the frame is long enough for HandlePacket to take it as a request.
Operation ClassifyExecute(std::uint16_t sub) {
    switch (sub) {
        case subErase:
            return Operation::Erase;
        case subBlankCheck:
            return Operation::BlankCheck;
        case subReadOptionBytes:
            return Operation::ReadOptionBytes;
        case subWriteOptionBytes:
            return Operation::WriteOptionBytes;
        case subReadChipId:
            return Operation::ReadChipId;
        case subReadAddress:
            return Operation::ReadAddress;
        default:
            return Operation::Unknown;
    }
}

}  // namespace

// Only the command byte, plus for cmdExecute the sub-code in bytes 1–2, is looked at here. Length,
// check value and payload size are tested later in Execute, so a packet classified here may still
// be refused.
Operation ClassifyRequest(const std::uint8_t* p, std::size_t n) {
    if (n == sizeof kSync && std::memcmp(p, kSync, sizeof kSync) == 0) return Operation::Identify;
    // Shorter frames cannot hold a header and a check value.
    if (n < kHeaderSize + kCheckSize) return Operation::Unknown;
    switch (p[0]) {
        case cmdDownloadConfig:
            return Operation::Configure;
        case cmdDownloadBlock:
            return Operation::DownloadBlock;
        case cmdRestart:
            return Operation::Restart;
        case cmdExecute:
            return ClassifyExecute(GetLe16(p + 1));
        case cmdProgramMain:
            return Operation::ProgramMain;
        case cmdProgramEep:
            return Operation::ProgramEep;
        case cmdReadMain:
            return Operation::ReadMain;
        case cmdReadEep:
            return Operation::ReadEep;
        case cmdFirmwareBlock:
            return Operation::FirmwareBlock;
        case cmdFirmwareEnd:
            return Operation::FirmwareEnd;
        default:
            return Operation::Unknown;
    }
}

// Echoes the request's first six bytes, including the command and parameter, writes the payload
// length at bytes 6–7, and appends the CRC over header and payload. The caller must already have
// put the payload at kHeaderSize in reply_.
std::size_t UnitModel::FinishReply(const std::uint8_t* request, std::size_t payload) {
    std::memcpy(reply_.data(), request, 6);
    PutLe16(reply_.data() + 6, static_cast<std::uint32_t>(payload));
    const std::size_t end = kHeaderSize + payload;
    PutLe16(reply_.data() + end, PacketCrc(reply_.data(), 0, end - 1));
    return end + kCheckSize;
}

// The status code is the one-byte payload, so the reply is kHeaderSize + 1 + kCheckSize bytes
// long.
std::size_t UnitModel::StatusReply(const std::uint8_t* request, std::uint8_t code) {
    reply_[kHeaderSize] = code;
    return FinishReply(request, 1);
}

// Identification ends off-line mode. The reply has no check value: with the default 12-character
// model text, bytes 6–7 hold 12 and the reply is 28 + 12 + 1 = 41 bytes, ending in a zero.
std::size_t UnitModel::IdentityReply() {
    offline_ = false;
    const std::size_t n = std::min(modelText.size(), kMaxModelText);
    std::uint8_t* r = reply_.data();
    std::memset(r, 0, kIdentityTextOffset);
    std::memcpy(r, kSync, sizeof kSync);
    PutLe16(r + 6, static_cast<std::uint32_t>(n));
    std::memcpy(r + kIdentityTextOffset, modelText.data(), n);
    r[kIdentityTextOffset + n] = 0;
    return kIdentityTextOffset + n + 1;
}

// Identify skips every test. For the rest, the order decides which status is answered: length,
// check value, unknown command, payload size, then chip fit. An unknown command with a bad check
// value therefore gets kBadCheck.
std::size_t UnitModel::Execute(Operation op, const std::uint8_t* p, std::size_t n) {
    if (op == Operation::Identify) return IdentityReply();
    const std::size_t payload = GetLe16(p + 6);
    if (n != kHeaderSize + payload + kCheckSize) return StatusReply(p, status::kBadPacket);
    // The CRC covers every byte except the last two, which hold it.
    if (GetLe16(p + n - 2) != PacketCrc(p, 0, n - 3)) return StatusReply(p, status::kBadCheck);
    if (op == Operation::Unknown) return StatusReply(p, status::kUnknownCommand);
    if (payload != ExpectedPayload(op)) return StatusReply(p, status::kBadPacket);
    if (HasParameterBlock(op)) {
        const std::uint8_t fit = chip_.Fit(ReadGeometry(p + kHeaderSize));
        if (fit != status::kOk) return StatusReply(p, fit);
    }
    return ExecuteCommand(op, p);
}

// Bytes 1–2 hold the parameter; for block requests it is a KB position, so param 4 means offset
// 4096. Program requests carry their data behind the parameter block. Reads fill reply_ right
// after the header, so FinishReply only has to frame them.
std::size_t UnitModel::ExecuteCommand(Operation op, const std::uint8_t* p) {
    const std::uint16_t param = GetLe16(p + 1);
    const std::size_t offset = std::size_t{1024} * param;
    const std::uint8_t* payload = p + kHeaderSize;
    const std::uint8_t* blockData = payload + kParameterBlockSize;
    std::uint8_t* out = reply_.data() + kHeaderSize;
    std::uint8_t s = status::kOk;
    switch (op) {
        case Operation::Configure:
            return StatusReply(p, job_.Configure(payload, param));
        case Operation::DownloadBlock:
            return StatusReply(p, job_.StoreBlock(param, payload));
        case Operation::Restart:
            // A restart is not answered. It counts as handing over a download only when the
            // request just before it was a download block.
            offline_ = true;
            offlineByDownload_ = requestBefore_ == Operation::DownloadBlock;
            return 0;
        case Operation::Erase:
            return StatusReply(p, chip_.Erase());
        case Operation::BlankCheck:
            return StatusReply(p, chip_.BlankCheck());
        case Operation::ProgramMain:
            return StatusReply(p, chip_.ProgramMain(offset, blockData));
        case Operation::ProgramEep:
            return StatusReply(p, chip_.ProgramData(offset, blockData));
        case Operation::ReadMain:
            s = chip_.ReadMain(offset, out);
            return s == status::kOk ? FinishReply(p, kBlockSize) : StatusReply(p, s);
        case Operation::ReadEep:
            s = chip_.ReadData(offset, out);
            return s == status::kOk ? FinishReply(p, kBlockSize) : StatusReply(p, s);
        case Operation::WriteOptionBytes:
            chip_.WriteOptionBytes(blockData);
            return StatusReply(p, status::kOk);
        case Operation::ReadOptionBytes:
            std::memcpy(out, chip_.optionBytes().data(), kOptionReadBytes);
            return FinishReply(p, kOptionReadBytes);
        case Operation::ReadChipId:
            std::memcpy(out, chip_.uid().data(), chip_.uid().size());
            return FinishReply(p, chip_.uid().size());
        case Operation::ReadAddress: {
            const std::uint32_t start = GetLe32(p + kReadStartOffset);
            const std::size_t count = GetLe16(p + kReadLengthOffset);
            // A read longer than one block cannot fit the reply and is refused before the chip is
            // asked.
            if (count > kBlockSize) return StatusReply(p, status::kOutOfRange);
            s = chip_.ReadAddress(start, count, out);
            return s == status::kOk ? FinishReply(p, count) : StatusReply(p, s);
        }
        case Operation::FirmwareBlock:
            // The firmware store checks the block's sequence; its status is the reply.
            return StatusReply(p, firmware_.StoreBlock(p));
        case Operation::FirmwareEnd:
            firmware_.End();
            return 0;  // the end request is not answered
        // Identify and Unknown never reach this point, since Execute handles both earlier.
        default:
            return 0;
    }
}

}  // namespace vexlon::sim
