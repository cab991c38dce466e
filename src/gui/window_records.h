// The window's production records: the journal in the start folder, written by its own thread,
// and with a central database a forwarder shipping the journal to it, as the settings in the
// start folder say. The settings can be changed while the window runs: the journal and the
// forwarder are then closed and started anew.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "app/records_settings.h"
#include "core/file_access.h"
#include "core/serial_duplicate.h"
#include "records/station_records.h"

namespace vexlon {
struct Host;
}

namespace vexlon::gui {

class WindowRecords {
  public:
    explicit WindowRecords(Host& host) : host_(host), records_(host) {}
    ~WindowRecords() { Stop(); }
    WindowRecords(const WindowRecords&) = delete;
    WindowRecords& operator=(const WindowRecords&) = delete;

    // Reads the settings of the start folder and starts the records as they say.
    void StartFromSettings();
    // Keeps the settings in the start folder and starts the records anew with them; false with
    // the reason when they cannot be kept (the records then run on as before).
    bool Change(const RecordsSettings& settings, QString* error);
    // Writes what is queued, gives the forwarder a moment, and stops both.
    void Stop();

    const RecordsSettings& Settings() const { return settings_; }
    QString JournalPath() const;
    // Who may read the files the records write (the journal, exports): the settings' group.
    const FileAccess& Access() const { return access_; }
    bool Recording() const { return records_.Recording(); }
    // Whether the records go to a central database: not when its address was refused.
    bool Shipping() const { return records_.Shipping() != nullptr; }

    // After any event that may have loaded another job: when the journal holds a later serial
    // number for the job now loaded, the job continues from it. The journal is read only when
    // the job looks different from the last one checked, and never with a field that does not
    // read as a number (the command's own start tells the operator about that).
    void ContinueSerialNumbers();
    // The channel's unit answered the start's search: its socket's failures in a row since its
    // last good part or release, as the journal keeps them, hold it as the tool would.
    void RestoreHold(int channel);
    // The serial numbers the central database found programmed by another station, once each.
    std::vector<SerialDuplicate> TakeDuplicates();
    // Downloads whose start values could not be checked centrally in time, each counted once.
    std::vector<std::uint32_t> TakeUnchecked();

    // Follows the journal's writer: with records required, commands are refused while the
    // journal takes no writes and allowed again once it does; a loss of records is put in the
    // log at once. Gives the box text of a loss not yet boxed (one box per loss episode), else
    // an empty text.
    std::string Watch();
    // What the page's status says of the journal now: empty while all is kept.
    QString Trouble() const;
    // Whether every record written so far has been checked centrally, or cannot be for now
    // (the server away): what TakeDuplicates gives then covers whole runs.
    bool DuplicatesSettled() const;

  private:
    void Start();

    Host& host_;
    RecordsSettings settings_;
    FileAccess access_ = PrivateFiles();
    records::StationRecords records_;
    std::string checkedSpace_;      // the key of the serial space last looked up
    bool openRefused_ = false;      // the journal could not be opened: refused until restarted
    std::size_t toldEpisodes_ = 0;  // the loss episodes put in the log
};

}  // namespace vexlon::gui
