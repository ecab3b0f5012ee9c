// Splits a printer stream back into its records. Raster lines begin with two
// zero bytes, so the ETX that ends an image block cannot be mistaken for
// the start of a line.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "settings/catalogue.h"

namespace driver_test {

struct Record {
  std::string command;
  std::vector<BYTE> bytes;               // without STX and ETX; for "DTI" the 12-byte header
  std::vector<std::vector<BYTE>> lines;  // "DTI": the raster lines, each 2 + head width bytes
};

// Head width in bytes of the model whose prefix begins the record.
inline size_t HeadBytesOf(const BYTE* prefix) {
  for (const auto& model : kv::kModels)
    if (std::memcmp(prefix, model.recordPrefix, 5) == 0) return static_cast<size_t>(model.headWidthDots) / 8;
  return 0;
}

inline std::vector<Record> ParseStream(const std::vector<BYTE>& stream) {
  std::vector<Record> records;
  size_t at = 0;
  while (at < stream.size()) {
    if (stream[at] != 0x02 || stream.size() - at < 10) {
      ADD_FAILURE() << "no record at byte " << at;
      break;
    }
    Record record;
    record.command.assign(reinterpret_cast<const char*>(&stream[at + 6]), 3);
    size_t start = at + 1;
    if (record.command == "DTI") {
      size_t lineBytes = HeadBytesOf(&stream[start]) + 2;
      size_t next = start + 12;
      while (next < stream.size() && stream[next] != 0x03) {
        if (lineBytes == 2 || stream.size() - next < lineBytes || stream[next] != 0 || stream[next + 1] != 0) {
          ADD_FAILURE() << "broken raster line at byte " << next;
          return records;
        }
        record.lines.emplace_back(stream.begin() + next, stream.begin() + next + lineBytes);
        next += lineBytes;
      }
      record.bytes.assign(stream.begin() + start, stream.begin() + start + 12);
      at = next + 1;
    } else {
      size_t end = start;
      while (end < stream.size() && stream[end] != 0x03) ++end;
      record.bytes.assign(stream.begin() + start, stream.begin() + end);
      at = end + 1;
    }
    records.push_back(std::move(record));
  }
  return records;
}

inline std::string Commands(const std::vector<Record>& records) {
  std::string commands;
  for (const auto& record : records) commands += (commands.empty() ? "" : " ") + record.command;
  return commands;
}

// A decimal field of a record as text.
inline std::string Field(const Record& record, size_t offset, size_t width) {
  if (offset + width > record.bytes.size()) return "<outside the record>";
  return std::string(reinterpret_cast<const char*>(record.bytes.data() + offset), width);
}

}  // namespace driver_test
