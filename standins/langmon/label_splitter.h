// Cuts a print job's byte stream into the pieces the language monitor sends
// one at a time: a label (its "PRS", "DTI" and "EOP" records), or a record
// on its own ("FES", "CTS", a program or a request). The printer's framing
// gives each record's size: the spec records by model, the image block by
// its raster lines (each begins with two zero bytes), a program by its
// 4-byte size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace langmon {

inline constexpr int kModelCount = 4;
// The record header's prefix of a model (0-3: KV-730Ne, KV-5200T, KV-5200T
// 24dpm, KV-8800T): its two-letter code and "200".
std::string_view ModelPrefix(int model);

struct JobPiece {
  std::string bytes;
  bool label = false;      // ends with an "EOP" record
  bool peel = false;       // the label's spec record asks for peeling
  std::string feedRecord;  // a label's spec record as a "FES" feed frame
  int model = -1;          // 0-3 by the record header, -1 not known
};

class LabelSplitter {
 public:
  void feed(const std::uint8_t* data, std::size_t size) { buffer_.append(reinterpret_cast<const char*>(data), size); }
  // The next whole piece; nothing when more bytes are needed. Once the
  // stream is not in the printer's framing, everything that came is handed
  // out as it is.
  std::optional<JobPiece> next();
  // What is left at the end of the job, as it is.
  std::string rest();

 private:
  // The size of the frame at `at`, 0 when more bytes are needed, -1 when
  // it is not a frame of the printer's.
  long long frame_size(std::size_t at, int& model) const;

  std::string buffer_;
  bool raw_ = false;
};

}  // namespace langmon
