// The socket a unit sits in, told apart from its channel number: channels are numbered over the
// units that answered a search, so one missing unit moves the later ones down, while the
// adapter a unit hangs on stays where it is.
#pragma once

#include <string>

namespace vexlon {

// Where the system describes its ports: the folder that stands for /sys/class/tty and udev's
// folder of links by physical path (/dev/serial/by-path).
struct SocketFolders {
    std::string ttyClass = "/sys/class/tty";
    std::string byPath = "/dev/serial/by-path";
};

// The stable identity of the port named ttyName ("ttyUSB0"): the USB adapter's serial number
// (with "-if" and the interface number on an adapter of several ports, which share one serial
// number), else the name of udev's link by physical path, else empty: the caller falls back to
// the port's name.
std::string SocketOfTty(const SocketFolders& folders, const std::string& ttyName);

}  // namespace vexlon
