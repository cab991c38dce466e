// Image-buffer indices of a target address range, checked against the buffer: the part record
// can come from a project file, so its addresses are not trusted to fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "target/image_store.h"

namespace vexlon {

struct IndexRange {
    std::size_t first;
    std::size_t last;
};

inline std::optional<IndexRange> ImageIndices(std::uint32_t flashStart, std::uint32_t low,
                                              std::uint32_t high) {
    if (low < flashStart || high < low || high - flashStart >= kImageBufferSize)
        return std::nullopt;
    return IndexRange{low - flashStart, high - flashStart};
}

}  // namespace vexlon
