// Which exit code a run ends with when several of its conditions apply: one code only reaches
// the line script, so the one that asks the most of the line wins, and the JSON carries the
// other conditions beside it.
#pragma once

namespace vexlon::cli {

// The code that wins of two: an interruption (128 + the signal), then 2, 4, 3, 5, 1, 6, 7 and 0.
int Stronger(int a, int b);

// Puts candidate into code when it wins over what code holds.
inline void Raise(int& code, int candidate) {
    code = Stronger(code, candidate);
}

}  // namespace vexlon::cli
