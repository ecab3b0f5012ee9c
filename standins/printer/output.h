// The output folder: one PNG per printed label, received programs, and the
// record log (one JSON object per line, appended).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "json.h"
#include "png_writer.h"

namespace kvprinter {

inline constexpr const char* kLogName = "records.jsonl";

class Output {
 public:
  // Creates the folder when needed and opens the log for appending. Files
  // of earlier runs stay; new ones are numbered after them.
  static std::optional<Output> open(const std::filesystem::path& dir, std::string& error);

  void log(const JsonObject& line);
  // The new file's name within the folder, or "" with `error` set.
  std::string save_label(const DotImage& image, std::string& error);
  std::string save_program(std::span<const std::uint8_t> program, std::string& error);
  const std::filesystem::path& dir() const { return dir_; }

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::string next_name(const char* stem, const char* extension, int& counter);

  std::filesystem::path dir_;
  std::unique_ptr<std::FILE, Closer> log_;
  int labels_ = 0;
  int programs_ = 0;
};

}  // namespace kvprinter
