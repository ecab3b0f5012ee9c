// kvprint: prints labels to a printer of the spooler store, as an
// application prints through GDI.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "label_job.h"
#include "platform/settings.h"
#include "platform/spooler_monitors.h"
#include "platform/text.h"

namespace {

using kvprint::Item;

// Printed to stdout by --help and to stderr after each usage problem.
constexpr const char* kUsage = R"(usage: kvprint --printer NAME [job options] CONTENT...

Prints labels to a printer of the spooler store. Positions and sizes are in
millimetres from the label's top left corner, from -1000 to 1000.

content (drawn in order; --page begins the next label; every label needs
some, unless --blank is given):
  --text X,Y,TEXT        a line of text in the current font
  --font FACE            font of the texts that follow ("Arial"; e.g. "ＭＳ ゴシック")
  --font-size MM         character height of the texts that follow (3)
  --image X,Y,W,H,FILE   a PNG picture (1 to 32 bits); W or H 0 keeps its
                         proportions, both 0 print a pixel a dot
  --bar X,Y,W,H          a black bar
  --box X,Y,W,H[,GREY]   a box outline, filled with GREY percent black
  --page                 begins the next label
  --blank                prints labels without content as blank labels

job options (left out: the printer's settings):
  --label NAME|ID        a label of the printer, by name or identifier
  --label-size WxH       a custom label of W x H mm
  --portrait, --landscape
  --rotate 90|270        how landscape labels are turned (implies --landscape)
  --copies N             copies of each label (1-9999)
  --dither PATTERN       none, coarse, fine or line-art
  --halftone             GDI halftoning instead of a dither pattern
  --shift-down DOTS, --shift-right DOTS
                         print-position adjustment (may be negative; the
                         KV-730Ne takes -16 to 16, the other models -24 to 24)
  --document NAME        the job's document name ("kvprint")
  --store PATH           the spooler store (else KV_SPOOL_STORE or the default)
  --wait SECONDS         how long to wait for the printer to take the job (120);
                         a job not printed by then goes on in the queue, and
                         kvprint says so and exits 1
)";

// Returns 2, the exit status for usage problems; Parse ignores it and returns nullopt, and Run
// then returns 2.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "kvprint: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

// Positions and sizes: millimetres no further than a metre either way (a
// label is at most half a metre long); not a number and infinities are no
// millimetres.
constexpr double kFarthestMm = 1000;

// Copies the text because strtod needs a terminated string. Accepts "12.5" and "1e3", refuses "",
// "12mm", "nan", "inf" and "1000.5".
bool ParseNumber(std::string_view text, double& value) {
  std::string copy(text);
  char* end = nullptr;
  value = std::strtod(copy.c_str(), &end);
  return !copy.empty() && *end == '\0' && std::isfinite(value) && std::fabs(value) <= kFarthestMm;
}

bool ParseInteger(std::string_view text, int& value) {
  std::string copy(text);
  char* end = nullptr;
  // errno is cleared so an ERANGE can only come from this strtol.
  errno = 0;
  const long number = std::strtol(copy.c_str(), &end, 10);
  // The INT_MIN and INT_MAX test matters where long is wider than int: "3000000000" fits a 64-bit
  // long but is refused.
  if (copy.empty() || *end != '\0' || errno == ERANGE || number < INT_MIN || number > INT_MAX) return false;
  value = static_cast<int>(number);
  return true;
}

// Splits "a,b,c" at commas into at most `most` fields; the last field keeps
// the commas of the rest.
std::vector<std::string> Fields(std::string_view text, size_t most) {
  std::vector<std::string> fields;
  // Example: Fields("1,2,a,b", 3) gives "1", "2" and "a,b"; a text with no comma gives one field.
  while (fields.size() + 1 < most) {
    size_t comma = text.find(',');
    if (comma == std::string_view::npos) break;
    fields.emplace_back(text.substr(0, comma));
    text = text.substr(comma + 1);
  }
  fields.emplace_back(text);
  return fields;
}

// An item of `least` to `most` fields: numbers, then (with `text`) a text.
bool ParseItem(std::string_view value, size_t least, size_t most, bool text, std::vector<double>& numbers,
               std::string& rest) {
  // The text is the last field, so its commas survive: "5,5,Hello, world" with 3 fields gives 5, 5
  // and "Hello, world".
  std::vector<std::string> fields = Fields(value, most);
  // Fewer fields than `least` refuses the item; more than `most` cannot occur, since the last
  // field keeps the rest.
  if (fields.size() < least) return false;
  if (text) {
    rest = fields.back();
    fields.pop_back();
  }
  numbers.assign(fields.size(), 0);
  for (size_t i = 0; i < fields.size(); ++i)
    if (!ParseNumber(fields[i], numbers[i])) return false;
  // A text item also needs a non-empty text, so "5,5," is refused.
  return !text || !rest.empty();
}

// Parse's result: the job to print and the --store path, empty when none was given.
struct Parsed {
  kvprint::LabelJob job;
  std::string store;
};

// The index is the pattern number stored in JobOptions::dither: "fine" is 2.
const char* const kDitherNames[] = {"none", "coarse", "fine", "line-art"};

// nullopt after a usage problem (reported).
std::optional<Parsed> Parse(int argc, char** argv) {
  Parsed parsed;
  // The first label exists from the start; each --page adds one, and items always go to the last.
  parsed.job.pages.emplace_back();
  // Defaults for texts until --font or --font-size change them; each text keeps the font current
  // when it was given.
  std::u16string font = u"Arial";
  double fontSize = 3;
  bool printerGiven = false, blank = false;
  auto& options = parsed.job.options;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    auto flag = [&](const char* name) { return option == name; };
    // --help prints and exits at once, before the remaining arguments are checked.
    if (flag("--help") || flag("-h")) {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (flag("--portrait") || flag("--landscape")) {
      options.landscape = flag("--landscape");
      continue;
    }
    if (flag("--halftone")) {
      options.halftone = true;
      continue;
    }
    if (flag("--page")) {
      parsed.job.pages.emplace_back();
      continue;
    }
    if (flag("--blank")) {
      blank = true;
      continue;
    }
    // Options without a value were handled above; any other option takes the next argument, so an
    // unknown option at the end is reported this way.
    if (i + 1 >= argc) {
      Usage("\"" + option + "\" needs a value or is unknown");
      return std::nullopt;
    }
    std::string value = argv[++i];
    std::vector<double> numbers;
    std::string rest;
    Item item;
    bool good = true, isItem = false;
    if (flag("--printer")) {
      parsed.job.printer = platform::Utf8ToUtf16(value);
      printerGiven = true;
    } else if (flag("--store")) {
      parsed.store = value;
    } else if (flag("--document")) {
      parsed.job.document = platform::Utf8ToUtf16(value);
    } else if (flag("--font")) {
      font = platform::Utf8ToUtf16(value);
    } else if (flag("--font-size")) {
      good = ParseNumber(value, fontSize) && fontSize > 0;
    } else if (flag("--text")) {
      // isItem is true only when the fields parsed, so a bad item is never added; the fields set
      // below are dropped when `good` is false.
      good = isItem = ParseItem(value, 3, 3, true, numbers, rest);
      item.kind = Item::Kind::Text;
      item.text = platform::Utf8ToUtf16(rest);
      item.font = font;
      item.size = fontSize;
    } else if (flag("--image")) {
      good = isItem = ParseItem(value, 5, 5, true, numbers, rest);
      item.kind = Item::Kind::Image;
      item.file = rest;
    } else if (flag("--bar")) {
      good = isItem = ParseItem(value, 4, 4, false, numbers, rest);
      item.kind = Item::Kind::Bar;
    } else if (flag("--box")) {
      good = isItem = ParseItem(value, 4, 5, false, numbers, rest);
      item.kind = Item::Kind::Box;
      // The grey is truncated, so 50.7 becomes 50.
      if (good && numbers.size() == 5) {
        good = numbers[4] >= 0 && numbers[4] <= 100;
        item.grey = static_cast<int>(numbers[4]);
      }
    } else if (flag("--label")) {
      options.label = value;
    } else if (flag("--label-size")) {
      size_t x = value.find('x');
      // "62.5x30" gives 62.5 by 30 mm; both must be positive and within the millimetre range.
      good = x != std::string::npos && ParseNumber(value.substr(0, x), options.labelWidth) &&
             ParseNumber(value.substr(x + 1), options.labelLength) && options.labelWidth > 0 &&
             options.labelLength > 0;
    } else if (flag("--rotate")) {
      int degrees = 0;
      good = ParseInteger(value, degrees) && (degrees == 90 || degrees == 270);
      // A bad value is stored too, but Parse then returns nullopt, so it is never used.
      options.rotation = degrees;
    } else if (flag("--wait")) {
      // The wait may be at most a day.
      good = ParseInteger(value, parsed.job.waitSeconds) && parsed.job.waitSeconds >= 0 &&
             parsed.job.waitSeconds <= 24 * 3600;
    } else if (flag("--copies")) {
      int copies = 0;
      // Any integer is taken here; the 1 to 9999 range is checked when the job's DEVMODE is built.
      good = ParseInteger(value, copies);
      options.copies = copies;
    } else if (flag("--dither")) {
      good = false;
      for (int pattern = 0; pattern < 4; ++pattern)
        if (value == kDitherNames[pattern]) options.dither = pattern, good = true;
    } else if (flag("--shift-down") || flag("--shift-right")) {
      int dots = 0;
      // The allowed shift depends on the printer's model, so the range is checked when the DEVMODE
      // is built.
      good = ParseInteger(value, dots);
      (flag("--shift-down") ? options.shiftDown : options.shiftRight) = dots;
    } else {
      Usage("unknown option \"" + option + "\"");
      return std::nullopt;
    }
    if (!good) {
      const bool millimetres =
          flag("--text") || flag("--image") || flag("--bar") || flag("--font-size") || flag("--label-size");
      // The hint gives the ranges that apply to the option that failed.
      const char* hint = flag("--box")   ? " (positions and sizes are millimetres from -1000 to 1000, grey 0 to 100)"
                         : millimetres ? " (positions and sizes are millimetres from -1000 to 1000)"
                                       : "";
      Usage("bad value \"" + value + "\" for " + option + hint);
      return std::nullopt;
    }
    if (isItem) {
      // Texts carry two numbers, x and y; bars, boxes and images also carry width and height.
      item.x = numbers[0];
      item.y = numbers[1];
      if (numbers.size() >= 4) item.width = numbers[2], item.height = numbers[3];
      parsed.job.pages.back().items.push_back(item);
    }
  }
  if (!printerGiven) {
    Usage("--printer is missing");
    return std::nullopt;
  }
  const std::vector<kvprint::Page>& pages = parsed.job.pages;
  // Checked before --blank is looked at, so a trailing --page is refused even with --blank.
  if (pages.size() > 1 && pages.back().items.empty()) {
    Usage("--page at the end begins a label with nothing on it");
    return std::nullopt;
  }
  // With --blank, labels without items print blank; without it, the first empty label is reported.
  for (size_t page = 0; page < pages.size() && !blank; ++page) {
    if (!pages[page].items.empty()) continue;
    Usage(pages.size() == 1 ? "nothing to print (--blank prints a blank label)"
                            : "label " + std::to_string(page + 1) + " has nothing on it (--blank prints it blank)");
    return std::nullopt;
  }
  return parsed;
}

int Run(int argc, char** argv) {
  std::optional<Parsed> parsed = Parse(argc, argv);
  if (!parsed) return 2;
  if (!parsed->store.empty()) {
    // A mistyped --store must not leave a new empty store behind.
    std::filesystem::path folder = std::filesystem::path(parsed->store).parent_path();
    std::error_code failed;
    // Errors from is_directory go into `failed` and count as a missing folder.
    if (!folder.empty() && !std::filesystem::is_directory(folder, failed)) {
      std::fprintf(stderr, "kvprint: the store's folder %s does not exist\n", folder.c_str());
      return 1;
    }
    platform::SetSpoolerStorePath(parsed->store);
  }
  // Decides whether progress lines are rewritten in place or printed one per line.
  const bool terminal = isatty(STDERR_FILENO);
  const int pages = static_cast<int>(parsed->job.pages.size());
  // A progress line for jobs of several labels, rewritten in place on a
  // terminal.
  kvprint::Progress progress = [&](int page, int count) {
    // A job of a single label shows no progress.
    if (count < 2) return;
    std::fprintf(stderr, terminal ? "\rkvprint: label %d of %d" : "kvprint: label %d of %d\n", page, count);
    // Ends the rewritten line after the last label, so later output starts on a line of its own.
    if (terminal && page == count) std::fputc('\n', stderr);
  };
  kvprint::JobOutcome outcome = kvprint::PrintLabelJob(parsed->job, progress);
  // Any job not printed, one still waiting in the queue included, is reported on stderr with exit
  // status 1.
  if (!outcome.printed) {
    std::fprintf(stderr, "kvprint: %s\n", outcome.message.c_str());
    return 1;
  }
  if (!outcome.message.empty()) {
    std::printf("kvprint: %s\n", outcome.message.c_str());
  } else {
    std::printf("kvprint: job %lu printed, %d label%s on \"%s\"\n", static_cast<unsigned long>(outcome.jobId), pages,
                pages == 1 ? "" : "s", platform::Utf16ToUtf8(parsed->job.printer).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Stays 1 when Run throws.
  int status = 1;
  try {
    status = Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kvprint: %s\n", error.what());
  }
  // The monitors the spooler loaded for this process, and the ports they
  // opened, are closed before it ends; what was said is said.
  platform::spooler::UnloadPortMonitors();
  // Flushed once the monitors are unloaded, just before the process returns.
  std::fflush(stdout);
  std::fflush(stderr);
  return status;
}
