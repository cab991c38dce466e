// A Wine prefix of a test's own, in a folder the test owns, so the user's Wine is left alone:
// made without a display and without the Mono and Gecko downloads, its serial ports mapped
// through its registry, its programs started with it, and its Wine server ended when it goes.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>

namespace vexlon::test {

class WinePrefix {
  public:
    // Wine's loader: $VEXLON_WINE, or where Debian's wine64 package puts it.
    static QString Loader();

    explicit WinePrefix(const QString& folder);
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;
    ~WinePrefix();

    // Makes the prefix; says why not.
    bool Create(std::string& error);
    // Maps the COM port (e.g. COM11) to a Unix device in the registry's port map, and lets the
    // Wine server end, so that the next program's start reads the map afresh.
    bool MapPort(const QString& port, const std::string& device, std::string& error);
    // Starts a Windows program in the prefix.
    void Start(QProcess& process, const QString& program, const QStringList& args) const;
    // A Unix path as the prefix's programs name it (the whole file system is drive Z:).
    static QString WindowsPath(const QString& unixPath);

  private:
    // Runs a Windows program to its end; false (with its output) when it failed.
    bool Run(const QStringList& args, int deadlineMs, std::string& error) const;
    bool EndServer(const QString& how, int deadlineMs) const;

    QString folder_;
    QProcessEnvironment environment_;
};

}  // namespace vexlon::test
