/*
 * Unscrambles and checks a downloaded configuration, then adopts its part geometry, flags, option
 * area and names. It also stores 4-KB data blocks into the job memory. Configure resets dataBytes
 * to 0, and StoreBlock grows dataBytes only once a configuration has fixed mainBytes(): blocks
 * stored before any configuration are kept but not counted.
 */
#include "unit_job.h"

#include <algorithm>
#include <cstring>

#include "protocol/packet_crc.h"
#include "protocol/protocol.h"
#include "protocol/request_encoding.h"
#include "unit_faults.h"

namespace vexlon::sim {

namespace {

// Stops at the first zero byte, or after width bytes when there is none.
std::string Text(const std::uint8_t* at, std::size_t width) {
    const auto* end = std::find(at, at + width, std::uint8_t{0});
    return std::string(at, end);
}

}  // namespace

UnitJob::UnitJob() : memory(kMemoryBytes, 0xFF) {}

// The CRC covers every byte before its own field. The sum adds all bytes before the sum field and
// compares only the low 16 bits.
bool ConfigurationBlockValid(const std::uint8_t* block) {
    if (std::memcmp(block, kConfigMagic, sizeof kConfigMagic) != 0) return false;
    if (GetLe16(block + kConfigCrcOffset) != PacketCrc(block, 0, kConfigCrcOffset - 1))
        return false;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kConfigSumOffset; ++i)
        sum += block[i];
    return GetLe16(block + kConfigSumOffset) == (sum & 0xFFFF);
}

std::uint8_t UnitJob::Configure(const std::uint8_t* payload, std::uint16_t param) {
    std::array<std::uint8_t, 2 * kConfigBlockSize> plain;
    std::memcpy(plain.data(), payload, plain.size());
    ScrambleConfiguration(plain.data(), plain.size(), param);
    const std::uint8_t* first = plain.data();
    const std::uint8_t* second = plain.data() + kConfigBlockSize;
    // Only the first copy is checked, but the second must equal it byte for byte, so both hold.
    if (!ConfigurationBlockValid(first) || std::memcmp(first, second, kConfigBlockSize) != 0)
        return status::kBadCheck;
    const PartGeometry geometry = ReadGeometry(first + kConfigParameterOffset);
    // This refusal happens before anything is copied, so the earlier job stays. A flashSizeKB of
    // 1024 fits the 1-MB memory; 1025 does not.
    if (std::size_t{1024} * geometry.flashSizeKB > kMemoryBytes) return status::kSizeMismatch;
    std::memcpy(config.data(), first, kConfigBlockSize);
    const std::uint8_t* block = first + kConfigParameterOffset;
    part = geometry;
    supplyFlags = block[33];
    programFlags = block[36];
    std::memcpy(optionArea.data(), first + kConfigOptionOffset, optionArea.size());
    partName = Text(first + kConfigPartNameOffset, kConfigPartNameWidth);
    productName = Text(first + kConfigProductOffset, kConfigProductWidth);
    dataBytes = 0;
    configured = true;
    ++adopted;
    return status::kOk;
}

std::uint8_t UnitJob::StoreBlock(std::uint16_t kb, const std::uint8_t* block) {
    const std::size_t offset = std::size_t{1024} * kb;
    // With 4-KB blocks, kb 1020 ends exactly at 1 MB and is stored, while kb 1021 is refused.
    if (offset + kBlockSize > memory.size()) return status::kOutOfRange;
    std::memcpy(memory.data() + offset, block, kBlockSize);
    // dataBytes is the furthest end reached past the main area. With a 64-KB main area, a block at
    // kb 68 makes it 8192.
    if (configured && offset >= mainBytes())
        dataBytes = std::max(dataBytes, offset - mainBytes() + kBlockSize);
    return status::kOk;
}

}  // namespace vexlon::sim
