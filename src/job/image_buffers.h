// The host's memory images at work: loading object files into the image buffer and data files
// into the NVM buffer, the load report with its two checksums, the hex views and the saves.
// Every load is all or nothing: a file that is refused leaves the buffers as the flow left them
// before the file was read.
#pragma once

#include <cstdint>
#include <string>

namespace vexlon {

struct Host;

inline constexpr const char* kObjectFileFilter =
    "All Files (*.*)|*.*|All Binary Files (*.Bin)|*.Bin|All Intel Hex Files (*.Hex)|*.Hex|"
    "All Motorola Hex Files(*.S19)|*.S19;|All Hex/Binary Files (*.Hex,*.S1*,*.Bin)|"
    "*.Hex;*.S1*;*.Bin";
inline constexpr int kObjectFileFilterIndex = 5;
inline constexpr const char* kObjectFileDefaultExt = "*.BIN";
inline constexpr const char* kSaveFileFilter =
    "All Binary Files(*.BIN)|*.BIN|Intel Hex Files(*.HEX)|*.HEX|Motorola S-record "
    "Files(*.mot)|*.S19";
inline constexpr const char* kSaveFileDefaultExt = "*.bin";

// An object file's format, by the extension from the last point of its name on, in any case:
// .hex, .s1 and a digit (.s19 and its kin), .bin.
enum class ObjectFileKind { IntelHex, SRecord, Binary, Unknown };
ObjectFileKind ObjectFileKindOf(const std::string& path);

// The value a new object file starts from: 0x00 for the FG family, 0xFF otherwise.
std::uint8_t FillValue(const Host& host);

// While any channel is busy, no file may change the image under its running operation: true,
// with a box and a line, when a channel is busy.
bool LoadRefusedWhileBusy(Host& host);

// "&加载数据": the first object file, loaded over a fresh fill.
void FileOpenBtnClick(Host& host);
// The same without the file and placement dialogs: a binary file is placed at the typed
// address (empty: the part's flash start) as the placement dialog's OK takes it. False when the
// file was refused; the reason is in the image store's refusal and has been told.
bool OpenObjectFile(Host& host, const std::string& path, const std::string& placement);
// "加载更多数据": a further object file merged into the image.
void SpdBtnLoadMoreClick(Host& host);
// Reads one object file into the image buffer by its extension and refreshes report and grids.
// False when the file was refused (the operator has been told why).
// A binary file is placed through the placement dialog, or at *placement when it is given.
bool LoadObjectFile(Host& host, const std::string& path, const std::string* placement = nullptr);

// The BIN placement dialog: the field opens at flashStart; OK takes the typed target address,
// rounded down to 16 (said in a line when it was not a multiple), as binOffset from flashStart.
// An address that is not a number or that lies outside the part's main flash is not taken: OK
// then closes with Cancel and leaves the reason in the form's refusal.
void FormOfsAddrShow(Host& host);
void FormOfsAddrBitBtn1Click(Host& host);

// Both checksums over the image buffer from target address low to high, and the report lines.
void ReportImage(Host& host, std::uint32_t low, std::uint32_t high);
// The Main Flash grid from target address low to high.
void ShowImage(Host& host, std::uint32_t low, std::uint32_t high);
// The NVM Data grid, or its tab hidden when the part has no data area.
void ShowNvm(Host& host);

// "Load NVM Data File": a data file into the NVM buffer.
void LoadNVMDataFile1Click(Host& host);
// The same without the file dialog; false when the file was refused (and told why).
bool LoadDataFile(Host& host, const std::string& path);
// "&Save Memory to File": the main flash image as binary, Intel HEX or S-record.
void FileSaveBtnClick(Host& host);
// "Save NVM Data to File": the data area as a binary file.
void SaveNVMDatatoFile1Click(Host& host);

}  // namespace vexlon
