// vexlon-sim started by a test: unpaced, with its serial device table in a folder of the test's
// own; stopped (SIGTERM) when the object goes.
#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "core/serial.h"

namespace vexlon::test {

class SimProcess {
  public:
    // Starts the simulator with the given options besides --no-pace and --table; returns once
    // the table exists (Ready() tells whether it came before the deadline).
    explicit SimProcess(const QStringList& options);
    ~SimProcess() { Stop(); }

    bool Ready() const { return ready_; }
    const std::string& TablePath() const { return tablePath_; }
    // The units' entries of the table, in unit order.
    std::vector<SerialDevice> Units() const;
    // Stops the simulator; returns its exit code (-1 when it did not end by itself).
    int Stop();
    std::string Output();

  private:
    QTemporaryDir dir_;
    std::string tablePath_;
    QProcess process_;
    bool ready_ = false;
    std::string output_;
};

}  // namespace vexlon::test
