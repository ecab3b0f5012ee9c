// What the printer remembers between requests: the values its replies show
// and that the maintenance commands change, and how it is told to misbehave.
#pragma once

#include <array>
#include <set>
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
  // Requests answered with the result '1', and requests not answered at all;
  // "*" stands for every command.
  std::set<std::string> rejected;
  std::set<std::string> silent;

  bool rejects(std::string_view mnemonic) const { return listed(rejected, mnemonic); }
  bool silences(std::string_view mnemonic) const { return listed(silent, mnemonic); }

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

}  // namespace kvprinter
