// Requests to the printer over its device and its framed replies: STX, the
// record's length as four digits, the record, ETX, in both directions (the
// language monitor's framing).
#pragma once
#include <pappl/pappl.h>
#include <windows.h>

#include <span>
#include <string_view>
#include <vector>

namespace kv::app {

inline constexpr size_t kLengthDigits = 4;
constexpr size_t FramedSize(size_t record) { return 1 + kLengthDigits + record + 1; }

// A request record framed for the printer.
std::vector<BYTE> FramedRequest(std::string_view record);
// Sends a framed request and reads the framed reply into `reply`, whose
// size is the reply's; the bytes read (fewer when the printer went quiet:
// the device's reads give up after their own time limit).
size_t Converse(pappl_device_t* device, std::span<const BYTE> request, std::span<BYTE> reply);
// The record of a framed reply of `length` bytes, or an empty span for a
// reply that is not one.
std::span<const BYTE> ReplyRecord(std::span<const BYTE> framed, size_t length);

}  // namespace kv::app
