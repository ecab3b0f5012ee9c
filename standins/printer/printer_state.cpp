#include "printer_state.h"

#include <cctype>

namespace kvprinter {
namespace {

struct NumberKey {
  std::string_view name;
  long long PrinterState::*member;
  long long min;
  long long max;
};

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
};

struct FlagKey {
  std::string_view name;
  bool PrinterState::*member;
};

constexpr FlagKey kFlagKeys[] = {
    {"headOpen", &PrinterState::headOpen},
    {"coverOpen", &PrinterState::coverOpen},
    {"printing", &PrinterState::printing},
    {"rs232cGood", &PrinterState::rs232cGood},
    {"installMode", &PrinterState::installMode},
};

using Type = JsonValue::Type;

bool integer_in(const JsonValue& value, long long min, long long max, long long& out) {
  if (value.type != Type::Number || !value.isInteger || value.integer < min || value.integer > max) return false;
  out = value.integer;
  return true;
}

std::string range(long long min, long long max) {
  return "an integer from " + std::to_string(min) + " to " + std::to_string(max);
}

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
  out.clear();
  if (value.type == Type::Bool) {
    if (value.boolean) out.insert("*");
    return true;
  }
  if (value.type != Type::Array) return false;
  for (const JsonValue& item : value.items) {
    const std::string& name = item.string;
    bool good = item.type == Type::String && (name.size() == 2 || name.size() == 3);
    for (char c : name) good = good && std::isupper(static_cast<unsigned char>(c));
    if (!good && !(item.type == Type::String && name == "*")) return false;
    out.insert(name);
  }
  return true;
}

bool apply_member(PrinterState& state, const std::string& name, const JsonValue& value, const ModelInfo& model,
                  std::string& error) {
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
  if (name == "brokenDots") {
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
  if (name == "reject" || name == "silent") {
    if (read_commands(value, name == "reject" ? state.rejected : state.silent)) return true;
    error = "\"" + name + "\" must be true, false or a list of command mnemonics (\"*\" for all)";
    return false;
  }
  error = "unknown state key \"" + name + "\"";
  return false;
}

}  // namespace

PrinterState default_state(const ModelInfo& model) {
  PrinterState state;
  state.cutterMaxOffset = 3 * model.dotsPerMm;
  return state;
}

bool apply_state(PrinterState& state, const JsonValue& object, const ModelInfo& model, std::string& error) {
  if (object.type != Type::Object) {
    error = "the state must be a JSON object";
    return false;
  }
  PrinterState changed = state;
  for (const auto& [name, value] : object.members)
    if (!apply_member(changed, name, value, model, error)) return false;
  state = std::move(changed);
  return true;
}

bool apply_state_option(PrinterState& state, std::string_view option, const ModelInfo& model, std::string& error) {
  const std::size_t equals = option.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    error = "expected KEY=VALUE, got \"" + std::string(option) + "\"";
    return false;
  }
  JsonValue object;
  object.type = Type::Object;
  const std::string_view text = option.substr(equals + 1);
  std::string ignored;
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
