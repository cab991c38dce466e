// The text of vexlon-sim --help.
#include "sim_options.h"
#include "unit_factory.h"

namespace vexlon::sim {

// Builds the usage text from two raw string literals joined around ModelFaultHelp(). The fault
// kinds that the unit model carries out are therefore listed between the server's own hang-up
// faults and the note on the table. The first literal starts right after R"( so the text begins
// with "Usage:". Each literal ends with a newline, which keeps the inserted help on lines of its
// own.
std::string HelpText() {
    // The text describes behaviour that other code carries out, and it must stay in step with that
    // code. The 11 microseconds a byte is LinePacer::kByteMicros. The table lines are the
    // \Device\VCP names that main builds from each unit's number minus one and its port's
    // HostName. hangup-at-step counts request frames the way ServedUnit::BytesBeforeHangupStep
    // does: a 0xC0 opens a frame, and a later 0xC0 after at least one byte closes it and counts as
    // one step.
    return R"(Usage: vexlon-sim [options]

Serves simulated Vexlon200RNQ programmer units on pseudo-terminals, one unit per terminal (on
Windows, on the far ends of virtual COM-port pairs, one unit per pair), and writes a serial
device table that tells the host where they are. Runs until interrupted (Ctrl+C, SIGINT or
SIGTERM; on Windows Ctrl+C, Ctrl+Break or closing the console), then removes the table.

Options:
  --units N           serve N units, 1 to 8 (default 8; on Windows, one per --com-pair)
  --com-pair HOSTEND:SIMEND
                      Windows only, and needed there: serve a unit on the COM port SIMEND, one
                      end of a virtual COM-port pair (com0com or another driver), for the host
                      on the pair's other end HOSTEND, e.g. COM10:COM11; once per unit, in unit
                      order. The table names HOSTEND
  --pace              carry bytes no faster than a 1,000,000 baud line with 8 data bits, no
                      parity and 2 stop bits does: 11 microseconds a byte (the default)
  --no-pace           carry bytes as fast as the terminals take them (for tests)
  --latency-timer MS  send each unit's bytes to the host the way a USB serial adapter with this
                      latency timer does: in packets of 62 bytes, a partial packet when the
                      timer expires; 0 to 255 (default 0: no adapter, bytes go as the line
                      carries them). Real adapters run at 16 by default, 1 when the host asks
                      for low latency
  --chip-state STATE  the chip in every unit's socket: blank (default), programmed,
                      read-protected or write-protected
  --fault UNIT:KIND[:ARG][@WHERE]
                      inject a fault into unit UNIT (1 to N); may be given more than once
  --report-interval MS
                      in off-line programming, put a part into each unit's socket every MS
                      milliseconds (default 2000; 0: never); each part's run sends its run
                      reports. Parts go in once the host has started off-line programming
                      (Start Off-line); a unit that a download restarted waits for that
  --parts-after-download
                      put parts into the sockets of units that a download restarted as well,
                      every --report-interval, without waiting for Start Off-line
  --table PATH        write the serial device table to PATH (default: serial-devices.table in
                      a fresh folder in the temporary directory, $TMPDIR; %TEMP% on Windows)
  --event-log PATH    write one line per request a unit takes to PATH, "unit N REQUEST" with
                      the request names below, as soon as the unit has taken it
  --config-log PATH   write every configuration block a unit takes to PATH as it takes it, one
                      line "unit N" and the block's 512 bytes in hex, unscrambled
  --write-firmware PATH
                      write a programmer firmware file made for the simulated units to PATH
                      (name it VexlonRNQ.FWR in the host's start folder) and serve no unit
  -h, --help          show this text

Fault kinds carried out by the server:
  hangup-after:SECONDS
                      the unit's port closes SECONDS (fractions allowed) after the unit
                      first hears from the host, as when a USB cable is pulled
  hangup-at-step:N    the port closes when the N-th request frame arrives, instead of the
                      unit answering it; the sync frame of the device search is step 1
)" + ModelFaultHelp() +
           R"(
The serial device table holds one line per unit, "\Device\VCP<n>=<terminal>" (on Windows
"\Device\VCP<n>=<HOSTEND>") with n from 0. Start the host with the environment variable
VEXLON_SERIAL_TABLE set to the table's path.
)";
}

}  // namespace vexlon::sim
