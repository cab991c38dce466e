// The fixture of the vexlon-cli tests: a scratch folder of the test's own, vexlon-sim started on
// demand, and an object file of known bytes.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "cli_process.h"
#include "sim_process.h"
#include "target/object_file.h"

namespace vexlon::test {

inline constexpr const char* kPart = "LKS32MC088R8Tx";  // 64 KB of main flash at address 0

inline QString Device(int unit) {
    return "\\Device\\VCP" + QString::number(unit - 1);
}

inline std::uint8_t ImageByte(std::uint32_t address) {
    return static_cast<std::uint8_t>(address * 7 + (address >> 8));
}

inline bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A simulator of one unit whose fifth blank check answers late: the fifth run of PartsDay
// is interrupted in it.
inline const QStringList kPartsDayUnit = {"--units", "1", "--fault", "1:slow:8000@blank-check#5"};

// One channel's day on the kPartsDayUnit simulator, all through vexlon-cli in folder with the
// image file and extra options (a records address): a download, three good automatic runs, a
// blank check (failing: the chip is programmed), a read of the chip id and an automatic run
// the operator interrupts with SIGINT. Only the three good runs are parts. The exit codes of
// the runs, in order; -1 for one that never finished.
inline std::vector<int> PartsDay(const SimProcess& sim, const QString& folder, const QString& image,
                                 const QStringList& extra = {}) {
    const QStringList common =
        QStringList{"--chip",         kPart,
                    "--file",         image,
                    "--serial-table", QString::fromStdString(sim.TablePath())} +
        extra;
    std::vector<int> exits;
    for (const char* command : {"download", "auto", "auto", "auto", "blank-check", "read-id"}) {
        const CliRun r = RunCli(QStringList{command} + common, folder, 60000);
        exits.push_back(r.finished ? r.exitCode : -1);
    }
    const CliRun stopped =
        RunCliSignalledAt(QStringList{"auto"} + common, folder, "芯片查空", SIGINT, 60000);
    exits.push_back(stopped.finished ? stopped.exitCode : -1);
    return exits;
}

// Every unit of a simulator that has stopped carried no byte from the host.
inline bool NoUnitWasAsked(SimProcess& sim, int units) {
    const std::string out = sim.Output();
    for (int n = 1; n <= units; ++n)
        if (!Has(out, "unit " + std::to_string(n) + " carried 0 bytes from the host")) return false;
    return true;
}

class Cli : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    void StartSim(const QStringList& options) {
        sim = std::make_unique<SimProcess>(options);
        ASSERT_TRUE(sim->Ready());
    }
    QString File(const QString& name) const { return dir.filePath(name); }
    // Writes an Intel HEX file of ImageByte(a) for a = 0x20 .. 0xFFDF.
    QString WriteImage(const QString& name) const {
        std::vector<std::uint8_t> image(0x10000);
        for (std::uint32_t a = 0; a < image.size(); ++a)
            image[a] = ImageByte(a);
        const QString path = File(name);
        return SavInOffstBinaryToHexFileRT(path.toStdString(), image.data(), 0, 0x20, 0xFFDF)
                   ? path
                   : QString();
    }
    // Writes a file of the given bytes into the scratch folder.
    bool WriteFile(const QString& name, const QByteArray& bytes) const {
        QFile f(File(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    CliRun Run(QStringList args, int deadlineMs = 20000) {
        if (sim) args << "--serial-table" << QString::fromStdString(sim->TablePath());
        return RunCli(args, dir.path(), deadlineMs);
    }

    QTemporaryDir dir;
    std::unique_ptr<SimProcess> sim;
};

}  // namespace vexlon::test
