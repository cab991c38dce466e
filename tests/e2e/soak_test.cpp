// The fault soak: one host on the Qt platform layer (the window's and vexlon-cli's) runs many
// automatic runs in a row, each against a fresh vexlon-sim whose eight units were given faults
// drawn at random. Stopping the simulator after a run hangs every unit up; the next run's device
// search finds them again on new terminals, as when the units are unplugged and plugged in
// again. After every run each channel's outcome, as the host reports it, must be what its unit's
// faults make of the run; the on-line counter must count the good runs and no channel may stay
// busy. Each verdict is read three ways: the outcome record, the channel's last line in the
// information log and the colour of its gauge. Runs program the main area, the main and data
// areas, or the main area and the option bytes; the units' noise holds escape and delimiter
// bytes. The process's CPU time is taken against the wall time, so a busy loop would show.
//
// The e2e tier runs a few runs. scripts/soak runs the long version: VEXLON_SOAK_RUNS sets the
// number of runs, VEXLON_SOAK_SEED the seed of the draw, VEXLON_SOAK_REPORT a file for the
// report.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "app/commands.h"
#include "channel/dispatch.h"
#include "channel/operation.h"
#include "channel/transport.h"
#include "event_pump.h"
#include "job/chip_selection.h"
#include "qt_host.h"
#include "sim_process.h"
#include "soak_plan.h"
#include "target/chip_catalogue.h"
#include "test_rounds.h"

namespace vexlon::test {
namespace {

constexpr int kUnits = 8;
constexpr int kRunDeadlineMs = 60000;  // the longest time-out of a run's steps is 10 s

int EnvInt(const char* name, int fallback) {
    const QByteArray v = qgetenv(name);
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : fallback;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string ExpectText(const SoakExpect& e) {
    char text[48];
    switch (e.what) {
        case SoakExpect::What::Good:
            return "good";
        case SoakExpect::What::Status:
            std::snprintf(text, sizeof text, "failed with status 0x%02X", e.status);
            return text;
        case SoakExpect::What::TimeOut:
            return "timed out";
        case SoakExpect::What::HangUp:
            return "hung up";
        case SoakExpect::What::NotStarted:
            return "not started";
    }
    return "?";
}

// The part, the image and the areas of a run's job, chosen as the operator would.
void PrepareJob(QtHost& q, SoakJob job) {
    const bool options = job == SoakJob::OptionBytes;
    const auto entry = FindPart(options ? "CPT2816QN16-A1" : "LKS32MC088R8Tx");
    ASSERT_TRUE(entry);
    q.dialogs.modalScripts["ChipSelForm"] = [&](ModalForm& m) {
        auto& form = static_cast<ChipSelForm&>(m);
        if (options)
            form.RadioButtonCPTClick();
        else
            form.RadioButtonLKSClick();
        form.ListBoxCP.itemIndex = entry->chipIndex;
        form.BitBtnOKClick();
    };
    OpenChipDialog(q.h());
    ASSERT_TRUE(q.h().chip.chipSelected);
    ASSERT_EQ(q.h().chip.partName, entry->name);
    const std::size_t bytes = std::size_t{1024} * entry->flashSizeKB;
    for (std::size_t i = 0; i < bytes; ++i)
        q.h().images.image[i] = static_cast<std::uint8_t>(i * 31 + (i >> 10));
    for (std::size_t i = 0; i < q.h().images.nvm.size(); ++i)
        q.h().images.nvm[i] = static_cast<std::uint8_t>(0x5C ^ (i * 7));
    q.h().images.imageLoaded = true;
    q.h().form.ChkBoxEEP.checked = job == SoakJob::DataArea;
    q.h().form.CheckBoxOpt.checked = options;
}

// The channel's last line of a run that succeeded.
const char* SuccessLine(SoakJob job) {
    switch (job) {
        case SoakJob::DataArea:
            return "芯片 ：EEP数据校验成功！";
        case SoakJob::OptionBytes:
            return "芯片 ：写Option Byte操作成功！";
        default:
            return "芯片 ：Flash数据校验成功！";
    }
}

struct Tally {
    int runs = 0;
    std::map<SoakFault, std::array<int, 2>> byFault;  // drawn, reported as expected
    std::map<SoakJob, int> byJob;                     // runs
    std::map<std::string, int> outcomes;
    int mismatches = 0;
    std::vector<std::string> mismatchTexts;
    unsigned good = 0;
    int leftBusy = 0;
    int hangups = 0;
    int receiveErrors = 0;
    double cpu = 0, wall = 0, waitCpu = 0, waitWall = 0, maxRunWall = 0;
    std::vector<double> runCpu;  // per run, to see whether a run costs more as they go on
    int descriptorsAfterFirstRun = -1;
    int descriptorsAtEnd = -1;
};

// The process's open file descriptors, or -1 where the system does not list them.
int OpenDescriptors() {
    const QDir fds("/proc/self/fd");
    return fds.exists() ? static_cast<int>(fds.entryList(QDir::Files | QDir::System).size()) : -1;
}

// Mean CPU seconds of the runs in [first, last).
double MeanCpu(const std::vector<double>& cpu, std::size_t first, std::size_t last) {
    double sum = 0;
    for (std::size_t i = first; i < last; ++i)
        sum += cpu[i];
    return last > first ? sum / static_cast<double>(last - first) : 0;
}

class Soak : public ::testing::Test {
  protected:
    void SetUp() override {
        q = std::make_unique<QtHost>(std::string());
        QObject::connect(&tick, &QTimer::timeout, [this] { Timer1Timer(q->h()); });
        tick.start(10);
    }

    int ConnectedCount() const {
        int n = 0;
        for (int c = 1; c <= kMaxChannels; ++c)
            n += q->h().ch[c].Connected;
        return n;
    }
    bool AnyBusy() const {
        for (int c = 1; c <= kMaxChannels; ++c)
            if (q->h().ch[c].Busy) return true;
        return false;
    }
    int ChannelOf(const std::string& port) const {
        for (int c = 1; c <= kMaxChannels; ++c)
            if (q->h().ch[c].PortName == port) return c;
        return 0;
    }
    SoakExpect Reported(int ch, bool started) {
        if (!started) return {SoakExpect::What::NotStarted};
        const OperationOutcome& o = q->h().ch.OutcomeOf(ch);
        if (o.ended && !o.failed) return {SoakExpect::What::Good};
        if (o.ended && o.hasStatus) return {SoakExpect::What::Status, o.status};
        if (o.ended && o.hungUp) return {SoakExpect::What::HangUp};
        if (o.ended && o.message.find("操作超时") != std::string::npos)
            return {SoakExpect::What::TimeOut};
        return {SoakExpect::What::Status, 0xFF};  // nothing a unit can cause
    }

    // The channel's lines of the run, without time stamp and label.
    std::vector<std::string> ChannelLines(int ch) const {
        const std::string label = " Channel " + std::to_string(ch) + ": ";
        std::vector<std::string> out;
        for (const auto& line : q->h().log.NewestLines()) {
            const auto at = line.find(label);
            if (at != std::string::npos) out.push_back(line.substr(at + label.size()));
        }
        return out;
    }
    bool TimeOutLine(int ch) const {
        const std::string text = "芯片 " + std::to_string(ch) + " ：操作超时！";
        for (const auto& line : q->h().log.NewestLines())
            if (line.size() >= text.size() &&
                line.compare(line.size() - text.size(), text.size(), text) == 0)
                return true;
        return false;
    }
    // What the operator sees of the verdict: the channel's last line and its gauge's colour.
    // Empty when both agree with the outcome record; else what disagrees.
    std::string Shown(int ch, const SoakExpect& got, SoakJob job) const {
        if (got.what == SoakExpect::What::NotStarted) return {};
        const auto lines = ChannelLines(ch);
        const std::string last = lines.empty() ? std::string() : lines.back();
        const bool red = q->h().GaugeOf(ch).red;
        std::string wrong;
        switch (got.what) {
            case SoakExpect::What::Good:
                if (last != SuccessLine(job)) wrong = "last line \"" + last + "\"";
                if (red) wrong += " red gauge";
                break;
            case SoakExpect::What::Status:
                if (last != StatusMessage(got.status)) wrong = "last line \"" + last + "\"";
                if (!red) wrong += " blue gauge";
                break;
            case SoakExpect::What::TimeOut:
                if (!TimeOutLine(ch)) wrong = "no time-out line";
                if (std::count(lines.begin(), lines.end(), SuccessLine(job)) != 0)
                    wrong += " a success line";
                if (!red) wrong += " blue gauge";
                break;
            case SoakExpect::What::HangUp:
                // The hang-up is told when it happens; the operation still ends by its time-out.
                if (last.rfind("port ", 0) != 0 || last.size() < 9 ||
                    last.compare(last.size() - 8, 8, " hung up") != 0)
                    wrong = "last line \"" + last + "\"";
                if (!TimeOutLine(ch)) wrong += " no time-out line";
                if (!red) wrong += " blue gauge";
                break;
            case SoakExpect::What::NotStarted:
                break;
        }
        return wrong;
    }

    void Run(const SoakRunPlan& plan, Tally& t);
    std::string Report(const Tally& t, unsigned seed) const;

    std::unique_ptr<QtHost> q;
    QTimer tick;
};

void Soak::Run(const SoakRunPlan& plan, Tally& t) {
    QStringList args;
    for (const std::string& a : plan.SimArguments())
        args << QString::fromStdString(a);
    SimProcess sim(args);
    ASSERT_TRUE(sim.Ready());
    PrepareJob(*q, plan.job);
    ++t.byJob[plan.job];
    q->platform.devices.SetTablePath(sim.TablePath());
    const double cpu0 = CpuSeconds();
    QElapsedTimer clock;
    clock.start();

    int answering = 0;
    for (const SoakUnitPlan& u : plan.units)
        answering += u.expect.what != SoakExpect::What::NotStarted;
    DiscoverDevices(q->h());
    ASSERT_TRUE(PumpUntil([&] { return ConnectedCount() == answering; }));
    q->h().log.Clear();
    AutoSpdBtnClick(q->h());
    std::array<bool, kMaxChannels> started{};
    for (int c = 1; c <= kMaxChannels; ++c)
        started[c - 1] = q->h().ch[c].Busy != 0;
    ASSERT_TRUE(PumpUntil([&] { return !AnyBusy(); }, kRunDeadlineMs));

    const std::vector<SerialDevice> units = sim.Units();
    bool waited = false;
    for (std::size_t i = 0; i < plan.units.size(); ++i) {
        const SoakUnitPlan& u = plan.units[i];
        const int ch = ChannelOf(units.at(i).portName);
        ASSERT_NE(ch, 0);
        const SoakExpect got = Reported(ch, started[ch - 1]);
        const std::string shown = Shown(ch, got, plan.job);
        const bool same = got == u.expect && shown.empty();
        ++t.byFault[u.fault][0];
        t.byFault[u.fault][1] += same;
        ++t.outcomes[ExpectText(got)];
        t.good += got.what == SoakExpect::What::Good;
        waited = waited || u.expect.what == SoakExpect::What::TimeOut ||
                 u.expect.what == SoakExpect::What::HangUp;
        if (!same) {
            ++t.mismatches;
            std::ostringstream m;
            m << "run " << t.runs + 1 << ", unit " << i + 1 << " (" << u.text << ", chip "
              << plan.chipState << ", " << SoakJobName(plan.job) << "): expected "
              << ExpectText(u.expect) << ", host reported " << ExpectText(got) << " \""
              << q->h().ch.OutcomeOf(ch).message << "\"";
            if (!shown.empty()) m << "; the window shows " << shown;
            if (t.mismatchTexts.size() < 20) t.mismatchTexts.push_back(m.str());
            ADD_FAILURE() << m.str();
        }
    }
    EXPECT_EQ(q->h().ch.OnlineCounter, t.good) << "after run " << t.runs + 1;

    // Unplugged: every open port must see its hang-up, and nothing may stay busy.
    std::vector<int> open;
    for (int c = 1; c <= kMaxChannels; ++c)
        if (q->h().Port(c).IsOpen()) open.push_back(c);
    std::array<int, kMaxChannels> hangupsBefore = q->hangups;
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_TRUE(PumpUntil([&] {
        for (int c : open)
            if (q->Hangups(c) == hangupsBefore[c - 1]) return false;
        return true;
    }));
    for (int c = 1; c <= kMaxChannels; ++c)
        t.leftBusy += q->h().ch[c].Busy;
    const double cpu = CpuSeconds() - cpu0;
    const double wall = static_cast<double>(clock.elapsed()) / 1000.0;
    t.cpu += cpu;
    t.wall += wall;
    t.runCpu.push_back(cpu);
    if (t.runs == 0) t.descriptorsAfterFirstRun = OpenDescriptors();
    t.maxRunWall = std::max(t.maxRunWall, wall);
    if (waited) {
        t.waitCpu += cpu;
        t.waitWall += wall;
    }
    ++t.runs;
}

std::string Soak::Report(const Tally& t, unsigned seed) const {
    const std::size_t tenth = std::max<std::size_t>(1, t.runCpu.size() / 10);
    std::ostringstream r;
    r.setf(std::ios::fixed);
    r.precision(3);
    r << "Fault soak: " << t.runs << " automatic runs in a row of one host on the Qt platform,\n"
      << "each against a fresh vexlon-sim (unpaced) with " << kUnits
      << " units and faults drawn at random (seed " << seed << ");\n"
      << "the simulator's stop after each run hangs every unit up, the next device search\n"
      << "finds them again.\n\n"
      << "unit runs: " << t.runs * kUnits << "\n"
      << "fault drawn per unit run      drawn   reported as expected\n";
    for (const auto& [fault, n] : t.byFault) {
        char line[96];
        std::snprintf(line, sizeof line, "  %-26s %6d   %6d\n", SoakFaultName(fault), n[0], n[1]);
        r << line;
    }
    r << "runs per job:\n";
    for (const auto& [job, n] : t.byJob)
        r << "  " << SoakJobName(job) << ": " << n << "\n";
    r << "outcomes as the host reported them:\n";
    for (const auto& [what, n] : t.outcomes)
        r << "  " << what << ": " << n << "\n";
    r << "mismatches between the host's report (outcome record, channel's last line, gauge "
         "colour) and the unit's faults: "
      << t.mismatches << "\n";
    for (const std::string& m : t.mismatchTexts)
        r << "  " << m << "\n";
    r << "on-line counter: " << q->h().ch.OnlineCounter << " (good unit runs: " << t.good << ")\n"
      << "channels left busy after a run: " << t.leftBusy << "\n"
      << "hang-ups handled (in runs and at each simulator stop): " << t.hangups
      << ", receive errors: " << t.receiveErrors << "\n"
      << "CPU time of the host process: " << t.cpu << " s over " << t.wall << " s of wall time ("
      << 100 * t.cpu / std::max(t.wall, 1e-9) << "%)\n"
      << "  runs that wait for a time-out: " << t.waitCpu << " s CPU over " << t.waitWall << " s ("
      << 100 * t.waitCpu / std::max(t.waitWall, 1e-9) << "%)\n"
      << "  CPU per run, first tenth of the runs: " << MeanCpu(t.runCpu, 0, tenth)
      << " s, last tenth: " << MeanCpu(t.runCpu, t.runCpu.size() - tenth, t.runCpu.size()) << " s\n"
      << "open file descriptors after the first run: " << t.descriptorsAfterFirstRun
      << ", after the last: " << t.descriptorsAtEnd << "\n"
      << "wall time per run: mean " << t.wall / std::max(t.runs, 1) << " s, longest "
      << t.maxRunWall << " s\n";
    return r.str();
}

TEST_F(Soak, HostReportsWhatEveryUnitDid) {
    const int runs = EnvInt("VEXLON_SOAK_RUNS", Rounds(10, 3));
    const auto seed = static_cast<unsigned>(EnvInt("VEXLON_SOAK_SEED", 20240705));
    std::mt19937 random(seed);
    Tally t;
    for (int n = 0; n < runs; ++n) {
        Run(DrawSoakRun(random, n, kUnits), t);
        if (HasFatalFailure()) break;
    }
    for (int c = 1; c <= kMaxChannels; ++c) {
        t.hangups += q->Hangups(c);
        t.receiveErrors += q->ReceiveErrors(c);
    }
    t.descriptorsAtEnd = OpenDescriptors();
    const std::string report = Report(t, seed);
    std::fputs(report.c_str(), stdout);
    if (const QByteArray path = qgetenv("VEXLON_SOAK_REPORT"); !path.isEmpty())
        std::ofstream(path.toStdString()) << report;
    EXPECT_EQ(t.runs, runs);
    EXPECT_EQ(t.mismatches, 0);
    EXPECT_EQ(q->h().ch.OnlineCounter, t.good);
    EXPECT_EQ(t.leftBusy, 0);
    EXPECT_EQ(t.receiveErrors, 0);
    // Ports are opened and closed again in every run; none may be left behind.
    EXPECT_LE(t.descriptorsAtEnd, t.descriptorsAfterFirstRun + 2);
    // A host that waits for a time-out has nothing to do; a busy loop would take a whole core.
    if (t.waitWall > 0) {
        EXPECT_LT(t.waitCpu / t.waitWall, 0.5);
    }
}

}  // namespace
}  // namespace vexlon::test
