/*
 * Splits a byte stream into packets framed by 0xC0, where 0xDB escapes the next byte: 0xDB 0xDC
 * gives 0xC0 and 0xDB 0xDD gives 0xDB.
 */
#include "unframe.h"

namespace vexlon::test {

std::vector<std::vector<std::uint8_t>> Unframe(const std::vector<std::uint8_t>& stream) {
    std::vector<std::vector<std::uint8_t>> packets;
    std::vector<std::uint8_t> current;
    bool inFrame = false;
    bool escape = false;
    for (std::uint8_t b : stream) {
        if (b == 0xC0) {
            // A 0xC0 closes a frame only when it holds bytes; an empty one reopens, so C0 01 C0 C0
            // 02 C0 gives two packets, and a frame never closed is dropped.
            if (inFrame && !current.empty()) {
                packets.push_back(current);
                inFrame = false;
            } else {
                inFrame = true;
            }
            current.clear();
            escape = false;
        } else if (!inFrame) {
            continue;
        } else if (escape) {
            current.push_back(b == 0xDC ? 0xC0 : b == 0xDD ? 0xDB : b);
            escape = false;
        } else if (b == 0xDB) {
            escape = true;
        } else {
            current.push_back(b);
        }
    }
    return packets;
}

}  // namespace vexlon::test
