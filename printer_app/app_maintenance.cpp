// Maintenance requests of the page: the command set's builders and readers
// over the printer's device.
#include "app_maintenance.h"

#include <algorithm>
#include <cstring>

#include "app_device.h"
#include "commands.h"
#include "platform/text.h"

namespace kv::app {
namespace {

using maintenance::Command;
using maintenance::Reply;
using maintenance::Request;
using Rows = std::vector<std::pair<std::string, std::string>>;

std::string Utf8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

// One request and its reply (none for a command without one); false when
// the printer did not answer or rejected the request.
bool Ask(pappl_device_t* device, int model, Command command, const Request& request, Reply& reply,
         MaintenanceResult& result) {
  // Cleared first, so the bytes past the copied record are zero and a command with no reply leaves
  // an empty reply.
  reply = {};
  // Built from exactly three characters, so the command table's mnemonic needs no terminator; it
  // only names the request in the failure texts.
  const std::string mnemonic(maintenance::InfoOf(command).mnemonic, 3);
  // A builder that could not make the request gives a zero length; nothing is sent then.
  if (request.length == 0) {
    result.text = "The \"" + mnemonic + "\" request could not be built.";
    return false;
  }
  // The record size the reply has for this command and model; zero means the command has no reply,
  // so the buffer stays empty and only the request is sent.
  const DWORD length = maintenance::ReplyLength(command, model);
  std::vector<BYTE> framed(length ? FramedSize(length) : 0);
  // `got` is how many of the framed bytes came back, which tells "no answer" (zero) apart from a
  // malformed reply.
  const size_t got = Converse(device, FramedRequest(request.text()), framed);
  // An empty record means the framed bytes did not hold a record of the expected length.
  const std::span<const BYTE> record = ReplyRecord(std::span<const BYTE>(framed.data(), got), length);
  if (length && record.empty()) {
    result.text = got ? "The printer's reply to \"" + mnemonic + "\" could not be read."
                      : "The printer did not answer \"" + mnemonic + "\".";
    return false;
  }
  // Clamped to the reply's own buffer, so a longer record is cut rather than copied past `bytes`.
  reply.length = std::min<DWORD>(length, sizeof reply.bytes);
  if (reply.length) std::memcpy(reply.bytes, record.data(), reply.length);
  // Only a command with a reply is judged; one without succeeds once it is sent.
  if (length && maintenance::JudgeReply(command, model, reply) != maintenance::Verdict::Accepted) {
    result.text = "The printer refused \"" + mnemonic + "\".";
    return false;
  }
  return true;
}

// Rows in a fixed order. The cover row is shown only when the reader filled the cover state, and
// the last three rows only when it filled the printer state, so models that report less get a
// shorter table.
Rows Information(int model, const Reply& reply) {
  const maintenance::StatusDisplay s = maintenance::ReadStatusReply(model, reply);
  Rows rows = {{"Controller version", Utf8(s.controllerVersion)},
               {"BIOS version", Utf8(s.biosVersion)},
               {"Application version", Utf8(s.applicationVersion)},
               {"Gap sensor level", Utf8(s.gapLevel)},
               {"Mark sensor level", Utf8(s.markLevel)},
               {"Peel sensor level", Utf8(s.peelLevel)},
               {"Ribbon sensor level", Utf8(s.ribbonLevel)},
               {"Head resistance", Utf8(s.headResistance)},
               {"Head", Utf8(s.headState)}};
  if (!s.coverState.empty()) rows.emplace_back("Cover", Utf8(s.coverState));
  rows.insert(rows.end(), {{"Head temperature", Utf8(s.headTemperature)},
                           {"Outside temperature", Utf8(s.outsideTemperature)},
                           {"Stop position", Utf8(s.stopPosition)}});
  if (!s.printerState.empty())
    rows.insert(rows.end(), {{"Cutter unit level", Utf8(s.cutterUnitLevel)},
                             {"Device controller version", Utf8(s.deviceControllerVersion)},
                             {"Printer", Utf8(s.printerState)}});
  return rows;
}

// A count of zero gives a single "all good" row.
Rows HeadCheck(const Reply& reply) {
  const maintenance::HeadCheckReply check = maintenance::ReadHeadCheckReply(reply);
  if (check.count == 0) return {{"Heating elements", "all good"}};
  std::string dots;
  // Bounded by both the count and the listed dots. A count of 5 with 3 dots listed shows "5" and
  // three positions, such as "12, 40, 77".
  for (int i = 0; i < std::min<int>(check.count, static_cast<int>(check.dots.size())); ++i)
    dots += (i ? ", " : "") + std::to_string(check.dots[static_cast<size_t>(i)]);
  return {{"Broken heating elements", std::to_string(check.count)}, {"At dots (from the right end)", dots}};
}

Rows Ribbon(const Reply& reply) {
  const maintenance::RibbonDisplay ribbon = maintenance::ReadRibbonReply(reply);
  return {{"Ribbon left", Utf8(ribbon.remaining)}, {"Ribbon length", Utf8(ribbon.length)},
          {"Share left", Utf8(ribbon.share)}};
}

Rows Distances(const Reply& reply) {
  const maintenance::DistanceReply distances = maintenance::ReadDistanceReply(reply);
  Rows rows = {{"Head", Utf8(maintenance::DistanceText(distances.head))},
               {"Printer", Utf8(maintenance::DistanceText(distances.body))},
               {"Head warning from", std::to_string(distances.warningKm) + " km"}};
  // A worn head adds a second "Head" row under the distance row.
  if (!maintenance::HeadBelowWarning(distances)) rows.emplace_back("Head", "worn: due for replacement");
  return rows;
}

}  // namespace

// Each action name picks a command, its request builder and its reader. A failed request returns
// Ask's text with `ok` false. An unknown name fails without touching the device.
MaintenanceResult RunMaintenance(pappl_device_t* device, int model, const SettingsImage& label,
                                 const std::string& action) {
  MaintenanceResult result;
  Reply reply;
  if (action == "information") {
    if (!Ask(device, model, Command::STS, maintenance::SimpleRequest(Command::STS, model), reply, result))
      return result;
    result.rows = Information(model, reply);
    result.text = "Printer information";
  } else if (action == "head") {
    if (!Ask(device, model, Command::HCS, maintenance::HeadCheckRequest(model), reply, result)) return result;
    result.rows = HeadCheck(reply);
    result.text = "Head check";
  } else if (action == "ribbon") {
    if (!Ask(device, model, Command::RBS, maintenance::RibbonRequest(model), reply, result)) return result;
    result.rows = Ribbon(reply);
    result.text = "Ribbon";
  } else if (action == "distances") {
    if (!Ask(device, model, Command::LRS, maintenance::DistanceReadRequest(model), reply, result)) return result;
    result.rows = Distances(reply);
    result.text = "Running distances";
  } else if (action == "feed") {
    // A feed goes by the ready label's settings and its label id.
    if (!Ask(device, model, Command::FES, maintenance::FeedRequest(label, label.devmode.labelId, 0, 0), reply,
             result))
      return result;
    result.text = "A label was fed.";
  } else if (action == "test") {
    // One label of the first pattern. (The utility reads the sensors first
    // over the printer's status connection, which the device does not reach.)
    if (!Ask(device, model, Command::PTS, maintenance::TestPrintRequest(model, {}), reply, result)) return result;
    result.text = "A test label was printed.";
  } else {
    result.text = "Unknown maintenance action.";
    return result;
  }
  // Reached only when the action's request (and reply, if any) succeeded.
  result.ok = true;
  return result;
}

}  // namespace kv::app
