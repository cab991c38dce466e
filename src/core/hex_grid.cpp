/*
 * Formats the cells of a grid on request from a buffer the caller owns; Show only records where
 * the rows start and bumps version.
 */
#include "core/hex_grid.h"

#include "core/format.h"

namespace vexlon {

void HexGrid::Show(const std::uint8_t* buffer, std::size_t size, std::size_t index,
                   std::uint32_t address, std::size_t rows) {
    data = buffer;
    dataSize = size;
    firstIndex = index;
    firstAddress = address;
    // Only whole rows are shown. With size 100 and index 10 there are 90/16 = 5 rows, and the last
    // 10 bytes are left out. An index at or past the end gives none.
    const std::size_t available = index < size ? (size - index) / 16 : 0;
    rowCount = rows < available ? rows : available;
    ++version;
}

std::string HexGrid::HeaderText(int column) {
    // Columns 1 to 16 give "  0" to "  f"; any other column is empty.
    if (column >= 1 && column <= 16) return Format("  %x", column - 1);
    return {};
}

std::string HexGrid::AddressText(std::size_t row) const {
    // Row r starts at firstAddress + 16r, so address 0x1000 and row 2 give "0x00001020".
    return Format("0x%08x", static_cast<unsigned>(firstAddress + 16 * row));
}

std::string HexGrid::ByteText(std::size_t row, int byteColumn) const {
    return Format("%02x", ByteAt(row, byteColumn));
}

std::string HexGrid::AsciiText(std::size_t row) const {
    std::string text(16, '.');
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t b = ByteAt(row, i);
        // Bytes in this range are shown as characters; the rest stay '.'.
        if (b >= 0x20 && b <= 0x7F) text[static_cast<std::size_t>(i)] = static_cast<char>(b);
    }
    return text;
}

std::string HexGrid::CellText(std::size_t row, int column) const {
    if (column == 0) return AddressText(row);
    if (column == 17) return AsciiText(row);
    return ByteText(row, column - 1);
}

}  // namespace vexlon
