// Where the data of a 4-KB block transfer comes from and what a block read back is compared
// with. The main area is the image buffer; the data area is the NVM buffer, the one copy of the
// data-area contents that is loaded, shown, sent, compared and read back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexlon {

struct Host;

// Number of data-area bytes the NVM buffer supplies: the part's eepSize, at most the buffer.
std::size_t DataAreaBytes(const Host& host);

// The data-area byte at offset index as the host sends it: the NVM byte within the part's
// data area, 0xFF beyond it.
std::uint8_t DataAreaByte(const Host& host, std::size_t index);

// Copies the 4096 image-buffer bytes from imageOffset on to dest; bytes that would lie beyond
// the image buffer are sent as 0xFF.
void CopyMainBlock(const Host& host, std::size_t imageOffset, std::uint8_t* dest);

// Copies the 4096 data-area bytes from dataOffset on to dest (DataAreaByte of each).
void CopyDataBlock(const Host& host, std::size_t dataOffset, std::uint8_t* dest);

}  // namespace vexlon
