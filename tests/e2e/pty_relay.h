// Two pseudo-terminals whose masters a thread joins, standing for a virtual COM-port pair: what
// is written to one slave is read from the other, both ways. The relay keeps a descriptor of
// each slave open, so that neither master sees a hang-up while no program has its slave open.
#pragma once

#include <array>
#include <atomic>
#include <string>
#include <thread>

namespace vexlon::test {

class PtyRelay {
  public:
    PtyRelay();
    PtyRelay(const PtyRelay&) = delete;
    PtyRelay& operator=(const PtyRelay&) = delete;
    ~PtyRelay();

    // Whether both terminals and the thread are up.
    bool Running() const { return thread_.joinable(); }
    // The slaves' device paths, e.g. /dev/pts/7.
    const std::string& End(int i) const { return paths_[i]; }

  private:
    void Relay();

    std::array<int, 2> masters_{-1, -1};
    std::array<int, 2> slaves_{-1, -1};
    std::array<std::string, 2> paths_;
    std::array<int, 2> stop_{-1, -1};  // a pipe: a byte on it ends the thread
    std::thread thread_;
};

}  // namespace vexlon::test
