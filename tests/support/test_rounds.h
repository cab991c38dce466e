// Tests that repeat a whole run many times take fewer rounds in an instrumented build, where
// every process runs several times slower; the normal build keeps the whole count.
#pragma once

namespace vexlon::test {

constexpr int Rounds(int normal, int instrumented) {
#ifdef VEXLON_SANITIZED
    (void)normal;
    return instrumented;
#else
    (void)instrumented;
    return normal;
#endif
}

}  // namespace vexlon::test
