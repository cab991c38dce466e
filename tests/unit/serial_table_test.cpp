/*
 * Tests ParseSerialTable, which turns text of "device name = port path" lines into an ordered
 * device list plus per-line errors, and SerialTableLine, which writes one entry back as such a
 * line. Comment and blank lines are skipped, and whitespace around names, paths and CR line ends
 * is trimmed. A malformed line is recorded with its 1-based line number and dropped, while the
 * lines around it are still kept.
 */
#include "core/serial_table.h"

#include <gtest/gtest.h>

#include <string>

namespace vexlon {
namespace {

using namespace std::string_literals;

TEST(SerialTable, ReadsEntriesInOrderAndSkipsComments) {
    // Mixes CRLF and LF endings, '#' and ';' comments, a blank line, a leading tab, spaces around
    // '=', and a last line with no line end; all three entries must come out trimmed and in file
    // order.
    const std::string text =
        "# written by the simulator\r\n"
        "\\Device\\VCP1=/dev/pts/10\r\n"
        "\r\n"
        "  ; another comment\n"
        "\t\\Device\\Serial0 = /dev/ttyS0 \n"
        "\\Device\\VCP0=/dev/pts/9";  // no line end at the end of the file
    const SerialTable t = ParseSerialTable(text);
    EXPECT_TRUE(t.errors.empty());
    ASSERT_EQ(t.devices.size(), 3u);
    EXPECT_EQ(t.devices[0], (SerialDevice{"\\Device\\VCP1", "/dev/pts/10"}));
    EXPECT_EQ(t.devices[1], (SerialDevice{"\\Device\\Serial0", "/dev/ttyS0"}));
    EXPECT_EQ(t.devices[2], (SerialDevice{"\\Device\\VCP0", "/dev/pts/9"}));
}

TEST(SerialTable, MalformedLinesAreSkippedWithTheirNumber) {
    const struct {
        std::string line;
        std::string message;
    } cases[] = {
        {"\\Device\\VCP0 /dev/pts/3", "no '=' between device name and port path"},
        {"=/dev/pts/3", "no device name before '='"},
        {"  \t= /dev/pts/3", "no device name before '='"},
        {"\\Device\\VCP0=", "no port path after '='"},
        {"\\Device\\VCP0=  \r", "no port path after '='"},
        {"\\Device\\VCP0=/dev/pts/3\0x"s, "contains a NUL byte"},
    };
    for (const auto& c : cases) {
        // The bad line comes third, after a good line and a blank one, so an expected number of 3
        // shows that blank lines are counted. The NUL case keeps its byte only because of the s
        // suffix.
        const SerialTable t = ParseSerialTable("\\Device\\VCP7=/dev/pts/1\n\n" + c.line +
                                               "\n\\Device\\VCP8=/dev/pts/2\n");
        ASSERT_EQ(t.errors.size(), 1u) << c.line;
        EXPECT_EQ(t.errors[0].line, 3u) << c.line;
        EXPECT_EQ(t.errors[0].Text(), "serial device table line 3: " + c.message);
        // The lines around the bad one are kept.
        ASSERT_EQ(t.devices.size(), 2u) << c.line;
        EXPECT_EQ(t.devices[1].portName, "/dev/pts/2");
    }
}

TEST(SerialTable, PathMayHoldEqualsSignAndWrittenLinesReadBack) {
    const SerialDevice d{"\\Device\\VCP3", "/dev/serial/by-id/a=b"};
    // The path holds '=', so reading it back intact shows that only the first '=' splits the name
    // from the path.
    const SerialTable t = ParseSerialTable(SerialTableLine(d) + "\n");
    ASSERT_EQ(t.devices.size(), 1u);
    EXPECT_EQ(t.devices[0], d);
}

}  // namespace
}  // namespace vexlon
