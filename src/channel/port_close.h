// Closing the channels' ports without losing the last request: what is queued for them is
// written out first, all ports at once, within a short bound.
#pragma once

namespace vexlon {

struct Host;

// How long the ports together may take to write out what is queued before they close.
inline constexpr unsigned kCloseWriteOutMs = 200;

// Closes the open ports of channels first .. last after writing out what is queued for them.
void ClosePorts(Host& host, int first, int last);

}  // namespace vexlon
