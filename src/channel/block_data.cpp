/*
 * Supplies the bytes of each 4-KB block the host sends or compares. The main area comes from the
 * image buffer, and the data area from the NVM buffer, limited to the part's eepSize. Both copies
 * always fill the whole block, padding with 0xFF past the end of the data.
 */
#include "channel/block_data.h"

#include <algorithm>
#include <cstring>

#include "host/host.h"
#include "protocol/protocol.h"

namespace vexlon {

std::size_t DataAreaBytes(const Host& host) {
    // With eepSize 2048 and a 1024-byte NVM buffer this gives 1024. The smaller of the two bounds
    // every read of the buffer.
    return std::min<std::size_t>(host.chip.eepSize, host.images.nvm.size());
}

std::uint8_t DataAreaByte(const Host& host, std::size_t index) {
    return index < DataAreaBytes(host) ? host.images.nvm[index] : 0xFF;
}

void CopyMainBlock(const Host& host, std::size_t imageOffset, std::uint8_t* dest) {
    const auto& image = host.images.image;
    const std::size_t available = imageOffset < image.size() ? image.size() - imageOffset : 0;
    const std::size_t n = std::min(available, kBlockSize);
    if (n > 0) std::memcpy(dest, image.data() + imageOffset, n);
    std::memset(dest + n, 0xFF, kBlockSize - n);
}

void CopyDataBlock(const Host& host, std::size_t dataOffset, std::uint8_t* dest) {
    const std::size_t limit = DataAreaBytes(host);
    const std::size_t available = dataOffset < limit ? limit - dataOffset : 0;
    const std::size_t n = std::min(available, kBlockSize);
    if (n > 0) std::memcpy(dest, host.images.nvm.data() + dataOffset, n);
    std::memset(dest + n, 0xFF, kBlockSize - n);
}

}  // namespace vexlon
