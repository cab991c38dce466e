// Simulated programmer units for trying the program without hardware: starts vexlon-sim with
// eight units and points the device list at its serial device table. The simulator ends with
// the window, however the window ends.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace vexlon::gui {

// vexlon-sim next to the program, in the build tree beside it, or on the PATH; empty when none.
QString FindSimulator();

class DemoUnits {
  public:
    ~DemoUnits();
    // Starts the simulator; returns the path of its device table, or an empty text with the
    // reason in error.
    QString Start(int units, QString& error, const QStringList& extraArguments = {});

  private:
    QTemporaryDir dir_;
    QProcess process_;
};

}  // namespace vexlon::gui
