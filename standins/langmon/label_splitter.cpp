#include "label_splitter.h"

#include <array>
#include <string_view>

namespace langmon {
namespace {

constexpr char STX = 0x02, ETX = 0x03;

struct ModelFrames {
  std::string_view prefix;
  std::size_t specRecord;  // "PRS" and "FES"
  std::size_t rasterLine;  // two zero bytes and the head's bytes
  std::size_t peelOffset;  // in the spec record
};

// By model: KV-730Ne, KV-5200T, KV-5200T 24dpm, KV-8800T.
constexpr std::array<ModelFrames, kModelCount> kModels{{
    {"73200", 180, 2 + 80, 27},
    {"52200", 260, 2 + 192, 27},
    {"5F200", 262, 2 + 336, 29},
    {"8T200", 208, 2 + 120, 27},
}};

constexpr std::size_t kHeader = 9;         // STX and the 8-byte record header
constexpr std::size_t kRasterHeader = 13;  // STX, header, four zero bytes
constexpr std::size_t kLargestProgram = 64u << 20;
constexpr std::size_t kMostRasterLines = 65535;  // a spec record counts them in 16 bits

bool Upper(char c) { return c >= 'A' && c <= 'Z'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string_view ModelPrefix(int model) { return kModels[static_cast<std::size_t>(model)].prefix; }

long long LabelSplitter::frame_size(std::size_t at, int& model) const {
  const std::string_view data = std::string_view(buffer_).substr(at);
  if (data.size() < kHeader) return 0;
  if (data[0] != STX) return -1;
  // A request: STX, four length digits, the record, ETX (a print record
  // has letters where a request has its model prefix).
  const bool print = Upper(data[6]) && Upper(data[7]) && Upper(data[8]);
  if (!print && Digit(data[1]) && Digit(data[2]) && Digit(data[3]) && Digit(data[4])) {
    const std::size_t length = std::stoul(std::string(data.substr(1, 4)));
    return data.size() < 1 + 4 + length + 1 ? 0 : static_cast<long long>(1 + 4 + length + 1);
  }
  model = -1;
  for (std::size_t i = 0; i < kModels.size(); ++i)
    if (data.substr(1, 5) == kModels[i].prefix) model = static_cast<int>(i);
  if (model < 0 || !print) return -1;
  const ModelFrames& frames = kModels[static_cast<std::size_t>(model)];
  const std::string_view command = data.substr(6, 3);
  std::size_t size = 0;
  if (command == "PRS" || command == "FES") {
    size = 1 + frames.specRecord + 1;
  } else if (command == "EOP") {
    size = 1 + 12 + 1;
  } else if (command == "CTS") {
    size = 1 + 8 + 1;
  } else if (command == "IDS") {
    if (data.size() < 13) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(data[i])); };
    const std::size_t program = (byte(9) << 24) | (byte(10) << 16) | (byte(11) << 8) | byte(12);
    // Nothing that large is a program; it is not gathered.
    if (program > kLargestProgram) return -1;
    size = 1 + 12 + program + 1;
  } else if (command == "DTI") {
    std::size_t line = kRasterHeader;
    for (std::size_t lines = 0; lines <= kMostRasterLines; ++lines, line += frames.rasterLine) {
      if (data.size() <= line) return 0;
      if (data[line] == ETX) return static_cast<long long>(line + 1);
      if (data[line] != 0) return -1;
    }
    return -1;
  } else {
    return -1;
  }
  if (data.size() < size) return 0;
  return data[size - 1] == ETX ? static_cast<long long>(size) : -1;
}

std::optional<JobPiece> LabelSplitter::next() {
  if (raw_) {
    if (buffer_.empty()) return std::nullopt;
    JobPiece piece;
    piece.bytes.swap(buffer_);
    return piece;
  }
  JobPiece piece;
  std::size_t spec = std::string::npos;
  std::size_t at = 0;
  while (at < buffer_.size()) {
    int model = -1;
    const long long size = frame_size(at, model);
    if (size == 0) return std::nullopt;
    if (size < 0) {
      raw_ = true;
      return next();
    }
    const std::string_view command = std::string_view(buffer_).substr(at + 6, 3);
    if (command == "PRS") spec = at;
    at += static_cast<std::size_t>(size);
    if (spec == std::string::npos || command == "EOP") {
      // A record outside a page stands alone; a page ends with its "EOP".
      piece.label = command == "EOP" && spec != std::string::npos;
      piece.model = model;
      if (piece.label) {
        const ModelFrames& frames = kModels[static_cast<std::size_t>(model)];
        piece.peel = buffer_[spec + 1 + frames.peelOffset] != '0';
        piece.feedRecord = buffer_.substr(spec, 1 + frames.specRecord + 1);
        piece.feedRecord.replace(6, 3, "FES");
      }
      piece.bytes = buffer_.substr(0, at);
      buffer_.erase(0, at);
      return piece;
    }
  }
  return std::nullopt;
}

std::string LabelSplitter::rest() {
  std::string left;
  left.swap(buffer_);
  return left;
}

}  // namespace langmon
