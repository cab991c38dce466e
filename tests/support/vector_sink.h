// A record sink that keeps what it is handed, for tests.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/record.h"

namespace vexlon::test {

class VectorSink : public RecordSink {
  public:
    std::vector<Record> records;
    std::vector<std::pair<RecordJob, std::uint32_t>> serials;
    void Put(const Record& record) override { records.push_back(record); }
    void SerialAdvanced(const RecordJob& job, std::uint32_t next) override {
        serials.emplace_back(job, next);
    }
};

}  // namespace vexlon::test
