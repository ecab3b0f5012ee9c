// What the printer remembers between requests: the values its replies show
// and that the maintenance commands change, and how it is told to misbehave.
#pragma once

#include <array>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"
#include "models.h"

namespace kvprinter {

struct MemoryCard {
  bool present = false;
  long long files = 0;
  long long totalBytes = 0;
  long long freeBytes = 0;
};

// A condition that stops the printer, with the three-digit message number
// each model shows for it (0: the model has no such condition).
struct Condition {
  std::string_view name;
  std::array<int, 4> message;  // by model index
};

std::span<const Condition> conditions();
const Condition* condition_named(std::string_view name);

using Address = std::array<int, 4>;  // dotted IPv4, first octet first

struct PrinterState {
  // "STS"
  long long controllerVersion = 210;
  long long biosVersion = 105;
  long long applicationVersion = 230;
  long long deviceControllerVersion = 110;
  long long gapLevel = 52;
  long long markLevel = 18;
  long long peelLevel = 35;
  long long ribbonLevel = 60;
  long long headResistanceClass = 3;
  bool headOpen = false;
  bool coverOpen = false;
  long long headTemperature = 253;     // tenths of a degree
  long long outsideTemperature = 221;  // tenths of a degree
  long long stopPosition = 1;
  long long cutterUnitLevel = 75;
  bool printing = false;
  // "GMS": 0 gap / 1 mark; modes 0 automatic / 1 manual
  long long sensorInUse = 0;
  long long gapMode = 0;
  long long gapReference = 50;
  long long gapResistance = 40;
  long long markMode = 0;
  long long markReference = 50;
  long long markResistance = 40;
  // "LRS"
  long long warningDistanceKm = 30;
  long long headDistanceMm = 12345678;
  long long bodyDistanceMm = 23456789;
  // "CDS": built-in memory, card 1, card 2
  std::array<MemoryCard, 3> cards{{{true, 3, 8388608, 6291456}, {}, {}}};
  // "HCS": dot positions of broken heating elements, from the right end
  std::vector<long long> brokenDots;
  // "RBS"
  long long ribbonRemainingMm = 250;
  long long ribbonLengthMm = 300;
  // "CPS": positions in dots
  long long cutterInitialPosition = 120;
  long long cutterPosition = 120;
  long long cutterMaxOffset = 0;  // how far the cutter moves either way; set per model
  long long cutCount = 0;
  // "RTS", "CMS", "INS"
  std::string rotarySwitch = "0";
  bool rs232cGood = true;
  bool installMode = false;  // started in program-install mode
  // Changed by commands only.
  bool motorTest = false;
  long long programSize = -1;  // program received in this install mode, -1 none
  // Stops while printing: the condition the printer stands in ("" none),
  // labels left on the roll (-1 endless; at 0 the next label finds none),
  // the peel sensor (a peeled label not yet taken), whether the last page
  // was held back unprinted, and the pages printed since the start.
  std::string condition;
  long long labelsLeft = -1;
  bool labelWaiting = false;
  bool lastPageHeld = false;
  long long pagesPrinted = 0;
  // Test labels still to print (-1 until stopped), started by "PTS".
  long long testLabelsLeft = 0;
  // Network and USB identity: changed by the address and serial requests
  // when the printer was started in its change mode; only recorded.
  Address ipAddress{127, 0, 0, 1};  // where it listens, unless told otherwise
  Address subnetMask{255, 0, 0, 0};
  Address gateway{0, 0, 0, 0};
  long long machineNumber = 1;
  long long portNumber = 10000;
  long long usbSerial = 1;
  bool changeMode = true;
  // Requests answered with the result '1', and requests not answered at all;
  // "*" stands for every command.
  std::set<std::string> rejected;
  std::set<std::string> silent;

  bool rejects(std::string_view mnemonic) const { return listed(rejected, mnemonic); }
  bool silences(std::string_view mnemonic) const { return listed(silent, mnemonic); }
  // The printer's message number for its condition, 0 when it runs.
  int message(const ModelInfo& model) const;

 private:
  static bool listed(const std::set<std::string>& set, std::string_view mnemonic) {
    return set.count("*") != 0 || set.count(std::string(mnemonic)) != 0;
  }
};

PrinterState default_state(const ModelInfo& model);

// Members of a JSON object (as the state file holds it) set the state; an
// unknown key or a value out of range fails with `error` naming it and
// leaves the state as it was.
bool apply_state(PrinterState& state, const JsonValue& object, const ModelInfo& model, std::string& error);

// "key=value" from the command line: the value is read as JSON, or taken as
// a string when it is not JSON.
bool apply_state_option(PrinterState& state, std::string_view option, const ModelInfo& model, std::string& error);

// One command of the control interface: "refill" (the roll is endless
// again and a labels-out stop ends), "take" (the peeled label is taken),
// "clear" (the stop ends), "mode" (the MODE key: a test print stops) or a
// KEY=VALUE of the state.
bool apply_control(PrinterState& state, std::string_view command, const ModelInfo& model, std::string& error);

}  // namespace kvprinter
