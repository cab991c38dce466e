/*
 * Holds the single table of command rows and answers lookups on it by id, by tool word and by
 * operation code. Each lookup scans the rows in declaration order and returns the first match.
 * SqlWordList turns any bool column into an SQL list of the table's words. SqlPartCondition builds
 * on that list, so the SQL part test and IsPart both rest on countsAsPart and the same interrupted
 * result string.
 */
#include "host/command_table.h"

#include "host/channel_state.h"

namespace vexlon {

namespace {

using enum CommandId;
using enum CommandScope;

// Short names for true and false let the flag columns line up under their headings in the table
// below.
constexpr bool Y = true;
constexpr bool N = false;

// clang-format off
constexpr CommandRow kRows[] = {
//   id               word                  button            menu                 shortcut keys  scope        operation           sep foc rec chp img snp part sock held
    {Download,         "download",           "SpdBtnDownLoad", "Download1",         "F4",    "",   ChannelLoop, opDownload,         Y,  Y,  Y,  Y,  Y,  Y,  N,   N,    N},
    {Auto,             "auto",               "AutoSpdBtn",     "AutoProgram1",      "F5",    " \r", ChannelLoop, kNoOperation,       Y,  Y,  Y,  Y,  Y,  Y,  Y,   Y,    Y},
    {BlankCheck,       "blank-check",        "SpdBtnBlankChk", "BlankCheck1",       "F7",    "",   ChannelLoop, opBlankCheck,       N,  N,  Y,  Y,  N,  Y,  N,   N,    Y},
    {Erase,            "erase",              "SpdBtnErase",    "EraseChip1",        "F8",    "",   ChannelLoop, opErase,            N,  N,  Y,  Y,  N,  Y,  N,   Y,    Y},
    {Program,          "program",            "SpdBtnProg",     "Programming1",      "F9",    "",   ChannelLoop, opProgram,          N,  N,  Y,  Y,  Y,  N,  Y,   Y,    Y},
    {Verify,           "verify",             "SpdBtnVerify",   "Verification1",     "F10",   "",   ChannelLoop, opVerify,           N,  Y,  Y,  Y,  Y,  Y,  N,   Y,    Y},
    {WriteOptionBytes, "write-option-bytes", "SpdBtnWrtOPB",   "WriteOptionByte1",  "F11",   "",   ChannelLoop, opWriteOptionBytes, N,  N,  Y,  Y,  N,  Y,  N,   Y,    Y},
    {ReadOptionBytes,  "read-option-bytes",  "",               "ReadOptionByte1",   "Ctrl+O", "",   ChannelOne,  opReadOptionBytes,  N,  N,  Y,  Y,  N,  Y,  N,   N,    N},
    {ReadId,           "read-id",            "",               "ReadDU32diChipID1", "Ctrl+I", "",   ChannelOne,  opReadChipId,       N,  N,  Y,  Y,  N,  N,  N,   N,    N},
    // Reading the memory takes the snapshot before the part gate and has no records gate; the
    // read-address range comes from its own dialog and passes no gate.
    {ReadMemory,       "read-memory",        "",               "ReadChipMemory1",   "F12",   "",   ChannelOne,  opReadFlash,        N,  N,  N,  Y,  N,  Y,  N,   N,    N},
    {ReadAddress,      "read-address",       "",               "ReadAddress1",      "",      "",   ChannelOne,  opReadAddress,      N,  N,  N,  N,  N,  N,  N,   N,    N},
    {FirmwareUpgrade,  "firmware-upgrade",   "",               "DoFirmwareUpgrade1", "",      "",   Connected,   opFirmwareUpgrade,  N,  N,  N,  N,  N,  N,  N,   N,    N},
    {Offline,          "offline",            "",               "StartOfflineProgrm1", "",      "",   Unit,        kNoOperation,       N,  N,  N,  N,  N,  N,  Y,   N,    N},
};
// clang-format on

}  // namespace

// The span covers every row in declaration order, the order the front ends and the lookups below
// see.
std::span<const CommandRow> CommandTable() {
    return kRows;
}

// Scans in table order; the fall-back after the loop returns the first row, Download, and is
// reached only for an id with no row.
const CommandRow& CommandOf(CommandId id) {
    for (const CommandRow& row : kRows)
        if (row.id == id) return row;
    return kRows[0];  // every id has a row; the table test holds it so
}

// The match is exact and case-sensitive against the word column, so "Auto" or " auto" finds no row
// and returns null.
const CommandRow* FindCommand(std::string_view word) {
    for (const CommandRow& row : kRows)
        if (word == row.word) return &row;
    return nullptr;
}

const CommandRow* CommandOfOperation(std::uint8_t op) {
    // Auto and Offline both carry kNoOperation, so without this check 0xFF would return Auto's row
    // instead of null.
    if (op == kNoOperation) return nullptr;
    // Each operation code sits on one row only, so the first match is the command that a lone
    // operation of that code is recorded under.
    for (const CommandRow& row : kRows)
        if (row.operation == op) return &row;
    return nullptr;
}

// Takes a pointer to one bool column. For countsAsPart it gives "'auto', 'program', 'offline'" in
// table order, and it gives an empty string when no row sets the column.
std::string SqlWordList(bool CommandRow::*column) {
    std::string list;
    for (const CommandRow& row : kRows) {
        if (!(row.*column)) continue;
        // The comma goes before every word but the first, so the list has no trailing separator.
        if (!list.empty()) list += ", ";
        list += std::string("'") + row.word + "'";
    }
    return list;
}

// An interrupted run's result as the records store it.
constexpr std::string_view kInterrupted = "interrupted";

// An unknown command word is never a part; the result only rules out interrupted runs, so a failed
// program run still counts as a part.
bool IsPart(std::string_view command, std::string_view result) {
    const CommandRow* row = FindCommand(command);
    return row && row->countsAsPart && result != kInterrupted;
}

// With prefix "r." this yields (r.command IN ('auto', 'program', 'offline') AND r.result <>
// 'interrupted'), the same rule that IsPart applies in code.
std::string SqlPartCondition(std::string_view prefix) {
    const std::string p(prefix);
    return "(" + p + "command IN (" + SqlWordList(&CommandRow::countsAsPart) + ") AND " + p +
           "result <> '" + std::string(kInterrupted) + "')";
}

}  // namespace vexlon
