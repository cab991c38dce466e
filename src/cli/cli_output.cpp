#include "cli/cli_output.h"

#include <csignal>
#include <cstdio>

namespace vexlon::cli {

void KeepRunningWithoutReader() {
    std::signal(SIGPIPE, SIG_IGN);
}

void RunOutput::Line(const std::string& text) {
    // Once a write has failed the stream's error stays set, and every later line is lost too.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                         std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0 &&
                         !std::ferror(stdout);
    failed_ = failed_ || !written;
}

}  // namespace vexlon::cli
