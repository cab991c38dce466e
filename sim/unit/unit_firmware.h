// The firmware a simulated unit is sent: each block request unscrambled and kept, in the order
// the host's firmware buffer holds it, so that what arrived can be compared with the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vexlon::sim {

class UnitFirmware {
  public:
    static constexpr std::size_t kBufferBytes = 65536;
    static constexpr std::size_t kBlockBytes = 2048;

    // One firmware block request (the whole packet, its check value already tested). Returns
    // the status of the reply: a block out of sequence is refused. A block 0 that is not the
    // next one begins a new upgrade.
    std::uint8_t StoreBlock(const std::uint8_t* packet);
    // The end request: the upgrade is complete; the next block begins a new one.
    void End() { ended_ = true; }

    std::uint16_t blocks() const { return blocks_; }
    bool ended() const { return ended_; }
    // What arrived, from the start of the firmware buffer: blocks() × 2048 bytes, at most the
    // whole buffer (later blocks wrap around it as the host's source does).
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const;

  private:
    std::array<std::uint8_t, kBufferBytes> bytes_{};
    std::uint16_t blocks_ = 0;
    bool ended_ = false;
};

}  // namespace vexlon::sim
