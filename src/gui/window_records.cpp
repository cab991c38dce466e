#include "gui/window_records.h"

#include <QDir>
#include <QSysInfo>
#include <chrono>

#include "app/host.h"
#include "records/journal_store.h"
#include "records/records_url.h"

namespace vexlon::gui {

namespace {

constexpr std::chrono::milliseconds kForwardGrace(2000);

}  // namespace

QString WindowRecords::JournalPath() const {
    return QDir(QString::fromStdString(host_.startDirectory)).filePath(records::kJournalFileName);
}

void WindowRecords::StartFromSettings() {
    std::string error;
    if (!ReadRecordsSettings(RecordsConfigPath(host_.startDirectory), settings_, &error))
        host_.log.AddInfoLine("Records settings not read, defaults kept: " + error);
    Start();
}

bool WindowRecords::Change(const RecordsSettings& settings, QString* error) {
    std::string why;
    if (!WriteRecordsSettings(RecordsConfigPath(host_.startDirectory), settings, &why)) {
        *error = QString::fromStdString(why);
        return false;
    }
    Stop();
    settings_ = settings;
    Start();
    return true;
}

void WindowRecords::Start() {
    RecordKeeper& k = host_.records;
    k.refusal.clear();
    if (k.station.empty()) k.station = QSysInfo::machineHostName().toStdString();
    if (k.station.empty()) k.station = "station";
    auto sink = std::make_unique<records::JournalSink>();
    QString error;
    if (!sink->Start(JournalPath(), &error)) {
        host_.log.AddInfoLine("Production records: " + error.toStdString());
        if (settings_.required)
            k.refusal = "Production records are required, but " + error.toStdString() +
                        ": nothing is programmed until they can be kept.";
        else
            host_.log.AddInfoLine("Production records: the window's runs are not recorded.");
        return;
    }
    sink_ = std::move(sink);
    k.sink = sink_.get();
    records::RecordsUrl url;
    if (!settings_.url.empty() &&
        records::ParseRecordsUrl(QString::fromStdString(settings_.url), url, &error)) {
        forwarder_ = std::make_unique<records::Forwarder>(JournalPath(), url);
        forwarder_->Start();
    }
}

void WindowRecords::Stop() {
    host_.records.sink = nullptr;
    if (sink_) sink_->Close();
    if (forwarder_) forwarder_->Stop(kForwardGrace);
    forwarder_.reset();
    sink_.reset();
}

}  // namespace vexlon::gui
