// No memory is allocated per request once a block transfer is under way: every allocation made
// while the host handles a block reply and sends the next block request is counted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "channel/dispatch.h"
#include "channel_bench.h"

namespace {

bool g_counting = false;
long g_allocations = 0;

void* Allocate(std::size_t size) {
    if (g_counting) ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

// Replaced for the whole test program; counting is off except inside the measured steps.
void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace vexlon {
namespace {

class Allocations : public test::ChannelBench {};

TEST_F(Allocations, NoneWhileBlocksAreProgrammedAndVerified) {
    test::SetLksPart(h);
    test::FillImages(h);
    h.settings.eepWriteAllowed = 1;
    rig.Connect();
    f.Port(1).written.clear();
    f.Port(1).written.reserve(4 * 1024 * 1024);

    RunChannelLoop(h, StartAutoProgram);
    int measuredSteps = 0;
    long allocations = 0;
    for (;;) {
        const ChannelState& c = h.ch[1];
        // A step inside a block transfer: the reply to a block that is not the last one.
        const bool inTransfer = (c.OpCode == opProgram || c.OpCode == opVerify) &&
                                c.Phase == kPhaseMain && c.BlockPos + 4 < c.BlockTotal;
        g_allocations = 0;
        g_counting = inTransfer;
        const bool delivered = rig.PumpOnce();
        g_counting = false;
        if (!delivered) break;
        if (inTransfer) {
            ++measuredSteps;
            allocations += g_allocations;
        }
    }
    EXPECT_EQ(measuredSteps, 2 * 15);  // 15 of 16 blocks each for programming and verification
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(h.ch.OnlineCounter, 1u);
}

}  // namespace
}  // namespace vexlon
