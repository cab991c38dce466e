// Where the channel operations hand over to the parts that own the images and the serial
// numbers. Each is called from one place only.
#pragma once

namespace vexlon {

struct Host;

// An automatic run finished a part: the serial number moves on to the next part.
void OnAutoRunCompleted(Host& host);
// Reading the chip filled the image buffer: the Main Flash grid shows it.
void OnMainFlashRead(Host& host);
// Reading the chip filled the NVM buffer: the NVM Data grid shows it.
void OnDataAreaRead(Host& host);

}  // namespace vexlon
