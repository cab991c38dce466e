// The target chip in a simulated unit's socket: main flash, data area, option bytes and a
// unique ID, with the blank / programmed / protected states a real part can be found in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexlon::sim {

// What a request's parameter block tells about the part.
struct PartGeometry {
    std::uint16_t flashSizeKB = 64;
    std::uint32_t flashStart = 0;
    std::uint32_t eepStart = 0;
    std::uint8_t familyCode = 0;
    std::uint8_t chipIndex = 0;

    bool operator==(const PartGeometry&) const = default;
};

// Reads the geometry from a 64-byte parameter block.
PartGeometry ReadGeometry(const std::uint8_t* parameterBlock);

enum class ChipState { Blank, Programmed, ReadProtected, WriteProtected };

class SimChip {
  public:
    static constexpr std::size_t kMaxFlashKB = 512;
    static constexpr std::size_t kDataCapacity = 4096;
    static constexpr std::size_t kOptionBytes = 128;
    static constexpr std::size_t kUidBytes = 12;
    static constexpr std::size_t kBlock = 4096;

    explicit SimChip(std::uint32_t serial = 1);

    // Takes the geometry of the part the host names; the chip's contents and state stay (the
    // operator, not the unit, chooses what is in the socket). Returns kSizeMismatch for a flash
    // size the model cannot hold.
    std::uint8_t Fit(const PartGeometry& part);
    const PartGeometry& part() const { return part_; }
    std::size_t flashBytes() const { return std::size_t{1024} * part_.flashSizeKB; }
    // Data-area size of the family: 1024 bytes, 256 for family 0x10.
    std::size_t dataBytes() const;

    // A fresh chip (new unique ID) in the given state; the non-blank states hold a pattern.
    void Insert(ChipState state = ChipState::Blank);
    bool readProtected = false;
    bool writeProtected = false;

    // Status codes as the unit reports them.
    std::uint8_t BlankCheck() const;
    std::uint8_t Erase();
    std::uint8_t ProgramMain(std::size_t offset, const std::uint8_t* block);
    std::uint8_t ProgramData(std::size_t offset, const std::uint8_t* block);
    std::uint8_t ReadMain(std::size_t offset, std::uint8_t* block) const;
    std::uint8_t ReadData(std::size_t offset, std::uint8_t* block) const;
    // count bytes from a target address inside the main flash or the data area.
    std::uint8_t ReadAddress(std::uint32_t address, std::size_t count, std::uint8_t* out) const;
    void WriteOptionBytes(const std::uint8_t* bytes);

    const std::uint8_t* flash() const { return flash_.data(); }
    std::uint8_t* flash() { return flash_.data(); }
    const std::uint8_t* data() const { return data_.data(); }
    std::uint8_t* data() { return data_.data(); }
    const std::array<std::uint8_t, kOptionBytes>& optionBytes() const { return option_; }
    const std::array<std::uint8_t, kUidBytes>& uid() const { return uid_; }

  private:
    PartGeometry part_;
    std::vector<std::uint8_t> flash_;  // kMaxFlashKB, allocated once
    std::array<std::uint8_t, kDataCapacity> data_{};
    std::array<std::uint8_t, kOptionBytes> option_{};
    std::array<std::uint8_t, kUidBytes> uid_{};
    std::uint32_t serial_;
};

}  // namespace vexlon::sim
