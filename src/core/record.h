// The production record of one unit result, and the sink the core hands records to. The core
// only builds values; where they are kept (a journal file, a central database, a test's vector)
// is the sink's business, and a sink never makes the caller wait for storage.
#pragma once

#include <cstdint>
#include <string>

namespace vexlon {

enum class RecordResult { Good, Failed, TimedOut, HungUp, Interrupted };

// "ok", "ng", "timeout", "hangup", "interrupted": the result as stored and queried.
const char* RecordResultName(RecordResult result);

// What was programmed: part, image and settings. Parts of one job share all of it.
struct RecordJob {
    std::string partName;
    std::string projectFile;  // file name of the loaded project, empty when none
    std::string imageSha256;  // the part's main-flash range of the image buffer
    std::string dataSha256;   // the data area, when it is programmed; empty otherwise
    std::string settingsDigest;
    std::uint16_t crcChecksum = 0;
    std::uint16_t accChecksum = 0;
};

// One command on the channels it started on.
struct RecordRun {
    std::uint64_t number = 0;  // counts the runs of this program from 1
    std::int64_t startedMs = 0;
    std::string command;
};

struct Record {
    std::string station;
    std::int64_t startedMs = 0;  // UTC, milliseconds since 1970
    std::int64_t endedMs = 0;
    std::string command;
    int channel = 0;
    std::string port;
    std::string device;
    // What the hold and the per-socket figures go by: the unit's adapter, as the system knows it
    // beyond the channel number and the port name (see SocketName).
    std::string socket;
    std::string unitModel;    // the whole identification text the unit reported
    std::string hostVersion;  // of the program that made the record
    RecordJob job;
    RecordRun run;
    // The serial-number block of the configuration this program last downloaded to the channel's
    // unit, and when. The unit numbers its parts from it by itself; the host never learns the
    // number a part got. downloadedMs is 0 when this program has not downloaded to the unit, and
    // the block is then not known.
    bool serialOn = false;
    std::uint32_t serialStart = 0;
    std::uint16_t serialIncrement = 0;
    bool serialBigEndian = false;
    std::string serialSpace;  // key of the block's serial space; empty when not known
    std::int64_t downloadedMs = 0;
    // The host's own counter when the operation began: the start value its next download would
    // carry. Not a part's number.
    bool hostCounterOn = false;
    std::uint32_t hostCounter = 0;
    RecordResult result = RecordResult::Good;
    int status = -1;  // the unit's status code, -1 when the operation ended without one
    std::string message;
    bool offline = false;  // told by the unit's own run report
    bool held = false;     // this failure put its channel on hold
};

// Where a range of serial numbers lives: parts that share it must never share a number, so
// continuity and the check across stations go by it, not by the job. A new image revision or
// another station's settle times keep the space; another part, another place in the part or
// another byte order make a new one. The name is the user's (by default the project file's).
struct SerialSpace {
    std::string name;
    std::string part;
    std::uint32_t address = 0;
    std::uint8_t length = 0;
    bool bigEndian = false;
};

// "NAME|PART|ADDRESS|LENGTH|le" (or "be"): stored, compared and told as it stands.
std::string SerialSpaceKey(const SerialSpace& space);

// What a download put into a unit: the job and the serial-number block of its configuration.
struct UnitDownload {
    RecordJob job;
    std::string serialSpace;  // key; empty when not known
    bool serialOn = false;
    std::uint32_t serialStart = 0;
    std::uint16_t serialIncrement = 0;
    bool serialBigEndian = false;
    std::int64_t atMs = 0;  // when the download ended good; 0: none known
};

class RecordSink {
  public:
    virtual ~RecordSink() = default;
    virtual void Put(const Record& record) = 0;
    // The serial number the next part of the space gets, after the host advanced it.
    virtual void SerialAdvanced(const std::string& space, std::uint32_t next) = 0;
    // Keeps the space's next serial number durably before a configuration block carrying it
    // goes to the units, and returns only then; false with the reason when it cannot. A sink
    // that keeps nothing durable has nothing to wait for.
    virtual bool KeepNextSerial(const std::string& space, std::uint32_t next, std::string* why) {
        (void)space;
        (void)next;
        (void)why;
        return true;
    }
    // What the station last downloaded to the unit on the port, as far as the sink keeps it
    // (a unit keeps its configuration when this program ends); atMs 0 when none is known.
    virtual UnitDownload LastDownload(const std::string& port) {
        (void)port;
        return {};
    }
    // The failures before count no more on the socket, last seen on the channel: the operator
    // released it, or a device search cleared the counts.
    virtual void Released(const std::string& station, int channel, const std::string& socket,
                          std::int64_t atMs) {
        (void)station;
        (void)channel;
        (void)socket;
        (void)atMs;
    }
};

}  // namespace vexlon
