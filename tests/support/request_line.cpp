/*
 * Renders one unframed request packet as a transcript line. The command is named from its code, or
 * from its parameter for an execute command; the header fields are read at fixed offsets, the
 * payload is shown as a SHA-256 digest, and the trailing check value is recomputed and compared.
 * PacketHex gives the full bytes for a mismatch message.
 */
#include "request_line.h"

#include <algorithm>

#include "core/format.h"
#include "core/sha256.h"
#include "protocol/packet_crc.h"
#include "protocol/protocol.h"

namespace vexlon::test {

namespace {

// Names from the command set, so that a reader of a transcript sees what each request was.
std::string CommandName(std::uint8_t code, std::uint16_t parameter) {
    switch (code) {
        case cmdDownloadConfig:
            return "download-config";
        case cmdDownloadBlock:
            return "download-block";
        case cmdRestart:
            return "restart";
        case cmdProgramMain:
            return "program-main";
        case cmdProgramEep:
            return "program-eep";
        case cmdReadMain:
            return "read-main";
        case cmdReadEep:
            return "read-eep";
        case cmdFirmwareBlock:
            return "firmware-block";
        case cmdFirmwareEnd:
            return "firmware-end";
        case cmdExecute:
            // Execute commands are told apart by their parameter, below.
            break;
        default:
            return "unknown";
    }
    switch (parameter) {
        case subErase:
            return "erase";
        case subBlankCheck:
            return "blank-check";
        case subReadOptionBytes:
            return "read-option-bytes";
        case subWriteOptionBytes:
            return "write-option-bytes";
        case subReadChipId:
            return "read-chip-id";
        case subReadAddress:
            return "read-address";
        default:
            return "execute-unknown";
    }
}

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += Format("%02X", bytes[i]);
    return out;
}

}  // namespace

std::string RequestLine(const std::vector<std::uint8_t>& packet) {
    const std::uint8_t* p = packet.data();
    const std::size_t n = packet.size();
    // The identification sync is three bytes, no header.
    if (n < kHeaderSize) return "short packet " + Hex(p, n);
    // The parameter sits at bytes 1 and 2, the chip at bytes 3 to 5 and the payload length at
    // bytes 6 and 7, where Reply in the frame builders writes them.
    const std::uint16_t parameter = GetLe16(p + 1);
    const std::size_t payload = GetLe16(p + 6);
    std::string line =
        Format("0x%02X %s param=0x%04X chip=%s len=%zu", p[0], CommandName(p[0], parameter).c_str(),
               parameter, Hex(p + 3, 3).c_str(), payload);
    // A packet shorter than its stated length gets no digest, since the payload would run past its
    // end.
    if (n < kHeaderSize + payload) return line + Format(" CUT SHORT at %zu bytes", n);
    line += " sha256=" + Sha256Hex(p + kHeaderSize, payload);
    const std::size_t rest = n - kHeaderSize - payload;
    // The restart request is a fixed packet without a check value.
    if (rest == 0) return line + " no-check";
    // Anything other than zero or exactly kCheckSize bytes after the payload means the length
    // field and the packet disagree.
    if (rest != kCheckSize) return line + Format(" %zu BYTES AFTER THE PAYLOAD", rest);
    const std::uint16_t sent = GetLe16(p + n - kCheckSize);
    // Recomputed over every byte before the check value, with the same PacketCrc call that Reply
    // uses.
    const std::uint16_t right = PacketCrc(p, 0, n - kCheckSize - 1);
    if (sent != right) line += Format(" WRONG CHECK 0x%04X, 0x%04X is right", sent, right);
    return line;
}

std::string PacketHex(const std::vector<std::uint8_t>& packet) {
    std::string out;
    // A 70-byte packet gives rows at 00000, 00020 and 00040, holding 32, 32 and 6 bytes.
    for (std::size_t at = 0; at < packet.size(); at += 32) {
        const std::size_t n = std::min<std::size_t>(32, packet.size() - at);
        out += Format("  %05zX: ", at) + Hex(packet.data() + at, n) + "\n";
    }
    return out;
}

}  // namespace vexlon::test
