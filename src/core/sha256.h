// SHA-256 of a byte range, as lower-case hex: the fingerprint of an image in the production
// records, comparable with sha256sum of the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexlon {

std::string Sha256Hex(const std::uint8_t* data, std::size_t length);

}  // namespace vexlon
