// One command-line run from start to exit code.
#pragma once

#include <string>
#include <vector>

namespace vexlon::cli {

int RunCli(const std::vector<std::string>& args);

}  // namespace vexlon::cli
