// A second, deliberately simple reading of the byte stream a channel receives, for the fuzz
// target's invariants: it counts the replies that a programmer unit could have meant as a
// success (well-formed frame, right check value, success status or data). The host may take
// fewer of them (frames it had to drop), never more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexlon::fuzz {

class ReplyOracle {
  public:
    void Feed(const std::uint8_t* data, std::size_t count);
    std::size_t successes() const { return successes_; }

  private:
    void Judge();

    // Every 0xC0 closes the segment before it and opens the next one.
    bool open_ = false;
    std::vector<std::uint8_t> segment_;
    std::vector<std::uint8_t> packet_;
    std::size_t successes_ = 0;
};

}  // namespace vexlon::fuzz
