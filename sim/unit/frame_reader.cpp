/*
 * Push runs a small state machine on the escaped and broken flags, filling packet_ until a
 * delimiter; ready_ keeps a finished packet readable until the next byte arrives.
 */
#include "frame_reader.h"

#include "protocol/frame_codec.h"

namespace vexlon::sim {

bool FrameReader::Push(std::uint8_t byte) {
    // The packet handed out on the previous call is discarded before this byte is looked at.
    if (ready_) {
        ready_ = false;
        length_ = 0;
    }
    if (byte == kFrameEnd) {
        // Every delimiter closes what came before it and opens the next frame; empty and
        // broken frames are noise.
        ready_ = length_ > 0 && !broken_;
        if (!ready_) length_ = 0;
        escaped_ = false;
        broken_ = false;
        return ready_;
    }
    if (broken_) return false;
    std::uint8_t value = byte;
    if (escaped_) {
        escaped_ = false;
        if (byte == kEscapedEnd) {
            value = kFrameEnd;
        } else if (byte == kEscapedEsc) {
            value = kFrameEsc;
        } else {
            broken_ = true;
            return false;
        }
    } else if (byte == kFrameEsc) {
        escaped_ = true;
        return false;
    }
    // Overflow breaks the frame; later bytes are skipped until the delimiter drops it.
    if (length_ == packet_.size()) {
        broken_ = true;
        return false;
    }
    packet_[length_++] = value;
    return false;
}

void FrameReader::Reset() {
    ready_ = false;
    length_ = 0;
    escaped_ = false;
    broken_ = false;
}

}  // namespace vexlon::sim
