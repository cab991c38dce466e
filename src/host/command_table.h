// The commands of the host, each named once: the word the tools and the records use, the
// window's button, menu item and key, the steps and gates it passes before it starts, where it
// runs, and how its runs count. Every front end, the hold, the tallies and the journal's queries
// read this table; none keeps a list of command names of its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vexlon {

enum class CommandId : std::uint8_t {
    Download,
    Auto,
    BlankCheck,
    Erase,
    Program,
    Verify,
    WriteOptionBytes,
    ReadOptionBytes,
    ReadId,
    ReadMemory,
    ReadAddress,
    FirmwareUpgrade,
    Offline,
};

// Where a command's operations run.
enum class CommandScope : std::uint8_t {
    ChannelLoop,  // every connected idle channel, in channel order
    ChannelOne,   // channel 1 alone, and only while it is idle
    Connected,    // every connected channel, each by its own rules (the firmware upgrade)
    Unit,         // the units run it themselves and report each part (off-line runs)
};

struct CommandRow {
    CommandId id;
    const char* word;      // "auto": the tools' word and the records' command name
    const char* button;    // the window's button, or "" when it has none
    const char* menu;      // the window's menu item, or ""
    const char* shortcut;  // the menu item's shortcut ("F5", "Ctrl+O"), or ""
    const char* keys;      // keys the main window takes for it wherever the focus is, or ""
    CommandScope scope;
    // The operation code a run of this command alone is recorded under; kNoOperation for a
    // command whose runs are chains (auto) or the units' own (off-line).
    std::uint8_t operation;
    // Before it starts, in this order: a separator line, the focus on the command buttons,
    // the records gate, the part gate, the image gate, the settings snapshot.
    bool separator;
    bool focus;
    bool recordsGate;
    bool chipGate;
    bool imageGate;
    bool snapshot;
    // Counts: an ended run of it is a part (the yield, the Production page, the hourly and
    // per-job counts of the journal, the central queries); a run of it is one the hold judges
    // its socket by. An interruption is neither, whatever the command.
    bool countsAsPart;
    bool judgesSocket;
    // A held channel is passed over by this command.
    bool passesOverHeld;
};

inline constexpr std::uint8_t kNoOperation = 0xFF;

std::span<const CommandRow> CommandTable();
const CommandRow& CommandOf(CommandId id);
// The row of a tools' word; null for a word that names no command.
const CommandRow* FindCommand(std::string_view word);
// The row a lone operation of this code is recorded under; null when none is.
const CommandRow* CommandOfOperation(std::uint8_t op);
// The words of the rows a column selects, as an SQL list of literals: "'auto', 'program'".
// The words are the table's own, never outside input.
std::string SqlWordList(bool CommandRow::*column);

// Whether a record of this command and stored result ("ok", "interrupted", ...) is a part: the
// command counts as one and the operator did not interrupt it.
bool IsPart(std::string_view command, std::string_view result);
// The same as an SQL condition over the command and result columns of a row; prefix names the
// row ("r.", "NEW.") or is empty.
std::string SqlPartCondition(std::string_view prefix);

}  // namespace vexlon
