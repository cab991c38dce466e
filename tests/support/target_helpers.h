// Helpers for the target tests: choosing a part through the chip dialog, a scratch folder, and
// tiny writers of Intel HEX, S-record and binary files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "temp_dir.h"

namespace vexlon::test {

// Opens the chip dialog, picks the named part and confirms it with OK.
void SelectPart(HostFixture& fx, const std::string& name);

// A fresh folder for the files of a test, and a writer of files into it.
class ScratchDir : public TempDir {
  public:
    std::string PathOf(const std::string& name) const { return *this / name; }
    // Writes the bytes to a file of the folder and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        WriteFileBytes(PathOf(name), bytes);
        return PathOf(name);
    }
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        return Write(name, std::string(bytes.begin(), bytes.end()));
    }
};

// A host after start-up (chip defaults set) with a scratch folder for files.
struct TargetFixture : HostFixture {
    TargetFixture();
    ScratchDir dir;
};

// Intel HEX text of data at address: an extended linear address record, data records of up to
// 16 bytes, and the end record.
std::string IntelHex(std::uint32_t address, const std::vector<std::uint8_t>& data);
// Motorola S-record text of data at address: S3 records and an S7 end record.
std::string SRecords(std::uint32_t address, const std::vector<std::uint8_t>& data);

}  // namespace vexlon::test
