// A hex grid model: 18 columns (address, 16 bytes, text) over a window of a byte buffer. Rows
// are formatted on demand, so a grid over the whole 4-MB image costs nothing until shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/form_controls.h"

namespace vexlon {

struct HexGrid : Control {
    static constexpr int kColumns = 18;

    const std::uint8_t* data = nullptr;
    std::size_t dataSize = 0;
    std::size_t firstIndex = 0;
    std::uint32_t firstAddress = 0;
    std::size_t rowCount = 0;  // rows below the fixed header row
    unsigned version = 0;      // bumped on every change so views know to refresh

    // Cuts the grid down to its header row.
    void Clear() {
        rowCount = 0;
        ++version;
    }
    // Shows rows of 16 bytes from data[firstIndex] on, the first at firstAddress. Rows that
    // would read beyond the buffer are not shown.
    void Show(const std::uint8_t* buffer, std::size_t size, std::size_t index,
              std::uint32_t address, std::size_t rows);

    static std::string HeaderText(int column);  // "" / "  0".."  f" / ""
    std::string AddressText(std::size_t row) const;
    std::string ByteText(std::size_t row, int byteColumn) const;  // byteColumn 0..15
    std::string AsciiText(std::size_t row) const;
    std::string CellText(std::size_t row, int column) const;  // column 0..17
    std::uint8_t ByteAt(std::size_t row, int byteColumn) const {
        return data[firstIndex + 16 * row + static_cast<std::size_t>(byteColumn)];
    }
};

}  // namespace vexlon
