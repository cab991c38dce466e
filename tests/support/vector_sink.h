// A record sink that keeps what it is handed, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/record.h"

namespace vexlon::test {

class VectorSink : public RecordSink {
  public:
    std::vector<Record> records;
    std::vector<std::pair<std::string, std::uint32_t>> serials;  // space key, next
    std::vector<std::pair<std::string, std::uint32_t>> kept;     // before each download
    void Put(const Record& record) override { records.push_back(record); }
    void SerialAdvanced(const std::string& space, std::uint32_t next) override {
        serials.emplace_back(space, next);
    }
    bool KeepNextSerial(const std::string& space, std::uint32_t next, std::string*) override {
        kept.emplace_back(space, next);
        return true;
    }
};

}  // namespace vexlon::test
