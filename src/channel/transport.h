// The byte stream of each channel's port: the receive path with its frame loop, identification
// of a programmer unit, the device search, hang-ups and receive errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexlon {

// The information line for a port the user may not open: port path, device name.
inline constexpr const char* kNoPermissionLine =
    "Port %s (%s) cannot be opened: no permission to use it";

// The device names of the units' ports; the search asks no other port.
inline constexpr const char* kDevicePrefix = "\\Device\\VCP";

struct Host;

// Receive-data event of channel ch: collects the bytes, cuts every complete frame and hands it
// to HandleReply (Connected) or IdentifyReply (not Connected); keeps an incomplete frame.
void ReceiveData(Host& host, int ch, const std::uint8_t* data, std::size_t count);
// Receive-error event: drops the waiting bytes and ends the running operation as failed.
void ReceiveError(Host& host, int ch);
// Hang-up event: says so in the log, closes the port, disconnects the channel and removes its
// port-list entry. A running operation ends later, by its time-out.
void Hangup(Host& host, int ch);

// One cut frame of a channel that is not yet Connected.
void IdentifyReply(Host& host, int ch);
// Writes the sync frame that asks the unit to identify itself.
void SendSync(Host& host, int ch);

// Adds every usable port to the port list and sets its display text.
// Ports the user may not open are named in an information line each time. Lists none while
// another program holds the units (Host::claimUnits).
void EnumeratePorts(Host& host);
// Binds channel ch to the port, with the socket the last enumeration found for it (the port
// name when it found none).
void BindPort(Host& host, int ch, const std::string& portName);
// The device search: closes, lists, opens and syncs the ports of channels 1 .. ChannelCount.
// While another program holds the units it touches no port and says why in a line and a box.
void DiscoverDevices(Host& host);

// Writes a packet of the given length from the channel's packet buffer as a frame.
bool WritePacket(Host& host, int ch, std::size_t length);

}  // namespace vexlon
