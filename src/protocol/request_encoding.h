// The requests of the command set as plain bytes: each encoder takes the values a request
// carries, writes the whole request (header, payload, check value) into the caller's buffer and
// returns its length, ready for framing. No encoder allocates or keeps state between calls; the
// random fields are drawn from the Random the caller hands in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/random.h"
#include "protocol/protocol.h"

namespace vexlon {

// What a request says about the part: the three header bytes that name it, its geometry and
// flags for the parameter block, and the option area.
struct RequestPart {
    std::uint8_t modelCode = 0;
    std::uint8_t familyCode = 0;
    std::uint8_t chipIndex = 0;
    std::uint16_t flashSizeKB = 0;
    std::uint16_t sectorCount = 0;
    std::uint16_t sectorSize = 0;
    std::uint32_t eepStart = 0;
    std::uint32_t flashStart = 0;
    std::uint8_t targetFlags = 0;
    std::uint8_t programFlags = 0;
    std::uint8_t familyFlags = 0;
    std::array<std::uint8_t, kOptionAreaBytes> optionArea{};
};

// The programming options and image check words the parameter block carries.
struct RequestSettings {
    std::uint8_t autoDetect = 0;
    std::uint8_t snFlags = 0;
    std::uint8_t supplyFlags = 0;
    std::uint8_t outputFlags = 0;
    std::uint8_t powerUpSettle = 0;
    std::uint8_t powerDownSettle = 0;
    std::uint8_t insertSettle = 0;
    std::uint8_t removeSettle = 0;
    std::uint16_t runTime = 0;
    std::uint16_t crcChecksum = 0;
    std::uint16_t accChecksum = 0;
    std::array<std::uint16_t, 4> reservedChecksums{};  // words 1..4
};

// The serial-number block of the configuration block and the count limit that follows it.
struct SerialBlock {
    std::uint8_t snEnable = 0;
    std::uint8_t snLength = 0;
    std::uint16_t snIncrement = 0;
    std::uint32_t snWord = 0;
    std::uint32_t snStart = 0;
    std::uint8_t countLimitOn = 0;
    std::uint32_t countLimit = 0;
};

// The two text fields of the configuration block. Each is cut to its field; an empty one
// travels as "?".
struct RequestTexts {
    std::string_view partName;
    std::string_view product;
};

// Lengths of the whole requests, check value included.
inline constexpr std::size_t kShortRequestLength = kHeaderSize + kShortPayload + kCheckSize;
inline constexpr std::size_t kConfigurationRequestLength =
    kHeaderSize + kConfigPayload + kCheckSize;
inline constexpr std::size_t kDataBlockRequestLength = kHeaderSize + kDataBlockPayload + kCheckSize;
inline constexpr std::size_t kProgramBlockRequestLength =
    kHeaderSize + kProgramBlockPayload + kCheckSize;
inline constexpr std::size_t kOptionWriteRequestLength =
    kHeaderSize + kOptionWritePayload + kCheckSize;
inline constexpr std::size_t kRestartRequestLength = kHeaderSize + kRestartPayload + kCheckSize;
inline constexpr std::size_t kReadAddressRequestLength =
    kHeaderSize + kReadAddressPayload + kCheckSize;

// Every encoder below returns the request's length, or 0 with out untouched when out is too
// short for it.

// A short request: code and parameter, the parameter block, zeros. Draws one random byte.
std::size_t EncodeCommand(const RequestPart& part, const RequestSettings& settings, Random& random,
                          std::uint8_t code, std::uint16_t param, std::span<std::uint8_t> out);
// The configuration request: two copies of the configuration block, scrambled together.
std::size_t EncodeConfiguration(const RequestPart& part, const RequestSettings& settings,
                                const SerialBlock& serial, const RequestTexts& texts,
                                Random& random, std::span<std::uint8_t> out);
// A block download: the 4096 bytes of data as they are, no parameter block.
std::size_t EncodeDataBlock(const RequestPart& part, std::uint16_t param,
                            std::span<const std::uint8_t, kBlockSize> data,
                            std::span<std::uint8_t> out);
// A program request (cmdProgramMain or cmdProgramEep): the parameter block, then the data.
std::size_t EncodeProgramBlock(const RequestPart& part, const RequestSettings& settings,
                               Random& random, std::uint8_t code, std::uint16_t param,
                               std::span<const std::uint8_t, kBlockSize> data,
                               std::span<std::uint8_t> out);
// The option-byte write: the parameter block, then the part's option area.
std::size_t EncodeWriteOptionBytes(const RequestPart& part, const RequestSettings& settings,
                                   Random& random, std::span<std::uint8_t> out);
// The fixed restart request.
std::size_t EncodeRestart(std::span<std::uint8_t> out);
// A read of length bytes from start; the range is written over the parameter block's check
// words.
std::size_t EncodeReadAddress(const RequestPart& part, const RequestSettings& settings,
                              Random& random, std::uint32_t start, std::uint16_t length,
                              std::span<std::uint8_t> out);

// The parameter block with word in its block-word field. Draws one random byte.
void EncodeParameterBlock(const RequestPart& part, const RequestSettings& settings, Random& random,
                          std::uint16_t word, std::span<std::uint8_t, kParameterBlockSize> block);
// The configuration block, check words included; also what project files store. Draws the
// block word, then the parameter block's byte, then the random field.
void EncodeConfigurationBlock(const RequestPart& part, const RequestSettings& settings,
                              const SerialBlock& serial, const RequestTexts& texts, Random& random,
                              std::span<std::uint8_t, kConfigBlockSize> block);

// A text field: the text's bytes cut to width (an empty text is "?"), padded with zeros.
void PutText(std::uint8_t* at, std::string_view text, std::size_t width);

// The configuration scrambler; applying it twice with the same parameter restores the bytes.
void ScrambleConfiguration(std::uint8_t* bytes, std::size_t count, std::uint16_t param);

}  // namespace vexlon
