/*
 * Models the socketed chip as plain buffers. flash_ is sized once for the largest part, and part_
 * from Fit decides how much of it the checks and reads see. Each operation returns a unit status
 * code and checks read protection before the range, so a protected chip reports protection rather
 * than a range error. Insert gives a fresh chip, Erase clears flash and data and lifts protection,
 * and ProgramMain refuses to raise cleared bits.
 */
#include "sim_chip.h"

#include <algorithm>
#include <cstring>

#include "protocol/packet_crc.h"
#include "unit_faults.h"

namespace vexlon::sim {

// Fields sit at fixed offsets in the parameter block, multi-byte ones little-endian; the data-area
// start joins a low half at 30 with a high half at 46.
PartGeometry ReadGeometry(const std::uint8_t* block) {
    PartGeometry g;
    g.familyCode = block[4];
    g.chipIndex = block[5];
    g.flashSizeKB = GetLe16(block + 20);
    g.flashStart = GetLe32(block + 38);
    g.eepStart = GetLe16(block + 30) | (static_cast<std::uint32_t>(GetLe16(block + 46)) << 16);
    return g;
}

SimChip::SimChip(std::uint32_t serial)
    : flash_(std::size_t{1024} * kMaxFlashKB, 0xFF), serial_(serial) {
    Insert(ChipState::Blank);
}

std::size_t SimChip::dataBytes() const {
    return part_.familyCode == 0x10 ? 256 : 1024;
}

std::uint8_t SimChip::Fit(const PartGeometry& part) {
    // An oversized part leaves the previous geometry in place.
    if (part.flashSizeKB > kMaxFlashKB) return status::kSizeMismatch;
    part_ = part;
    return status::kOk;
}

void SimChip::Insert(ChipState state) {
    // Bumping the serial before deriving the ID gives each inserted chip a different one; byte i
    // adds 0x31 times i to serial byte i mod 4.
    ++serial_;
    for (std::size_t i = 0; i < kUidBytes; ++i)
        uid_[i] = static_cast<std::uint8_t>((serial_ >> (8 * (i % 4))) + 0x31 * i);
    std::fill(flash_.begin(), flash_.end(), 0xFF);
    data_.fill(0xFF);
    option_.fill(0xFF);
    readProtected = state == ChipState::ReadProtected;
    writeProtected = state == ChipState::WriteProtected;
    if (state != ChipState::Blank) {
        for (std::size_t i = 0; i < flash_.size(); ++i)
            flash_[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
}

std::uint8_t SimChip::BlankCheck() const {
    if (readProtected) return status::kReadProtected;
    if (writeProtected) return status::kWriteProtected;
    const std::uint8_t* f = flash_.data();
    // Only the part's own flash size is checked, not the whole buffer.
    const bool blank = std::all_of(f, f + flashBytes(), [](std::uint8_t b) { return b == 0xFF; });
    return blank ? status::kOk : status::kNotBlank;
}

std::uint8_t SimChip::Erase() {
    std::fill(flash_.begin(), flash_.end(), 0xFF);
    data_.fill(0xFF);
    readProtected = false;
    writeProtected = false;
    return status::kOk;
}

std::uint8_t SimChip::ProgramMain(std::size_t offset, const std::uint8_t* block) {
    if (readProtected) return status::kIllegal;
    if (writeProtected) return status::kWriteProtected;
    if (offset + kBlock > flashBytes()) return status::kOutOfRange;
    std::uint8_t* f = flash_.data() + offset;
    // Flash cells only go from 1 to 0; a cell that must rise again needs an erase first.
    for (std::size_t i = 0; i < kBlock; ++i) {
        // A cell at 0xF0 can take 0x30 but not 0x0F. The whole block is checked before any byte is
        // written, so a refused block leaves flash unchanged.
        if ((f[i] & block[i]) != block[i]) return status::kNotErased;
    }
    std::memcpy(f, block, kBlock);
    return status::kOk;
}

std::uint8_t SimChip::ProgramData(std::size_t offset, const std::uint8_t* block) {
    if (readProtected) return status::kIllegal;
    if (writeProtected) return status::kWriteProtected;
    const std::size_t size = dataBytes();
    if (offset >= size) return status::kOutOfRange;
    // The data area is rewritten byte by byte; what lies beyond it in the block is not kept.
    std::memcpy(data_.data() + offset, block, std::min(kBlock, size - offset));
    return status::kOk;
}

std::uint8_t SimChip::ReadMain(std::size_t offset, std::uint8_t* block) const {
    if (readProtected) return status::kReadProtected;
    if (offset + kBlock > flashBytes()) return status::kOutOfRange;
    std::memcpy(block, flash_.data() + offset, kBlock);
    return status::kOk;
}

std::uint8_t SimChip::ReadData(std::size_t offset, std::uint8_t* block) const {
    if (readProtected) return status::kReadProtected;
    const std::size_t size = dataBytes();
    if (offset >= size) return status::kOutOfRange;
    const std::size_t n = std::min(kBlock, size - offset);
    std::memcpy(block, data_.data() + offset, n);
    // The block is padded with 0xFF past the data area: at offset 0 of a 1024-byte area, 3072
    // bytes are padding.
    std::memset(block + n, 0xFF, kBlock - n);
    return status::kOk;
}

std::uint8_t SimChip::ReadAddress(std::uint32_t address, std::size_t count,
                                  std::uint8_t* out) const {
    if (readProtected) return status::kReadProtected;
    const auto inside = [&](std::uint32_t start, std::size_t size) {
        // The test is written so the arithmetic cannot overflow: with start 0 and size 65536,
        // address 65530 can take six bytes but not seven. Flash is tried before the data area.
        return address >= start && address - start <= size && count <= size - (address - start);
    };
    if (count == 0) return status::kOutOfRange;
    if (inside(part_.flashStart, flashBytes())) {
        std::memcpy(out, flash_.data() + (address - part_.flashStart), count);
        return status::kOk;
    }
    if (inside(part_.eepStart, dataBytes())) {
        std::memcpy(out, data_.data() + (address - part_.eepStart), count);
        return status::kOk;
    }
    return status::kOutOfRange;
}

void SimChip::WriteOptionBytes(const std::uint8_t* bytes) {
    std::memcpy(option_.data(), bytes, kOptionBytes);
}

}  // namespace vexlon::sim
