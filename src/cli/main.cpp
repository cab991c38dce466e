// vexlon-cli: the whole job from the command line, for production lines and scripts.
#include <QCoreApplication>
#include <csignal>

#include "cli/cli_run.h"

int main(int argc, char** argv) {
    // A file-size limit makes a write fail with an error the journal reports, instead of
    // ending the program in the middle of a run.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("vexlon-cli");
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return vexlon::cli::RunCli(args);
}
