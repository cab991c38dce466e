// Writes the seeds that are not plain text: for the receive path, real conversations of the host
// with the programmer-unit model, one per operation, some with the unit's faults, recorded as
// the target's input; project files and firmware files as their writers make them. Run it to
// renew them after an input format changes:
//   fuzz_seeds tests/fuzz/corpus
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "channel/transport.h"
#include "firmware_file.h"
#include "frames.h"
#include "fuzz_host.h"
#include "host/host.h"
#include "project/project_format.h"
#include "protocol/frame_codec.h"
#include "receive_script.h"
#include "unit/unit_model.h"

namespace vexlon::fuzz {
namespace {

using sim::Fault;
using sim::FaultPlan;
using sim::Operation;
using Bytes = std::vector<std::uint8_t>;

// Describes one recorded conversation: the file name, the operation, the header flags that pick
// channel, part and settings, and the fault plans handed to the unit model.
struct Seed {
    const char* name;
    Start start;
    std::uint8_t flags;
    std::vector<FaultPlan> faults;
    std::size_t piece = kMaxPiece;  // largest receive event
    bool offlineRun = false;        // after the operation, the unit runs its job by itself
    bool chipHoldsImage = false;    // else the chip is blank, and a verification differs
    // Passed to both the script header and PrepareHost, so the recorded input and the host agree
    // on it.
    std::uint16_t readLength = 16;
};

// Couples one host fixture with one unit model. Host port writes go straight to the unit. The
// unit's replies are queued in pending_, and Converse records them in the script and hands them to
// the host. Record returns the script's bytes.
class Recorder {
  public:
    // The lambdas below hold this, so a Recorder has to stay where it was built. ch_ comes from
    // the flags before PrepareHost opens that channel's port.
    Recorder(const Seed& seed, const std::string& startDirectory)
        : seed_(seed),
          script_(seed.start, seed.flags, seed.readLength),
          ch_(ChannelOf(seed.flags)) {
        PrepareHost(f_, seed.start, seed.flags, seed.readLength, startDirectory);
        for (const FaultPlan& plan : seed.faults)
            unit_.AddFault(plan);
        // Replies are only queued here. They reach the host later, in Converse, after being
        // recorded.
        unit_.transmit = [this](const std::uint8_t* d, std::size_t n) {
            pending_.insert(pending_.end(), d, d + n);
        };
        f_.Port(ch_).onWrite = [this](const std::uint8_t* d, std::size_t n) {
            unit_.Receive(d, n);
        };
        // Only a Verify start gets a message box answer and a stray reply.
        if (seed.start != Start::Verify) return;
        // The first box is answered Yes, and a stray status reply arrives while it is open.
        boxBytes_ = test::Frame(test::StatusReply(0));
        script_.DuringBox(true, boxBytes_);
        f_.dialogs.answers.push_back(BoxAnswer::Yes);
        // On the first box the stray status reply goes to the host while the box is open.
        // std::exchange empties boxBytes_, so later boxes deliver nothing. DuringBox has already
        // recorded the same bytes for the target to replay there.
        f_.dialogs.onBox = [this](const test::BoxRecord&) {
            if (boxBytes_.empty()) return;
            const Bytes bytes = std::exchange(boxBytes_, {});
            ReceiveData(f_.h(), ch_, bytes.data(), bytes.size());
        };
    }

    Bytes Record() {
        // Copies the host's 8192-byte flash image and eepSize bytes of data area into the model
        // chip, so a verification finds them equal.
        if (seed_.chipHoldsImage) {
            const Host& h = f_.h();
            std::memcpy(unit_.chip().flash(), h.images.image.data(), kFlashKB * 1024u);
            std::memcpy(unit_.chip().data(), h.images.nvm.data(), h.chip.eepSize);
        }
        // Identify has no starter, so the sync frame goes to the unit directly and its answer
        // arrives through Converse.
        if (seed_.start == Start::Identify)
            unit_.Receive(kSyncFrame, sizeof kSyncFrame);
        else
            StartOperation(f_.h(), seed_.start);
        Converse();
        // A second conversation follows only when the unit agrees to start its offline run.
        if (seed_.offlineRun && unit_.StartOfflineRun()) Converse();
        Ticks(1024);  // whatever still waits runs into its time-out
        return script_.Finish();
    }

  private:
    // Delivers what the unit says, and lets time pass while it has something due.
    void Converse() {
        // The cap of 1000 rounds ends the loop even if the unit never falls silent.
        for (int rounds = 0; rounds < 1000; ++rounds) {
            // Pending replies go first. The swap empties pending_ before ReceiveData, so anything
            // the host's handling makes the unit send collects for the next round.
            if (!pending_.empty()) {
                Bytes bytes;
                bytes.swap(pending_);
                script_.Deliver(bytes, seed_.piece);
                ReceiveData(f_.h(), ch_, bytes.data(), bytes.size());
                continue;
            }
            // With nothing pending, time jumps to the unit's next due moment. kNever means the
            // unit has nothing left to do.
            const std::uint64_t due = unit_.NextDueMs();
            if (due == sim::UnitModel::kNever) return;
            const std::uint64_t ms = due > unit_.NowMs() ? due - unit_.NowMs() : 0;
            // Ticks are 10 ms and round up past the due time: 25 ms gives 25 / 10 + 1 = 3 ticks,
            // or 30 ms, and a due time already past gives 1 tick. At most 1024 ticks are taken.
            // The unit advances by the same time the host ticks, keeping both clocks together.
            const auto ticks =
                static_cast<std::uint16_t>(std::min<std::uint64_t>(ms / 10 + 1, 1024));
            unit_.Advance(std::uint64_t{ticks} * 10);
            Ticks(ticks);
        }
    }

    // The count is recorded in the script before the host's timer handler runs that many times, so
    // a replay sees the same ticks.
    void Ticks(std::uint16_t count) {
        script_.Ticks(count);
        for (int i = 0; i < count; ++i)
            Timer1Timer(f_.h());
    }

    const Seed& seed_;
    ScriptWriter script_;
    int ch_;
    test::HostFixture f_;
    sim::UnitModel unit_;
    Bytes pending_;
    Bytes boxBytes_;
};

// Entries fill Seed's fields in order: name, start, flags, faults, piece, offlineRun,
// chipHoldsImage, readLength. So read_address's 40 is its readLength, and program_eep's 600 its
// largest receive event. Fault plan fields left out keep their defaults.
std::vector<Seed> Seeds() {
    const FaultPlan wrongCheck{.fault = Fault::WrongCheck, .occurrence = 2};
    const FaultPlan broken{.fault = Fault::BrokenFrame, .occurrence = 1};
    const FaultPlan garbage{.fault = Fault::Garbage, .garbageCount = 9};
    const FaultPlan notBlank{
        .fault = Fault::Status, .operation = Operation::BlankCheck, .status = 0x15};
    const FaultPlan lost{
        .fault = Fault::NoReply, .operation = Operation::ReadMain, .occurrence = 2};
    const FaultPlan slow{.fault = Fault::Slow, .delayMs = 30};
    return {
        {"identify", Start::Identify, 0, {}},
        {"identify_small_pieces", Start::Identify, 1, {}, 7},
        {"download", Start::Download, kFlagEepWrite, {}},
        {"download_offline_run", Start::Download, 0, {}, kMaxPiece, true},
        {"download_wrong_check", Start::Download, 0, {wrongCheck}},
        {"blank_check", Start::BlankCheck, 0, {}},
        {"blank_check_not_blank", Start::BlankCheck, 2, {notBlank}},
        {"erase_slow", Start::Erase, 0, {slow}},
        {"program_eep", Start::Program, kFlagEepWrite, {}, 600},
        {"program_broken_frame", Start::Program, 0, {broken}},
        {"verify", Start::Verify, kFlagEepWrite, {}, kMaxPiece, false, true},
        {"verify_mismatch_boxes", Start::Verify, kFlagCptPart, {}},
        {"auto_program", Start::AutoProgram, kFlagCptPart | kFlagOptionBytes, {notBlank}},
        {"auto_program_garbage", Start::AutoProgram, kFlagEepWrite, {garbage}, 333},
        {"write_option_bytes", Start::WriteOptionBytes, kFlagCptPart, {}},
        {"read_flash", Start::ReadFlash, 0, {}},
        {"read_flash_lost_reply", Start::ReadFlash, kFlagCptPart, {lost}},
        {"read_option_bytes", Start::ReadOptionBytes, kFlagCptPart, {}},
        {"read_option_bytes_channel_5", Start::ReadOptionBytes, 2 | kFlagCptPart, {}},
        {"read_chip_id", Start::ReadChipId, 0, {}, 5},
        {"read_address", Start::ReadAddress, 0, {}, kMaxPiece, false, false, 40},
        {"firmware_upgrade", Start::FirmwareUpgrade, 0, {}},
        {"firmware_upgrade_refused_block",
         Start::FirmwareUpgrade,
         1,
         {{.fault = Fault::Status,
           .operation = Operation::FirmwareBlock,
           .occurrence = 2,
           .status = 0x45}}},
    };
}

// With a data area both start addresses are 0; without one, flash starts at 0x08000000 and the
// data area at 0x08010000. Image byte i is i ^ (i >> 8) truncated, so 0x103 gives 0x102 and byte
// 0x02. The data area is all 0x5A.
ProjectRecord SampleProject(std::size_t kb, std::uint16_t eepBytes, const char* part,
                            const char* product = "seed.hex") {
    ProjectRecord r;
    r.modelName = "Vexlon200XXX";
    r.partName = part;
    r.productName = product;
    r.countLimit = 1000;
    r.eepSize = eepBytes;
    r.flashStart = eepBytes ? 0 : 0x08000000;
    r.eepStart = eepBytes ? 0 : 0x08010000;
    for (std::size_t i = 0; i < r.cfg.size(); ++i)
        r.cfg[i] = static_cast<std::uint8_t>(i * 3 + 1);
    r.image.resize(kb * 1024);
    for (std::size_t i = 0; i < r.image.size(); ++i)
        r.image[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
    r.eep.assign(eepBytes, 0x5A);
    return r;
}

using Files = std::vector<std::pair<std::string, Bytes>>;

// Each seed gets its own Recorder, and therefore a fresh fixture and unit. All of them share one
// scratch folder as start directory, which is removed when this returns.
Files ReceivePathSeeds() {
    test::TempDir scratch;
    Files files;
    for (const Seed& seed : Seeds()) {
        Recorder recorder(seed, scratch.Path());
        files.emplace_back(seed.name, recorder.Record());
    }
    return files;
}

Files ProjectSeeds() {
    test::FakeRandom random;
    return {{"lks_1k_data_area", EncodeProject(SampleProject(1, 1024, "LKS32MC088R8Tx"), random)},
            {"cpt_4k", EncodeProject(SampleProject(4, 0, "CPT2816QN24-A1 "), random)},
            {"unknown_part", EncodeProject(SampleProject(2, 256, "NoSuchPart"), random)},
            // Texts are shown in the logs, where a line break in one would start a line.
            {"product_name_crlf",
             EncodeProject(SampleProject(1, 1024, "LKS32MC088R8Tx", "seed\r\n> 0:00:00 ok.hex"),
                           random)}};
}

// Bodies of 0, 20 and 3000 bytes. The 3000-byte body holds i * 31 truncated to a byte.
Files FirmwareSeeds() {
    test::FirmwareFile small;
    small.body.assign(20, 0x11);
    small.firmwareEnd = 0x1000;
    test::FirmwareFile blocks;
    blocks.body.resize(3000);
    for (std::size_t i = 0; i < blocks.body.size(); ++i)
        blocks.body[i] = static_cast<std::uint8_t>(i * 31);
    blocks.firmwareEnd = 0x57FF;
    return {{"empty_body", test::FirmwareFile{}.Bytes()},
            {"twenty_bytes", small.Bytes()},
            {"three_kb", blocks.Bytes()}};
}

// Creates the folder with any parents, then writes each file, replacing an older one. It stops at
// the first failed write and returns false. Each written file's size is printed.
bool WriteAll(const std::string& folder, const Files& files) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : files) {
        const std::string path = folder + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
        std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
    }
    return true;
}

}  // namespace
}  // namespace vexlon::fuzz

// Exits with 2 on wrong usage and 1 on a failed write. Because && short-circuits, a failure skips
// the later folders and does not build their seeds.
int main(int argc, char** argv) {
    using namespace vexlon::fuzz;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string corpus = argv[1];
    const bool written = WriteAll(corpus + "/receive_path", ReceivePathSeeds()) &&
                         WriteAll(corpus + "/project_file", ProjectSeeds()) &&
                         WriteAll(corpus + "/firmware_file", FirmwareSeeds());
    return written ? 0 : 1;
}
