/*
 * Holds the rules for the simulated printer's settable state. Tables name each number key with its
 * inclusive range, plus the flag and address keys and the per-model stop conditions. apply_state
 * checks a JSON object key by key on a copy and commits only when every key succeeds.
 * apply_state_option turns KEY=VALUE into such an object, and apply_control handles the few word
 * commands before falling back to it. A condition exists on a model only where its message entry
 * for that model's index is non-zero.
 */
#include "printer_state.h"

#include <cctype>

namespace kvprinter {
namespace {

// Models in index order: KV-730Ne, KV-5200T, KV-5200T 24dpm, KV-8800T.
constexpr Condition kConditions[] = {
    {"headUp", {1, 1, 1, 1}},
    {"ribbonOut", {2, 2, 2, 2}},
    {"gapNotFound", {3, 3, 3, 3}},  // a mark when the mark sensor is in use
    {"labelsOut", {4, 4, 4, 4}},
    {"densityTooHigh", {7, 6, 6, 6}},
    {"controllerFault", {56, 44, 44, 44}},
    {"transferError", {64, 47, 47, 47}},
    {"labelSize", {67, 49, 49, 49}},
    {"cutterJam", {0, 29, 29, 29}},
    {"headWearing", {0, 34, 34, 0}},
    {"coverOpen", {0, 46, 46, 46}},
    {"headBroken", {0, 107, 107, 262}},
    {"cutterUnitOpen", {0, 0, 0, 263}},
    {"noLabelAtCutter", {0, 0, 0, 264}},
    {"labelAtOutlet", {0, 0, 0, 265}},
    {"busy", {901, 901, 901, 0}},  // the KV-8800T tells it otherwise
    {"stoppedAtPrinter", {999, 999, 999, 999}},
};

// A pointer-to-member lets one loop check and set any long long field against inclusive bounds.
struct NumberKey {
  std::string_view name;
  long long PrinterState::*member;
  long long min;
  long long max;
};

// The names here are exactly the keys the state file, --set and control accept. Ranges are
// inclusive, and labelsLeft and testLabelsLeft also take -1.
constexpr NumberKey kNumberKeys[] = {
    {"controllerVersion", &PrinterState::controllerVersion, 0, 999},
    {"biosVersion", &PrinterState::biosVersion, 0, 999},
    {"applicationVersion", &PrinterState::applicationVersion, 0, 999},
    {"deviceControllerVersion", &PrinterState::deviceControllerVersion, 0, 999},
    {"gapLevel", &PrinterState::gapLevel, 0, 999},
    {"markLevel", &PrinterState::markLevel, 0, 999},
    {"peelLevel", &PrinterState::peelLevel, 0, 999},
    {"ribbonLevel", &PrinterState::ribbonLevel, 0, 999},
    {"headResistanceClass", &PrinterState::headResistanceClass, 0, 7},
    {"headTemperature", &PrinterState::headTemperature, -999, 999},
    {"outsideTemperature", &PrinterState::outsideTemperature, -999, 999},
    {"stopPosition", &PrinterState::stopPosition, 0, 6},
    {"cutterUnitLevel", &PrinterState::cutterUnitLevel, 0, 999},
    {"sensorInUse", &PrinterState::sensorInUse, 0, 1},
    {"gapMode", &PrinterState::gapMode, 0, 1},
    {"gapReference", &PrinterState::gapReference, 0, 99},
    {"gapResistance", &PrinterState::gapResistance, 0, 99},
    {"markMode", &PrinterState::markMode, 0, 1},
    {"markReference", &PrinterState::markReference, 0, 99},
    {"markResistance", &PrinterState::markResistance, 0, 99},
    {"warningDistanceKm", &PrinterState::warningDistanceKm, 0, 999},
    {"headDistanceMm", &PrinterState::headDistanceMm, 0, 999999999},
    {"bodyDistanceMm", &PrinterState::bodyDistanceMm, 0, 999999999},
    {"ribbonRemainingMm", &PrinterState::ribbonRemainingMm, 0, 999},
    {"ribbonLengthMm", &PrinterState::ribbonLengthMm, 0, 999},
    {"cutterInitialPosition", &PrinterState::cutterInitialPosition, 0, 9999},
    {"cutterPosition", &PrinterState::cutterPosition, 0, 9999},
    {"cutterMaxOffset", &PrinterState::cutterMaxOffset, 0, 9999},
    {"cutCount", &PrinterState::cutCount, 0, 99999999},
    {"labelsLeft", &PrinterState::labelsLeft, -1, 99999999},
    {"testLabelsLeft", &PrinterState::testLabelsLeft, -1, 9999},
    {"machineNumber", &PrinterState::machineNumber, 1, 99},
    {"portNumber", &PrinterState::portNumber, 1, 65535},
    {"usbSerial", &PrinterState::usbSerial, 1, 99},
};

struct FlagKey {
  std::string_view name;
  bool PrinterState::*member;
};

// These accept only JSON true or false, never 0 or 1.
constexpr FlagKey kFlagKeys[] = {
    {"headOpen", &PrinterState::headOpen},
    {"coverOpen", &PrinterState::coverOpen},
    {"printing", &PrinterState::printing},
    {"rs232cGood", &PrinterState::rs232cGood},
    {"installMode", &PrinterState::installMode},
    {"labelWaiting", &PrinterState::labelWaiting},
    {"changeMode", &PrinterState::changeMode},
};

struct AddressKey {
  std::string_view name;
  Address PrinterState::*member;
};

// These take a dotted IPv4 text.
constexpr AddressKey kAddressKeys[] = {
    {"ipAddress", &PrinterState::ipAddress},
    {"subnetMask", &PrinterState::subnetMask},
    {"gateway", &PrinterState::gateway},
};

bool parse_address(std::string_view text, Address& out) {
  Address address{};
  std::size_t part = 0, digits = 0;
  int value = 0;
  for (char c : text) {
    // Allowing a dot only while part < 3 rejects a fourth dot immediately.
    if (c == '.' && digits > 0 && part < 3) {
      address[part++] = value;
      value = 0;
      digits = 0;
    } else if (c >= '0' && c <= '9' && digits < 3) {
      value = value * 10 + (c - '0');
      ++digits;
    } else {
      return false;
    }
  }
  if (part != 3 || digits == 0) return false;
  address[3] = value;
  for (int octet : address)
    if (octet > 255) return false;
  out = address;
  return true;
}

using Type = JsonValue::Type;

// Fails for strings, booleans and non-integral numbers such as 1.5, leaving `out` unchanged.
bool integer_in(const JsonValue& value, long long min, long long max, long long& out) {
  if (value.type != Type::Number || !value.isInteger || value.integer < min || value.integer > max) return false;
  out = value.integer;
  return true;
}

std::string range(long long min, long long max) {
  return "an integer from " + std::to_string(min) + " to " + std::to_string(max);
}

// Keys may come in any order, and the first unknown key or bad value stops the whole card.
bool read_card(const JsonValue& value, MemoryCard& card, std::string& error) {
  if (value.type != Type::Object) {
    error = "expected an object per card";
    return false;
  }
  for (const auto& [name, member] : value.members) {
    bool good = true;
    if (name == "present") {
      good = member.type == Type::Bool;
      card.present = member.boolean;
    } else if (name == "files") {
      good = integer_in(member, 0, 9999, card.files);
    } else if (name == "totalBytes") {
      // Byte counts go up to twelve digits, 999999999999.
      good = integer_in(member, 0, 999999999999, card.totalBytes);
    } else if (name == "freeBytes") {
      good = integer_in(member, 0, 999999999999, card.freeBytes);
    } else {
      error = "unknown card key \"" + name + "\" (present, files, totalBytes, freeBytes)";
      return false;
    }
    if (!good) {
      error = "card key \"" + name + "\" has a bad value";
      return false;
    }
  }
  return true;
}

// A list of mnemonics, "*" for all; `true` means all, `false` none.
bool read_commands(const JsonValue& value, std::set<std::string>& out) {
  // Cleared first, so the new list replaces the old one instead of adding to it.
  out.clear();
  // true stores "*" (all commands), and false leaves the set empty (none).
  if (value.type == Type::Bool) {
    if (value.boolean) out.insert("*");
    return true;
  }
  if (value.type != Type::Array) return false;
  for (const JsonValue& item : value.items) {
    const std::string& name = item.string;
    // Each item must be two or three uppercase letters, or "*". ["PRS", "*"] passes, and "prs" or
    // "PRSX" makes the whole list fail.
    bool good = item.type == Type::String && (name.size() == 2 || name.size() == 3);
    for (char c : name) good = good && std::isupper(static_cast<unsigned char>(c));
    if (!good && !(item.type == Type::String && name == "*")) return false;
    out.insert(name);
  }
  return true;
}

bool apply_member(PrinterState& state, const std::string& name, const JsonValue& value, const ModelInfo& model,
                  std::string& error) {
  // The tables are tried in order (numbers, flags, addresses, then the named special keys), and
  // the first key whose name matches decides the result.
  for (const NumberKey& key : kNumberKeys) {
    if (key.name != name) continue;
    if (integer_in(value, key.min, key.max, state.*key.member)) return true;
    error = "\"" + name + "\" must be " + range(key.min, key.max);
    return false;
  }
  for (const FlagKey& key : kFlagKeys) {
    if (key.name != name) continue;
    if (value.type == Type::Bool) {
      state.*key.member = value.boolean;
      return true;
    }
    error = "\"" + name + "\" must be true or false";
    return false;
  }
  for (const AddressKey& key : kAddressKeys) {
    if (key.name != name) continue;
    if (value.type == Type::String && parse_address(value.string, state.*key.member)) return true;
    error = "\"" + name + "\" must be a dotted IPv4 address";
    return false;
  }
  if (name == "condition") {
    // An empty string or "none" clears the stop. Any other name must have a non-zero entry for
    // this model, so "cutterJam" is refused on the KV-730Ne, whose entry is 0. The error lists the
    // names this model allows.
    const bool none = value.type == Type::String && (value.string.empty() || value.string == "none");
    const Condition* condition = value.type == Type::String ? condition_named(value.string) : nullptr;
    if (none || (condition && condition->message[static_cast<std::size_t>(model.index)] != 0)) {
      state.condition = none ? "" : value.string;
      return true;
    }
    error = "\"condition\" must be \"none\" or one the " + std::string(model.name) + " has:";
    for (const Condition& c : kConditions)
      if (c.message[static_cast<std::size_t>(model.index)] != 0) error += " " + std::string(c.name);
    return false;
  }
  if (name == "brokenDots") {
    // The list is rebuilt from scratch each time: at most 50 positions, each from 1 to the head
    // width in dots.
    state.brokenDots.clear();
    bool good = value.type == Type::Array && value.items.size() <= 50;
    for (const JsonValue& item : value.items) {
      long long dot = 0;
      good = good && integer_in(item, 1, model.headWidthDots, dot);
      state.brokenDots.push_back(dot);
    }
    if (!good) error = "\"brokenDots\" must be at most 50 dot positions, each " + range(1, model.headWidthDots);
    return good;
  }
  if (name == "cards") {
    // At most three cards. Each listed card is reset to defaults before its keys are read, so
    // omitted keys revert, while cards past the end of the list keep their earlier values.
    if (value.type != Type::Array || value.items.size() > 3) {
      error = "\"cards\" must be a list of at most 3 cards (built-in memory, card 1, card 2)";
      return false;
    }
    for (std::size_t i = 0; i < value.items.size(); ++i) {
      state.cards[i] = {};
      if (!read_card(value.items[i], state.cards[i], error)) return false;
    }
    return true;
  }
  if (name == "rotarySwitch") {
    long long digit = 0;
    // A JSON number from 0 to 9 is stored as its digit character. Otherwise the value must be a
    // one-character string that is printable and not a space.
    if (integer_in(value, 0, 9, digit)) {
      state.rotarySwitch = std::to_string(digit);
      return true;
    }
    const bool good = value.type == Type::String && value.string.size() == 1 &&
                      std::isgraph(static_cast<unsigned char>(value.string[0]));
    if (good) state.rotarySwitch = value.string;
    else error = "\"rotarySwitch\" must be one printable character or a digit";
    return good;
  }
  // Both keys share one parser and fill different sets.
  if (name == "reject" || name == "silent") {
    if (read_commands(value, name == "reject" ? state.rejected : state.silent)) return true;
    error = "\"" + name + "\" must be true, false or a list of command mnemonics (\"*\" for all)";
    return false;
  }
  error = "unknown state key \"" + name + "\"";
  return false;
}

}  // namespace

std::span<const Condition> conditions() { return kConditions; }

// Matches names exactly; an unknown or empty name gives nullptr.
const Condition* condition_named(std::string_view name) {
  for (const Condition& condition : kConditions)
    if (condition.name == name) return &condition;
  return nullptr;
}

// No stop, or an unknown name, gives 0. Otherwise it is this model's entry, so "labelsOut" gives 4
// on every model.
int PrinterState::message(const ModelInfo& model) const {
  const Condition* stop = condition_named(condition);
  return stop ? stop->message[static_cast<std::size_t>(model.index)] : 0;
}

// Only four bare words are handled here; anything else must be KEY=VALUE, so "labelsLeft=3"
// reaches the same checks as --set.
bool apply_control(PrinterState& state, std::string_view command, const ModelInfo& model, std::string& error) {
  if (command == "refill") {
    state.labelsLeft = -1;
    // Refill ends only a labels-out stop; other stops stay.
    if (state.condition == "labelsOut") state.condition.clear();
  } else if (command == "take") {
    state.labelWaiting = false;
  } else if (command == "clear") {
    state.condition.clear();
  } else if (command == "mode") {
    state.testLabelsLeft = 0;
  } else {
    return apply_state_option(state, command, model, error);
  }
  return true;
}

PrinterState default_state(const ModelInfo& model) {
  PrinterState state;
  // The number of dots in 3 mm: 36 on the KV-5200T and 72 on the 24 dots/mm model.
  state.cutterMaxOffset = 3 * model.dotsPerMm;
  return state;
}

bool apply_state(PrinterState& state, const JsonValue& object, const ModelInfo& model, std::string& error) {
  if (object.type != Type::Object) {
    error = "the state must be a JSON object";
    return false;
  }
  // Working on a copy keeps the update all-or-nothing, so a later bad key undoes the earlier good
  // ones.
  PrinterState changed = state;
  for (const auto& [name, value] : object.members)
    if (!apply_member(changed, name, value, model, error)) return false;
  state = std::move(changed);
  return true;
}

bool apply_state_option(PrinterState& state, std::string_view option, const ModelInfo& model, std::string& error) {
  const std::size_t equals = option.find('=');
  // The text splits at the first '=', so a value may itself contain '='. An empty key is refused.
  if (equals == std::string_view::npos || equals == 0) {
    error = "expected KEY=VALUE, got \"" + std::string(option) + "\"";
    return false;
  }
  JsonValue object;
  object.type = Type::Object;
  const std::string_view text = option.substr(equals + 1);
  std::string ignored;
  // Text that parse_json refuses, such as headUp, becomes a string value. Valid JSON keeps its
  // type, so "labelsLeft=5" is a number while "labelsLeft=\"5\"" is a string and fails the range
  // check.
  std::optional<JsonValue> value = parse_json(text, ignored);
  if (!value) {
    value = JsonValue{};
    value->type = Type::String;
    value->string = std::string(text);
  }
  object.members.emplace_back(std::string(option.substr(0, equals)), std::move(*value));
  return apply_state(state, object, model, error);
}

}  // namespace kvprinter
