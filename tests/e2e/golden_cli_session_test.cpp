// The golden transcript of a session of vexlon-cli against vexlon-sim: an automatic run with
// one failing unit, a gate refusal, a project save and a read of the memory. Exit codes,
// standard output and error, the JSON and the journal's rows are compared line by line with
// tests/golden/cli_session.txt. Times, dates, folders and terminals differ from run to run and
// are masked; the channels work side by side, so their lines are compared in channel order.
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <sstream>

#include "channel_lines.h"
#include "cli_fixture.h"
#include "core/sha256.h"
#include "golden_file.h"
#include "json_lines.h"
#include "output_masks.h"

namespace vexlon::test {
namespace {

constexpr int kUnits = 4;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The journal's results with their run and job, in run and channel order. The times, the
// sequence (the order in which the channels ended) and the journal's ids are left out.
std::vector<std::string> JournalRows(const QString& path) {
    std::vector<std::string> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "golden");
        db.setDatabaseName(path);
        QSqlQuery q(db);
        if (!db.open() ||
            !q.exec("SELECT runs.number, runs.command, r.station, r.command, r.channel, r.port, "
                    "r.device, r.unit_model, r.project, jobs.part, jobs.image_sha256, "
                    "jobs.data_sha256, jobs.settings_digest, jobs.crc, jobs.acc, r.serial_on, "
                    "r.serial_start, r.serial_increment, r.result, r.status, r.message, "
                    "r.offline, r.held FROM results r JOIN runs ON runs.id = r.run_id "
                    "JOIN jobs ON jobs.id = r.job_id ORDER BY runs.id, r.channel"))
            rows.push_back("journal cannot be read");
        QStringList names;
        for (int i = 0; i < q.record().count(); ++i)
            names << q.record().fieldName(i);
        rows.push_back(names.join(" | ").toStdString());
        while (q.next()) {
            std::string row;
            for (int i = 0; i < q.record().count(); ++i)
                row += (i ? " | " : "") + q.value(i).toString().toStdString();
            rows.push_back(row);
        }
    }
    QSqlDatabase::removeDatabase("golden");
    return rows;
}

class GoldenCliSession : public Cli {
  protected:
    void SetUp() override {
        Cli::SetUp();
        StartSim({"--units", QString::number(kUnits), "--fault", "3:status:0x2C@program-main"});
        ASSERT_FALSE(WriteImage("image.hex").isEmpty());
        masks.Add(dir.path().toStdString(), "<folder>");
        masks.Add(sim->TablePath(), "<table>");
        int unit = 0;
        for (const SerialDevice& d : sim->Units())
            masks.Add(d.portName, "<port of unit " + std::to_string(++unit) + ">");
        // A run that passes midnight writes either date.
        for (int day = -1; day <= 1; ++day)
            masks.Add(QLocale::system()
                          .toString(QDate::currentDate().addDays(day), QLocale::ShortFormat)
                          .toStdString(),
                      "<date>");
    }
    void Add(const std::string& line) { transcript.Add(masks.Apply(line)); }
    void Add(const std::vector<std::string>& lines) {
        for (const std::string& line : lines)
            Add(line);
    }
    void Step(const QStringList& args) {
        transcript.Add("## vexlon-cli " + args.join(' ').toStdString());
        const CliRun r = Run(args, 60000);
        Add(r.finished ? "exit code " + std::to_string(r.exitCode) : "did not finish");
        std::vector<std::string> out = Lines(r.out);
        if (!r.json.isEmpty() && !out.empty()) out.pop_back();
        transcript.Add("### standard output");
        Add(InChannelOrder(out));
        transcript.Add("### standard error");
        Add(InChannelOrder(Lines(r.err)));
        transcript.Add("### json");
        Add(JsonLines(r.json, {"seconds", "runSeconds"}));
    }
    void FileNote(const QString& name) {
        transcript.Add("### file");
        QFile file(File(name));
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
        Add(name.toStdString() + ": " + std::to_string(bytes.size()) +
            " bytes, sha256=" + Sha256Hex(data, static_cast<std::size_t>(bytes.size())));
    }

    OutputMasks masks;
    Transcript transcript;
};

TEST_F(GoldenCliSession, ExitOutputJsonAndJournalAsCommitted) {
    Step({"auto", "--chip", kPart, "--file", "image.hex", "--station", "line-9", "--json"});
    Step({"program", "--chip", kPart, "--station", "line-9", "--json"});
    Step({"--chip", kPart, "--file", "image.hex", "--save-project", "job.vxp"});
    // The project's pad is random: only its size is the same every time.
    transcript.Add("### file");
    Add("job.vxp: " + std::to_string(QFile(File("job.vxp")).size()) + " bytes");
    Step({"read-memory", "--project", "job.vxp", "--out", "chip.hex", "--station", "line-9",
          "--json"});
    FileNote("chip.hex");
    transcript.Add("## journal");
    Add(JournalRows(File("production.sqlite3")));
    EXPECT_EQ(sim->Stop(), 0);
    const std::string difference = MatchGolden(transcript, "cli_session.txt");
    EXPECT_TRUE(difference.empty()) << difference;
}

}  // namespace
}  // namespace vexlon::test
