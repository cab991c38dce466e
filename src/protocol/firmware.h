// The programmer firmware's file (checked whole and unscrambled into the firmware buffer at
// start-up) and the two requests that carry it to a unit: a block and the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/random.h"

#include "protocol/firmware_image.h"
#include "protocol/protocol.h"

namespace vexlon {

inline constexpr std::uint32_t kFirmwareStart = 0x1000;

// Layout of the firmware file.
inline constexpr std::size_t kFwMarkerLength = 7;
inline constexpr std::size_t kFwKeyWordAt = 15;
inline constexpr std::size_t kFwEndAt = 17;
inline constexpr std::size_t kFwBodyLengthAt = 23;
inline constexpr std::size_t kFwKeyBytesAt = 25;
inline constexpr std::size_t kFwKeyBytes = 3290;
inline constexpr std::size_t kFwKeyTableSize = 4096;
inline constexpr std::size_t kFwBodyAt = kFwKeyBytesAt + kFwKeyBytes;  // 3315
inline constexpr std::size_t kFwTrailerBytes = 876;

// Checks a whole firmware file held in memory: marker, sizes and file sum. On success puts the
// file into image's buffer with the unscrambled body over its start and sets firmwareValid,
// firmwareStart and firmwareEnd; on failure leaves image unchanged and says why.
bool DecodeFirmwareFile(const std::uint8_t* file, std::size_t size, FirmwareImage& image,
                        std::string& why);

// The request carrying firmware block `block` (2 KB of the buffer, masked with random bytes) at
// packet; returns its length with the check value. packet holds kFirmwareBlockRequestBytes.
inline constexpr std::size_t kFirmwareBlockRequestBytes = 4138;
std::size_t EncodeFirmwareBlock(std::uint8_t* packet, const FirmwareImage& image,
                                std::uint16_t block, Random& random);
// The request that ends an upgrade; returns its length.
std::size_t EncodeFirmwareEnd(std::uint8_t* packet);

}  // namespace vexlon
