// Building what the printer receives, by the rules of the command stream and
// the device channel, and reading back what the printer stand-in wrote.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <thread>
#include <string>
#include <vector>

#include "json.h"
#include "models.h"
#include "output.h"
#include "server.h"
#include "session.h"

namespace kvtest {

using Bytes = std::string;  // byte strings are easiest to build as text

inline const char STX = '\x02';
inline const char ETX = '\x03';

inline std::span<const std::uint8_t> bytes_of(const Bytes& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// A spec record of the model with every field "0…", the constants and the
// head width in place, then `texts` written at their record offsets.
inline Bytes spec_record(const kvprinter::ModelInfo& model, const char* command,
                         const std::map<int, std::string>& texts = {}) {
  Bytes record(model.specRecordSize, '0');
  record.replace(0, 5, model.prefix);
  record.replace(5, 3, command);
  switch (model.model) {
    case kvprinter::Model::Kv730Ne:
      record.replace(112, 3, "010");
      record.replace(120, 2, "50");
      record.replace(135, 2, "50");
      record.replace(172, 4, "0640");
      break;
    case kvprinter::Model::Kv8800T: record.replace(172, 4, "0960"); break;
    case kvprinter::Model::Kv5200T: record.replace(252, 4, "1536"); break;
    case kvprinter::Model::Kv5200T24: record.replace(253, 4, "2688"); break;
  }
  for (const auto& [offset, text] : texts) record.replace(static_cast<std::size_t>(offset), text.size(), text);
  return record;
}

// Offsets of the fields a test job sets, per model.
struct PageFields {
  int width, length, gap, copies, totalLines, totalLinesWidth;
};
inline PageFields page_fields(const kvprinter::ModelInfo& model) {
  switch (model.model) {
    case kvprinter::Model::Kv730Ne: return {8, 12, 16, 36, 176, 4};
    case kvprinter::Model::Kv8800T: return {8, 12, 16, 36, 176, 4};
    case kvprinter::Model::Kv5200T: return {8, 12, 16, 41, 256, 4};
    case kvprinter::Model::Kv5200T24: return {8, 12, 17, 43, 257, 5};
  }
  return {};
}

inline std::string digits(long long value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*lld", width, value);
  return text;
}

inline Bytes frame(const Bytes& record) { return STX + record + ETX; }

// STX, the record length as 4 digits, the record, ETX.
inline Bytes request_frame(const Bytes& record) { return STX + digits(static_cast<long long>(record.size()), 4) + record + ETX; }

inline Bytes request(const kvprinter::ModelInfo& model, const char* mnemonic, const Bytes& parameters = {}) {
  return Bytes(model.prefix) + Bytes(mnemonic, 3) + parameters;
}

inline std::uint8_t reversed(std::uint8_t byte) {
  std::uint8_t out = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (byte & (1 << bit)) out |= static_cast<std::uint8_t>(0x80 >> bit);
  return out;
}

// One raster line on the wire: the row composed into the head width behind
// a left margin of `margin` dots, then sent as pairs from the end, each
// byte bit-reversed, after two zero bytes.
inline Bytes raster_line(const kvprinter::ModelInfo& model, const std::vector<std::uint8_t>& row, int margin) {
  const std::size_t n = model.headWidthBytes();
  std::vector<std::uint8_t> composed(n, 0);
  const int shift = margin % 8;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const std::size_t at = static_cast<std::size_t>(margin / 8) + i;
    composed[at] |= static_cast<std::uint8_t>(row[i] >> shift);
    if (shift && i + 1 < row.size()) composed[at + 1] |= static_cast<std::uint8_t>(row[i] << (8 - shift));
  }
  Bytes line(2, '\0');
  for (std::size_t k = 0; k < n / 2; ++k) {
    line += static_cast<char>(reversed(composed[n - 2 - 2 * k]));
    line += static_cast<char>(reversed(composed[n - 1 - 2 * k]));
  }
  return line;
}

inline Bytes blank_lines(const kvprinter::ModelInfo& model, int count) {
  return Bytes(static_cast<std::size_t>(count) * model.rasterLineSize(), '\0');
}

inline Bytes raster_block(const kvprinter::ModelInfo& model, const Bytes& lines) {
  return frame(Bytes(model.prefix) + "DTI" + Bytes(4, '\0') + lines);
}

inline Bytes end_of_page(const kvprinter::ModelInfo& model, int copies) {
  return frame(Bytes(model.prefix) + "EOP" + digits(copies, 4));
}

// A picture read back as rows of booleans, true where black.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> gray;
  bool black(int x, int y) const { return gray[static_cast<std::size_t>(y * width + x)] == 0; }
};

inline std::optional<Picture> read_picture(const std::filesystem::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_GRAY;
  Picture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.gray.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.gray.data(), 0, nullptr)) return std::nullopt;
  return picture;
}

// The lines of the record log, parsed.
inline std::vector<kvprinter::JsonValue> log_lines(const std::filesystem::path& dir) {
  std::vector<kvprinter::JsonValue> lines;
  std::ifstream file(dir / kvprinter::kLogName);
  std::string text, error;
  while (std::getline(file, text))
    if (auto value = kvprinter::parse_json(text, error)) lines.push_back(std::move(*value));
  return lines;
}

inline const kvprinter::JsonValue* member(const kvprinter::JsonValue& object, std::string_view name) {
  for (const auto& [key, value] : object.members)
    if (key == name) return &value;
  return nullptr;
}

inline std::string text_of(const kvprinter::JsonValue& object, std::string_view name) {
  const kvprinter::JsonValue* value = member(object, name);
  return value ? value->string : std::string();
}

inline long long number_of(const kvprinter::JsonValue& object, std::string_view name) {
  const kvprinter::JsonValue* value = member(object, name);
  return value ? value->integer : -1;
}

// A client connection to the printer on loopback.
class Socket {
 public:
  explicit Socket(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A safety net against a hang, not a measure of anything.
    const timeval limit{20, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    error_ = connected_ ? 0 : errno;
  }
  ~Socket() { ::close(fd_); }
  bool connected() const { return connected_; }
  int error() const { return error_; }

  bool send(const Bytes& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Up to n bytes, fewer when the printer closes first.
  Bytes receive(std::size_t n) {
    Bytes bytes;
    char buffer[4096];
    while (bytes.size() < n) {
      const ssize_t got = ::recv(fd_, buffer, std::min(sizeof buffer, n - bytes.size()), 0);
      if (got <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
  }
  // Ends our side and waits until the printer has taken everything and
  // closed its side; returns what it still sent.
  Bytes finish() {
    ::shutdown(fd_, SHUT_WR);
    return receive(1 << 20);
  }

 private:
  int fd_;
  bool connected_ = false;
  int error_ = 0;
};

// A folder of its own for each test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/kvprinter-test-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A printer of one model writing into its own folder.
struct TestPrinter {
  explicit TestPrinter(kvprinter::Model model, const kvprinter::PrinterState* state = nullptr)
      : printer{kvprinter::model_info(model),
                state ? *state : kvprinter::default_state(kvprinter::model_info(model)), open_output(dir)} {}

  static kvprinter::Output open_output(const TempDir& dir) {
    std::string error;
    return std::move(*kvprinter::Output::open(dir.path(), error));
  }

  // Feeds a whole stream to one session and ends it; returns the replies.
  Bytes run(const Bytes& stream, kvprinter::Channel channel = kvprinter::Channel::File) {
    kvprinter::Session session(printer, channel);
    Bytes replies = session.feed(bytes_of(stream));
    session.finish();
    error = session.error();
    return replies;
  }

  std::vector<kvprinter::JsonValue> records(std::string_view type) const {
    std::vector<kvprinter::JsonValue> found;
    for (auto& line : log_lines(dir.path()))
      if (text_of(line, "record") == type) found.push_back(line);
    return found;
  }

  TempDir dir;
  kvprinter::Printer printer;
  std::optional<kvprinter::StreamError> error;
};

// A printer serving in a thread of the test until it is halted or goes.
class ServingPrinter {
 public:
  ServingPrinter(kvprinter::Model model, const kvprinter::ServerOptions& options,
                 const kvprinter::PrinterState* state = nullptr)
      : printer(model, state) {
    server = std::make_unique<kvprinter::Server>(printer.printer, options);
    std::string error;
    opened = server->open(error);
    EXPECT_TRUE(opened) << error;
    EXPECT_EQ(::pipe(stop), 0);
    if (opened) thread = std::thread([this] { server->run(stop[0]); });
  }
  ~ServingPrinter() {
    halt();
    ::close(stop[0]);
    ::close(stop[1]);
  }
  void halt() {
    if (!thread.joinable()) return;
    EXPECT_EQ(::write(stop[1], "x", 1), 1);
    thread.join();
  }

  TestPrinter printer;
  std::unique_ptr<kvprinter::Server> server;
  bool opened = false;
  int stop[2] = {-1, -1};
  std::thread thread;
};

}  // namespace kvtest
