#include "app_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "settings/spec_record.h"

namespace kv::app {

std::vector<BYTE> FramedRequest(std::string_view record) {
  char digits[kLengthDigits + 1];
  std::snprintf(digits, sizeof digits, "%04zu", std::min<size_t>(record.size(), 9999));
  std::vector<BYTE> wire = {kRecordStart};
  wire.insert(wire.end(), digits, digits + kLengthDigits);
  wire.insert(wire.end(), record.begin(), record.end());
  wire.push_back(kRecordEnd);
  return wire;
}

size_t Converse(pappl_device_t* device, std::span<const BYTE> request, std::span<BYTE> reply) {
  if (papplDeviceWrite(device, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return 0;
  papplDeviceFlush(device);
  size_t got = 0;
  for (ssize_t n = 1; got < reply.size() && n > 0; got += static_cast<size_t>(n))
    n = std::max<ssize_t>(papplDeviceRead(device, reply.data() + got, reply.size() - got), 0);
  return got;
}

std::span<const BYTE> ReplyRecord(std::span<const BYTE> framed, size_t length) {
  char digits[kLengthDigits + 1];
  std::snprintf(digits, sizeof digits, "%04zu", length);
  if (framed.size() != FramedSize(length) || framed.front() != kRecordStart ||
      framed.back() != kRecordEnd || std::memcmp(framed.data() + 1, digits, kLengthDigits) != 0)
    return {};
  return framed.subspan(1 + kLengthDigits, length);
}

}  // namespace kv::app
