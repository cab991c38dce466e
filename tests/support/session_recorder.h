// Records a whole session of the core, step by step, as a golden transcript: per port every
// request the host wrote, the information log, every box with its answer, the gauges, every
// record handed to the record sink and every change of the hold table. It is the host's
// record sink, so records and releases reach it as they are made. A second transcript holds the
// channel events between the log lines, each with its channel's gauge as the event found it, so
// the order the events follow the lines and gauges in is pinned too.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "channel/channel_hold.h"
#include "core/record.h"
#include "golden_file.h"
#include "host_fixture.h"

namespace vexlon::test {

class SessionRecorder : public RecordSink {
  public:
    // Text equal to mask (a scratch folder's path) is written as maskedAs.
    SessionRecorder(HostFixture& fixture, std::string mask, std::string maskedAs);
    ~SessionRecorder() override;
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // Closes a step: writes its heading and what happened since the previous step.
    void Step(const std::string& name);
    // A line of the test's own under the next step (what a file it made holds, say).
    void Note(const std::string& line) { notes_.push_back(line); }
    const Transcript& transcript() const { return transcript_; }
    const Transcript& events() const { return events_; }

    void Put(const Record& record) override;
    void SerialAdvanced(const std::string& space, std::uint32_t next) override;
    bool KeepNextSerial(const std::string& space, std::uint32_t next, std::string* why) override;
    void Released(const std::string& station, int channel, const std::string& socket,
                  std::int64_t atMs) override;

  private:
    std::string Masked(std::string text) const;
    void Hear(const ChannelEvent& event);
    void Requests();
    void Boxes();
    void Gauges();
    void Holds();
    void Section(const std::string& heading, std::vector<std::string>& lines);

    HostFixture& f_;
    std::string mask_;
    std::string maskedAs_;
    Transcript transcript_;
    Transcript events_;
    std::vector<std::string> eventLines_;
    std::array<std::size_t, kMaxChannels> written_{};  // bytes of each port already recorded
    std::array<std::size_t, kMaxChannels> sent_{};     // requests of each port so far
    std::size_t boxes_ = 0;
    std::vector<std::string> notes_;
    std::vector<std::string> log_;
    std::vector<std::string> records_;
    std::vector<std::string> holds_;
    HoldTable hold_;
};

}  // namespace vexlon::test
