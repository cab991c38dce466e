/*
 * Drives the window's production records around a StationRecords instance. It reads or rewrites
 * the settings file in the start folder, resolves group file access, starts the journal, and
 * mirrors their state into the host's RecordKeeper. Start resets the per-start memory (the checked
 * serial space, the open refusal and the told loss episodes) before opening, so a Change starts
 * afresh. Watch turns journal write failures into a refusal and back when records are required,
 * and reports each new loss episode once. Trouble gives the current status text, and several calls
 * pass straight through to StationRecords.
 */
#include "gui/window_records.h"

#include <QDir>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "channel/channel_hold.h"
#include "core/format.h"
#include "host/host.h"
#include "job/settings_snapshot.h"
#include "recording/record_events.h"
#include "recording/serial_continuity.h"
#include "records/journal_serials.h"
#include "records/journal_store.h"

namespace vexlon::gui {

namespace {

// How long Stop gives the forwarder before both are shut down.
constexpr std::chrono::milliseconds kForwardGrace(2000);
}  // namespace

QString WindowRecords::JournalPath() const {
    return QDir(QString::fromStdString(host_.startDirectory)).filePath(records::kJournalFileName);
}

void WindowRecords::StartFromSettings() {
    std::string error;
    // Start runs whatever the outcome of the read, with settings_ as the read left it.
    if (!ReadRecordsSettings(RecordsConfigPath(host_.startDirectory), settings_, &error)) {
        // Told in a box too: the defaults ship nothing and require nothing, which the
        // operator may not want to program under unawares.
        const std::string text = "Records settings not read, defaults kept: " + error;
        host_.log.AddInfoLine(text);
        host_.dialogs().MessageBox(text, BoxIcon::Warning, BoxButtons::Ok);
    }
    Start();
}

bool WindowRecords::Change(const RecordsSettings& settings, QString* error) {
    std::string why;
    // The settings are written first; if the write fails nothing is stopped, so the running
    // records keep their old settings.
    if (!WriteRecordsSettings(RecordsConfigPath(host_.startDirectory), settings, &why)) {
        *error = QString::fromStdString(why);
        return false;
    }
    // The old records are stopped before settings_ is replaced, so they close under the settings
    // they were opened with.
    Stop();
    settings_ = settings;
    Start();
    return true;
}

void WindowRecords::Start() {
    // Clearing the key makes the next ContinueSerialNumbers consult the journal again, even for
    // the same job.
    checkedSpace_.clear();
    openRefused_ = false;
    toldEpisodes_ = 0;
    RecordKeeper& k = host_.records;
    k.refusal.clear();
    k.required = settings_.required;
    k.serialSpaceName = settings_.serialSpace;
    // An empty station setting is replaced here by the computer's default name.
    k.station = settings_.station.empty() ? records::DefaultStationName() : settings_.station;
    QString error;
    std::string bad;
    // A group that cannot be resolved keeps the journal from opening at all, and its error then
    // takes the same path as a failed open.
    const bool shared = FileAccessForGroup(settings_.group, access_, &bad);
    if (!shared) error = "the records group: " + QString::fromStdString(bad);
    if (shared && records_.Start(JournalPath(), settings_.url, &error, access_)) {
        if (const QString& notice = records_.LinkNotice(); !notice.isEmpty())
            host_.log.AddInfoLine("Production records: " + notice.toStdString());
        // Watch runs once at start so that a journal already failing sets the refusal at once; its
        // box text is discarded here.
        Watch();
        return;
    }
    host_.log.AddInfoLine("Production records: " + error.toStdString());
    // openRefused_ marks a refusal that came from opening, which Watch never clears when the
    // journal later looks healthy; only a new Start clears it.
    openRefused_ = settings_.required;
    // With records required, the refusal text itself stops programming and no box is shown;
    // otherwise the operator gets a box.
    if (settings_.required)
        k.refusal = "Production records are required, but " + error.toStdString() +
                    ": nothing is programmed until they can be kept.";
    else {
        host_.log.AddInfoLine("Production records: the window's runs are not recorded.");
        // Told in a box too, as the tool warns: a run unrecorded is a loss the operator must
        // not find out about only from the log.
        host_.dialogs().MessageBox("Production records cannot be kept: " + error.toStdString() +
                                       ". The window's runs are not recorded.",
                                   BoxIcon::Warning, BoxButtons::Ok);
    }
}

void WindowRecords::ContinueSerialNumbers() {
    if (!settings_.continueSerials || !SerialContinuityApplies(host_)) {
        checkedSpace_.clear();
        return;
    }
    // Unreadable serial fields return without touching checkedSpace_, so the same space is tried
    // again once they read as numbers.
    if (!SerialFieldsReadable(host_)) return;
    // Cheap to build on every event; a new image revision keeps the space and its numbers.
    std::string key = SerialSpaceKey(CurrentSerialSpace(host_));
    if (key == checkedSpace_) return;
    // The key is stored before the journal is read, so a read that fails is not repeated for the
    // same space.
    checkedSpace_ = std::move(key);
    records::ContinueSerialsFromJournal(host_, JournalPath(), access_, false);
}

std::vector<std::uint32_t> WindowRecords::TakeUnchecked() {
    return records_.TakeUnchecked();
}

void WindowRecords::RestoreHold(int channel) {
    // Nothing is restored without a recording journal, or for a channel outside 1 to ChannelCount,
    // or for an unconnected one.
    if (!records_.Recording() || channel < 1 || channel > host_.ch.ChannelCount) return;
    if (!host_.ch[channel].Connected) return;
    records::JournalStore store;
    QString error;
    // A second connection to the journal; the writer thread has its own.
    std::optional<int> failures;
    // If Open fails, failures stays empty and the open error is logged below; in either failure
    // the channel's hold is left as it was.
    if (store.Open(JournalPath(), &error, access_))
        failures = store.FailuresInRow(host_.records.station, host_.ch[channel].socket,
                                       host_.hold.setting.after, &error);
    if (!failures) {
        host_.log.AddInfoLine("Production records: the hold of channel " + std::to_string(channel) +
                              " not restored: " + error.toStdString());
        return;
    }
    // The count comes from the journal for this station, socket and hold setting, and it seeds the
    // channel's failures in a row.
    SeedFailuresInRow(host_, channel, *failures);
}

bool WindowRecords::DuplicatesSettled() const {
    return records_.DuplicatesSettled();
}

std::vector<SerialDuplicate> WindowRecords::TakeDuplicates() {
    return records_.TakeDuplicates();
}

std::string WindowRecords::Watch() {
    const records::JournalSink* journal = records_.Journal();
    if (!journal || !records_.Recording()) return {};
    RecordKeeper& k = host_.records;
    const bool failing = journal->Failing();
    // Write-failure refusals are handled only with records required and the journal opened; a
    // refusal from opening waits for a restart.
    if (settings_.required && !openRefused_) {
        // Each change is logged once: the refusal is set only while it is empty and cleared only
        // while it is set.
        if (failing && k.refusal.empty()) {
            const std::string why = journal->WriteError().toStdString();
            k.refusal = "Production records are required, but the journal takes no writes now (" +
                        why + "): nothing is programmed until it does.";
            host_.log.AddInfoLine("Production records: " + why +
                                  "; commands wait until the journal takes writes again.");
        } else if (!failing && !k.refusal.empty()) {
            k.refusal.clear();
            host_.log.AddInfoLine("Production records: the journal takes writes again.");
        }
    }
    const std::size_t episodes = journal->LossEpisodes();
    // LossEpisodes counts separate losses. For example, with 2 told and 3 now, one box text is
    // returned and toldEpisodes_ becomes 3; an unchanged count returns empty.
    if (episodes == toldEpisodes_) return {};
    toldEpisodes_ = episodes;
    // NotKept is the total of records lost so far, not the number lost in this episode.
    const std::string text = Format("%zu production record(s) could not be kept: %s",
                                    journal->NotKept(), journal->LastError().toUtf8().constData());
    host_.log.AddInfoLine("Production records: " + text);
    return text + ".";
}

QString WindowRecords::Trouble() const {
    const records::JournalSink* journal = records_.Journal();
    if (!journal || !records_.Recording()) return {};
    QString text;
    // Both parts can appear at once, joined by a semicolon, for example "3 record(s) not kept:
    // ...; waiting for the journal: ...".
    if (const std::size_t lost = journal->NotKept(); lost > 0)
        text = QString("%1 record(s) not kept: %2").arg(lost).arg(journal->LastError());
    if (journal->Failing()) {
        if (!text.isEmpty()) text += "; ";
        text += "waiting for the journal: " + journal->WriteError();
    }
    return text;
}

void WindowRecords::Stop() {
    records_.Stop(kForwardGrace);
}

}  // namespace vexlon::gui
