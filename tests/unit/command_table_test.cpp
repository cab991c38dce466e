// The one table of commands: every command once, and the columns that the hold, the Production
// page, the yield and the journal's queries read keep the meanings they had when each consumer
// kept a list of its own.
#include "host/command_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "channel/channel_hold.h"
#include "channel/dispatch.h"
#include "core/record.h"

namespace vexlon {
namespace {

std::set<std::string> Words(bool CommandRow::*column) {
    std::set<std::string> words;
    for (const CommandRow& row : CommandTable())
        if (row.*column) words.insert(row.word);
    return words;
}

TEST(CommandTable, NamesEveryCommandOnceAndEveryChannelCommandHasItsStarter) {
    std::set<std::string> words;
    std::set<CommandId> ids;
    for (const CommandRow& row : CommandTable()) {
        EXPECT_TRUE(words.insert(row.word).second) << row.word;
        EXPECT_TRUE(ids.insert(row.id).second) << row.word;
        EXPECT_EQ(&CommandOf(row.id), &row) << row.word;
        EXPECT_EQ(FindCommand(row.word), &row) << row.word;
        const bool channels =
            row.scope == CommandScope::ChannelLoop || row.scope == CommandScope::ChannelOne;
        EXPECT_EQ(StarterOf(row.id) != nullptr, channels) << row.word;
        if (row.operation != kNoOperation) {
            EXPECT_EQ(CommandOfOperation(row.operation), &row) << row.word;
        }
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(CommandId::Offline) + 1);
    EXPECT_EQ(FindCommand("ports"), nullptr);
    EXPECT_EQ(FindCommand(""), nullptr);
}

TEST(CommandTable, ColumnsKeepTheirMeanings) {
    using S = std::set<std::string>;
    EXPECT_EQ(Words(&CommandRow::countsAsPart), (S{"auto", "program", "offline"}));
    EXPECT_EQ(Words(&CommandRow::judgesSocket),
              (S{"auto", "erase", "program", "verify", "write-option-bytes"}));
    EXPECT_EQ(Words(&CommandRow::passesOverHeld),
              (S{"auto", "blank-check", "erase", "program", "verify", "write-option-bytes"}));
    EXPECT_TRUE(JudgesSocket("verify"));
    EXPECT_FALSE(JudgesSocket("blank-check"));
    EXPECT_TRUE(PassesOverHeld("blank-check"));
    EXPECT_FALSE(PassesOverHeld("download"));
    EXPECT_FALSE(PassesOverHeld("no-such-command"));
    EXPECT_EQ(SqlWordList(&CommandRow::countsAsPart), "'auto', 'program', 'offline'");
}

// A part is an ended run of a command that counts as one; an interruption never is. The SQL
// form of the rule gives the same answer as the C++ one for every command and result.
TEST(CommandTable, APartIsAnEndedRunOfAPartCommand) {
    struct Case {
        const char* command;
        const char* result;
        bool part;
    };
    const Case cases[] = {
        {"auto", "ok", true},
        {"auto", "ng", true},
        {"auto", "timeout", true},
        {"program", "hangup", true},
        {"offline", "ng", true},
        {"auto", "interrupted", false},
        {"offline", "interrupted", false},
        {"download", "ok", false},
        {"blank-check", "ng", false},
        {"read-memory", "ok", false},
        {"verify", "ok", false},
        {"no-such-command", "ok", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPart(c.command, c.result), c.part) << c.command << " " << c.result;
    EXPECT_FALSE(IsPart("auto", RecordResultName(RecordResult::Interrupted)));
    EXPECT_EQ(SqlPartCondition("r."),
              "(r.command IN ('auto', 'program', 'offline') AND r.result <> 'interrupted')");
}

}  // namespace
}  // namespace vexlon
