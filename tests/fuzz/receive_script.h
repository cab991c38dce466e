// The input of the receive-path fuzz target, read with FuzzedDataProvider: what a unit sends
// comes from the front of the input, the header and the steps from the back, so that a mutation
// of the one never shifts the other. ScriptWriter builds such inputs (the seeds).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexlon::fuzz {

// What the target starts on its channel before the first byte arrives.
enum class Start : std::uint8_t {
    Identify,  // nothing: the channel is not yet connected and waits for its identification
    Download,
    BlankCheck,
    Erase,
    Program,
    Verify,
    AutoProgram,
    WriteOptionBytes,
    ReadFlash,
    ReadOptionBytes,
    ReadChipId,
    ReadAddress,
    FirmwareUpgrade,
    kCount
};

// Header flags.
inline constexpr std::uint8_t kFlagChannelMask = 0x03;  // channel 1, 2, 5 or 1
inline constexpr std::uint8_t kFlagCptPart = 0x04;      // the part without a data area
inline constexpr std::uint8_t kFlagEepWrite = 0x08;     // the data area may be written
inline constexpr std::uint8_t kFlagOptionBytes = 0x10;  // an automatic run writes option bytes

// A step is one 16-bit word: the top three bits say what, the rest how much.
inline constexpr std::uint16_t kStepKindShift = 13;
enum class StepKind : std::uint8_t {
    Deliver = 0,  // 0 .. 3: (word & 0x7FFF) % kMaxPiece + 1 bytes in one receive event
    Ticks = 4,    // (word & 0x3FF) + 1 ticks of the 10-ms timer
    Box = 5,      // the next box is answered Yes (bit 12) or Abort, and while it is open the
                  // following (word & 0xFFF) + 1 bytes arrive
    ReceiveError = 6,
    Hangup = 7,
};
inline constexpr std::size_t kMaxPiece = 8192;

class ScriptWriter {
  public:
    ScriptWriter(Start start, std::uint8_t flags, std::uint16_t readLength = 16) {
        Push8(static_cast<std::uint8_t>(start));
        Push8(flags);
        Push16(readLength);
    }
    // The bytes in receive events of at most `piece` bytes each.
    void Deliver(const std::vector<std::uint8_t>& bytes, std::size_t piece = kMaxPiece) {
        piece = std::clamp<std::size_t>(piece, 1, kMaxPiece);
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            const std::size_t n = std::min(piece, bytes.size() - at);
            Push16(static_cast<std::uint16_t>(n - 1));
            front_.insert(front_.end(), bytes.begin() + static_cast<long>(at),
                          bytes.begin() + static_cast<long>(at + n));
        }
    }
    void Ticks(std::uint16_t count) {
        Push16(static_cast<std::uint16_t>(Kind(StepKind::Ticks) | ((count - 1) & 0x3FF)));
    }
    // bytes (at most 4096) arrive while the next box is open.
    void DuringBox(bool yes, const std::vector<std::uint8_t>& bytes) {
        Push16(static_cast<std::uint16_t>(Kind(StepKind::Box) | (yes ? 0x1000 : 0) |
                                          ((bytes.size() - 1) & 0xFFF)));
        front_.insert(front_.end(), bytes.begin(), bytes.end());
    }
    void ReceiveError() { Push16(Kind(StepKind::ReceiveError)); }
    std::vector<std::uint8_t> Finish() const {
        std::vector<std::uint8_t> out = front_;
        out.insert(out.end(), back_.rbegin(), back_.rend());
        return out;
    }

  private:
    static std::uint16_t Kind(StepKind k) {
        return static_cast<std::uint16_t>(static_cast<unsigned>(k) << kStepKindShift);
    }
    // FuzzedDataProvider takes integers from the end, most significant byte first.
    void Push8(std::uint8_t v) { back_.push_back(v); }
    void Push16(std::uint16_t v) {
        back_.push_back(static_cast<std::uint8_t>(v >> 8));
        back_.push_back(static_cast<std::uint8_t>(v));
    }

    std::vector<std::uint8_t> front_;
    std::vector<std::uint8_t> back_;  // in the order the target reads it
};

}  // namespace vexlon::fuzz
