// What a served unit drops as unheard: the bytes nobody reads, never those of a host that reads,
// however slowly.
#include "server/served_unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vexlon::sim {
namespace {

constexpr std::uint64_t kMs = 1000;

// The host's end of the port: what the unit wrote and the host has not read waits in queue.
class FakePort : public UnitPort {
  public:
    bool Open(std::string&) override { return open_ = true; }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    const std::string& HostName() const override { return name_; }
    const std::string& ServedName() const override { return name_; }
    std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
        const std::size_t n = std::min(size, fromHost.size());
        std::copy_n(fromHost.begin(), n, buffer);
        fromHost.erase(fromHost.begin(), fromHost.begin() + static_cast<long>(n));
        return n;
    }
    PortWrite Write(const std::uint8_t* data, std::size_t size) override {
        queue.insert(queue.end(), data, data + size);
        return {size, false};
    }
    std::size_t Unread() const override { return queue.size(); }
    void DropUnread() override { queue.clear(); }
#ifdef _WIN32
    void* ReadEvent() const override {
        return nullptr;
    }
    void* WriteEvent() const override {
        return nullptr;
    }
#else
    int PollFd() const override {
        return -1;
    }
#endif

    // The host reads the older part of what waits.
    void HostReads(std::size_t count) {
        count = std::min(count, queue.size());
        read.insert(read.end(), queue.begin(), queue.begin() + static_cast<long>(count));
        queue.erase(queue.begin(), queue.begin() + static_cast<long>(count));
    }

    std::vector<std::uint8_t> queue;
    std::vector<std::uint8_t> read;
    std::vector<std::uint8_t> fromHost;

  private:
    bool open_ = false;
    std::string name_ = "fake";
};

// A unit that keeps its line busy: a 400-byte reply every 4 ms, each byte its own position in
// the stream, so a gap shows.
class StreamingUnit : public UnitEndpoint {
  public:
    void Receive(const std::uint8_t*, std::size_t) override {}
    void Advance(std::uint64_t nowMs) override {
        for (; nextMs_ <= nowMs; nextMs_ += 4) {
            std::vector<std::uint8_t> reply(400);
            for (std::uint8_t& b : reply)
                b = static_cast<std::uint8_t>(sent_++ % 251);
            transmit(reply.data(), reply.size());
        }
    }
    std::uint64_t NextDueMs() const override { return nextMs_; }

  private:
    std::uint64_t nextMs_ = 0;
    std::uint64_t sent_ = 0;
};

struct Served {
    FakePort* port = nullptr;
    std::unique_ptr<ServedUnit> unit;
};

Served Serve() {
    Served s;
    auto port = std::make_unique<FakePort>();
    s.port = port.get();
    s.unit = std::make_unique<ServedUnit>(1, std::move(port), std::make_unique<StreamingUnit>(),
                                          HangupFaults{}, true, 0);
    std::string error;
    EXPECT_TRUE(s.unit->Open(error));
    return s;
}

// All the host has had and still has waiting.
std::vector<std::uint8_t> Received(const FakePort& port) {
    std::vector<std::uint8_t> all = port.read;
    all.insert(all.end(), port.queue.begin(), port.queue.end());
    return all;
}

// True when the bytes are the start of the stream the unit sent, with no byte missing.
bool Unbroken(const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != i % 251) return false;
    return true;
}

TEST(ServedUnit, AHostReadingMoreSlowlyThanTheUnitSendsLosesNothing) {
    Served s = Serve();
    // Three seconds of a full line, and a host that takes half of what waits every 5 ms: bytes
    // are always waiting, far longer than a silent port keeps them.
    for (std::uint64_t t = 0; t <= 3000 * kMs; t += 500) {
        s.unit->Service(t);
        if (t % (5 * kMs) == 0) s.port->HostReads((s.port->queue.size() + 1) / 2);
    }
    const std::vector<std::uint8_t> all = Received(*s.port);
    EXPECT_GT(all.size(), 250'000u);  // the line was busy all along
    EXPECT_TRUE(Unbroken(all));
}

TEST(ServedUnit, WhatNoHostReadsIsDropped) {
    Served s = Serve();
    for (std::uint64_t t = 0; t <= 3000 * kMs; t += 500)
        s.unit->Service(t);
    // Only the bytes sent since the last drop wait; the start of the stream is gone.
    EXPECT_LT(s.port->queue.size(), 100'000u);
    EXPECT_FALSE(s.port->queue.empty());
    EXPECT_FALSE(Unbroken(s.port->queue));
}

// After a silence long enough for the short patience of a port nobody reads, a host opens the
// port and sends, then is busy elsewhere for half a second before it reads: it still gets every
// byte that was waiting when it sent and every byte the unit sent after.
TEST(ServedUnit, AHostThatSendsGetsTheUsualPatienceAfterASilence) {
    Served s = Serve();
    std::uint64_t t = 0;
    for (; t <= 3000 * kMs; t += 500)
        s.unit->Service(t);
    s.port->fromHost = {0xC0};
    s.unit->OnReady(true, false, t);
    const std::size_t waiting = Received(*s.port).size();
    const std::uint64_t sentBefore = s.unit->BytesToHost();
    for (const std::uint64_t end = t + 1500 * kMs; t <= end; t += 500) {
        s.unit->Service(t);
        if (t % (500 * kMs) == 0) s.port->HostReads(s.port->queue.size());
    }
    EXPECT_GT(s.unit->BytesToHost() - sentBefore, 100'000u);
    EXPECT_EQ(Received(*s.port).size(), waiting + (s.unit->BytesToHost() - sentBefore));
}

}  // namespace
}  // namespace vexlon::sim
