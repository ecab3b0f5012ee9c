/*
 * Manages the output folder: Output::open creates it, opens records.jsonl for appending and sets
 * the label and program counters past the highest numbers already on disk. log appends one flushed
 * JSON line per record. save_label and save_program each take the next number from their own
 * counter and write one file. The counters live in the Output object, so numbering is only
 * continuous while the same object does all the saving.
 */
#include "output.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace kvprinter {
namespace {

// The highest number of the files "<stem>-NNNN<extension>" in the folder.
int last_number(const std::filesystem::path& dir, const std::string& stem, const std::string& extension) {
  // A folder that cannot be listed yields 0, so numbering starts again at 1.
  int last = 0;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
    const std::string name = entry.path().filename().string();
    // Keeps only names of the form stem, dash, digits, extension. With stem "label" and ".png",
    // "label-0012.png" gives 12. "label-.png" fails the length test, and "label-x1.png" fails the
    // digit test.
    if (name.size() <= stem.size() + 1 + extension.size() || name.compare(0, stem.size() + 1, stem + "-") != 0 ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
      continue;
    const std::string digits = name.substr(stem.size() + 1, name.size() - stem.size() - 1 - extension.size());
    // Fewer than nine digits keeps atoi within int range, since 99999999 is the largest value
    // accepted.
    if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() < 9)
      last = std::max(last, std::atoi(digits.c_str()));
  }
  return last;
}

}  // namespace

std::optional<Output> Output::open(const std::filesystem::path& dir, std::string& error) {
  std::error_code code;
  // An existing folder is not an error; the error code is only used to explain a log file that
  // will not open.
  std::filesystem::create_directories(dir, code);
  Output output;
  output.dir_ = dir;
  output.log_.reset(std::fopen((dir / kLogName).c_str(), "a"));
  if (!output.log_) {
    error = "cannot open " + (dir / kLogName).string() + (code ? ": " + code.message() : std::string());
    return std::nullopt;
  }
  // New files follow the highest existing number, so after label-0007.png the next label is
  // label-0008.png, and gaps below it are never filled.
  output.labels_ = last_number(dir, "label", ".png");
  output.programs_ = last_number(dir, "program", ".bin");
  return output;
}

void Output::log(const JsonObject& line) {
  const std::string text = line.str() + "\n";
  std::fwrite(text.data(), 1, text.size(), log_.get());
  // Each line is flushed as it is written, so the log is complete up to the last record even if
  // the process is killed.
  std::fflush(log_.get());
}

std::string Output::next_name(const char* stem, const char* extension, int& counter) {
  char name[64];
  // %04d only sets a minimum width, so label 12345 becomes label-12345.png. The counter advances
  // even when the write later fails, so that number is skipped.
  std::snprintf(name, sizeof name, "%s-%04d%s", stem, ++counter, extension);
  return name;
}

std::string Output::save_label(const DotImage& image, std::string& error) {
  const std::string name = next_name("label", ".png", labels_);
  return write_png((dir_ / name).string(), image, error) ? name : std::string();
}

std::string Output::save_program(std::span<const std::uint8_t> program, std::string& error) {
  const std::string name = next_name("program", ".bin", programs_);
  std::ofstream file(dir_ / name, std::ios::binary);
  file.write(reinterpret_cast<const char*>(program.data()), static_cast<std::streamsize>(program.size()));
  // flush returns the stream, and its state covers both a file that did not open and a write that
  // failed.
  if (file.flush()) return name;
  error = "cannot write " + (dir_ / name).string();
  return {};
}

}  // namespace kvprinter
