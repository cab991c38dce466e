// The one table of commands: every command once, and the columns that the hold, the Production
// page, the yield and the journal's queries read keep the meanings they had when each consumer
// kept a list of its own.
#include "host/command_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "channel/channel_hold.h"
#include "channel/dispatch.h"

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
    EXPECT_EQ(Words(&CommandRow::countsOnPage), (S{"auto", "program", "offline"}));
    EXPECT_EQ(Words(&CommandRow::judgesSocket),
              (S{"auto", "erase", "program", "verify", "write-option-bytes"}));
    EXPECT_EQ(Words(&CommandRow::passesOverHeld),
              (S{"auto", "blank-check", "erase", "program", "verify", "write-option-bytes"}));
    EXPECT_EQ(Words(&CommandRow::countsInYield).size(), CommandTable().size());
    EXPECT_TRUE(CountsAsPart("verify"));
    EXPECT_FALSE(CountsAsPart("blank-check"));
    EXPECT_TRUE(PassesOverHeld("blank-check"));
    EXPECT_FALSE(PassesOverHeld("download"));
    EXPECT_FALSE(PassesOverHeld("no-such-command"));
    EXPECT_EQ(SqlWordList(&CommandRow::countsOnPage), "'auto', 'program', 'offline'");
}

}  // namespace
}  // namespace vexlon
