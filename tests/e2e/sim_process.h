// vexlon-sim started by a test: unpaced, with its serial device table in a folder of the test's
// own; stopped (SIGTERM) when the object goes. The host is given a table of its own whose ports
// are links named in unit order: channels follow the sorted port names, and pseudo-terminal
// numbers sort apart on a busy machine (pts/10 before pts/9), so without them unit N would not
// always sit on channel N.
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
    // The table for the host: the units' ports as links in unit order.
    const std::string& TablePath() const { return tablePath_; }
    // The table the simulator itself writes and removes.
    const std::string& SimTablePath() const { return simTablePath_; }
    // The entries of the host's table, in unit order.
    std::vector<SerialDevice> Units() const;
    // Stops the simulator; returns its exit code (-1 when it did not end by itself).
    int Stop();
    std::string Output();

  private:
    bool LinkPortsInUnitOrder();

    QTemporaryDir dir_;
    std::string simTablePath_;
    std::string tablePath_;
    QProcess process_;
    bool ready_ = false;
    std::string output_;
};

}  // namespace vexlon::test
