// The project file format: a plain signature, a header with masked texts, a pad of random bytes
// that scrambles the three sections (configuration, main image, data area) together with
// random section masks, and a 32-bit sum of every byte before it. Encoding and decoding work on
// bytes in memory; nothing here touches the job.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexlon {

class Random;

// Results of decoding a project file.
inline constexpr int kProjectOk = 0;
inline constexpr int kProjectUnreadable = 1;  // the file could not be opened or read
inline constexpr int kProjectBadSignature = 5;
inline constexpr int kProjectBadCfgTag = 10;
inline constexpr int kProjectBadMfmTag = 13;
inline constexpr int kProjectBadEepTag = 15;
inline constexpr int kProjectBadSum = 16;
inline constexpr int kProjectBadLimits = 17;     // a size the job's buffers cannot hold
inline constexpr int kProjectSettingsLost = 18;  // loaded, but not all settings could be applied
inline constexpr int kProjectRefusedBusy = 19;   // not read: a channel was busy

inline constexpr std::size_t kProjectHeaderSize = 354;
inline constexpr std::size_t kProjectPadSize = 2049;
inline constexpr std::size_t kProjectRun = 1024;
inline constexpr std::size_t kProjectCfgSize = 1024;
inline constexpr std::size_t kProjectTrailerSize = 256;
inline constexpr std::size_t kProjectModelNameWidth = 16;
inline constexpr std::size_t kProjectPartNameWidth = 20;
inline constexpr std::size_t kProjectProductNameWidth = 48;
inline constexpr std::uint8_t kProjectFormatVersion = 1;

// Everything a project file holds, as plain values.
struct ProjectRecord {
    std::uint8_t formatVersion = kProjectFormatVersion;
    std::uint8_t modelCode = 12;
    std::string modelName;
    std::string partName;
    std::string productName;
    std::uint32_t countLimit = 0;
    std::uint8_t snDisplayFlags = 0;
    std::uint16_t eepSize = 0;
    std::uint32_t flashStart = 0;
    std::uint32_t eepStart = 0;
    std::uint32_t reservedAddress = 0;
    std::uint8_t placementFlags = 0;
    std::uint32_t accChecksum = 0;  // value in the low 16 bits
    std::uint32_t crcChecksum = 0;
    std::array<std::uint32_t, 4> reservedChecksums{};  // words 1..4
    std::array<std::uint8_t, kProjectCfgSize> cfg{};
    std::vector<std::uint8_t> image;  // the main image; its size is the file's main image size
    std::vector<std::uint8_t> eep;    // the data-area bytes of the EEP section
};

// The size of a file with a main image of mainBytes and eepBytes of data-area bytes.
std::size_t ProjectFileSize(std::size_t mainBytes, std::size_t eepBytes);
// The largest file whose sizes fit the job's buffers; a reader never needs more bytes.
std::size_t MaxProjectFileSize();

// Where the main image goes in the image buffer.
std::size_t MainImagePlacement(std::uint32_t flashStart, std::uint8_t placementFlags);

// The file for a record; pad, section masks and trailer are drawn from random.
std::vector<std::uint8_t> EncodeProject(const ProjectRecord& record, Random& random);

// Reads a whole file into record and returns kProjectOk or the failure code. The sizes are
// checked against the image and data-area buffers before a section is read; on failure record
// holds whatever was read so far and must not be used.
int DecodeProject(const std::uint8_t* data, std::size_t size, ProjectRecord& record);

}  // namespace vexlon
