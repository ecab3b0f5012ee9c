// kvdesk: serves one desktop of the window stand-in to a web browser on
// this machine. The page lists the processes of the session's desktop and
// their top-level windows, shows each window as the stand-in draws it, and
// turns a person's clicks, wheel, keys and typed text into input for that
// window in its own process. Plain HTTP on 127.0.0.1 only; requests naming
// another host or coming from another origin are refused, so that a page of
// another site can neither read nor drive the desktop.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <thread>

#include <httplib.h>

#include "page.h"
#include "platform/automation.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace {

namespace automation = platform::automation;

// The only address kvdesk binds to and the only one it accepts in --listen.
constexpr std::string_view kLoopback = "127.0.0.1";
// The server refuses request bodies larger than 64 KiB.
constexpr size_t kMaxBody = 64 * 1024;

struct Options {
  // Stays -1 until a --listen gives a port; 0 asks for any free port.
  int port = -1;
};

int Usage() {
  std::fprintf(stderr,
               "usage: kvdesk --listen 127.0.0.1:PORT\n"
               "  serves the desktop of the session (KV_SPOOL_STORE, KV_SESSION) to a browser on this\n"
               "  machine; port 0 picks a free one. The page's address is printed on standard output.\n");
  // Exit status 2 means bad arguments; failures at run time below return 1.
  return 2;
}

// Parses all of text as a number in `base` within [low, high], leaving out untouched on failure;
// for a port, "80x", "" and "70000" all fail.
template <typename Number>
bool ParseNumber(std::string_view text, Number low, Number high, Number& out, int base = 10) {
  Number value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size() || text.empty() || value < low || value > high)
    return false;
  out = value;
  return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg != "--listen" || i + 1 >= argc) return false;
    std::string_view address = argv[++i];
    size_t colon = address.rfind(':');
    if (colon == std::string_view::npos || address.substr(0, colon) != kLoopback) {
      std::fprintf(stderr, "kvdesk: listens on 127.0.0.1 only, not \"%.*s\"\n", static_cast<int>(address.size()),
                   address.data());
      return false;
    }
    if (!ParseNumber(address.substr(colon + 1), 0, 65535, options.port)) return false;
  }
  return options.port >= 0;
}

std::string ProcessName(DWORD process) {
  // The process name is the first line of /proc/<pid>/comm, or empty when that file cannot be
  // read.
  std::ifstream in("/proc/" + std::to_string(process) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// Lowercase hex with no prefix and at most 16 digits, the form that the window routes' pattern
// accepts.
std::string Hex(HWND hwnd) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
  return buffer;
}

std::string WindowsJson() {
  // std::map groups the windows by process id, in ascending order.
  std::map<DWORD, std::vector<automation::DesktopWindow>> byProcess;
  for (auto& window : automation::DesktopWindows()) byProcess[window.process].push_back(std::move(window));
  std::string json = "{\"processes\":[";
  bool firstProcess = true;
  for (const auto& [process, windows] : byProcess) {
    json += firstProcess ? "" : ",";
    firstProcess = false;
    json += "{\"pid\":" + std::to_string(process) + ",\"name\":" + platform::JsonQuote(ProcessName(process)) +
            ",\"windows\":[";
    for (size_t i = 0; i < windows.size(); ++i) {
      const auto& w = windows[i];
      json += (i ? "," : "") + std::string("{\"hwnd\":\"") + Hex(w.hwnd) + "\",\"owner\":\"" + Hex(w.owner) +
              "\",\"title\":" + platform::JsonQuote(platform::Utf16ToUtf8(w.text)) +
              ",\"class\":" + platform::JsonQuote(platform::Utf16ToUtf8(w.className)) +
              ",\"visible\":" + (w.visible ? "true" : "false") + "}";
    }
    json += "]}";
  }
  return json + "]}";
}

// A window the page may address: a visible top-level window of the desktop.
HWND WindowOf(const httplib::Request& request) {
  uint64_t value = 0;
  // The route's first capture is the hex handle; the lower bound of 1 rejects 0.
  if (!ParseNumber<uint64_t>(request.matches[1].str(), 1, UINT64_MAX, value, 16)) return nullptr;
  auto hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
  // Only a handle that is currently a visible desktop window is returned, so any other handle
  // yields nullptr.
  for (const auto& window : automation::DesktopWindows())
    if (window.hwnd == hwnd && window.visible) return hwnd;
  return nullptr;
}

int IntParam(const httplib::Request& request, const char* name, int low, int high, bool& ok) {
  // ok is only ever set to false, so one flag collects the result of several parameters; a failed
  // parameter reads as 0.
  int value = 0;
  if (!request.has_param(name) || !ParseNumber(std::string_view(request.get_param_value(name)), low, high, value))
    ok = false;
  return value;
}

// Refuses what did not come from our own page: another Host (a name that
// was made to point at loopback), another Origin (a page of another site),
// and changes without an Origin at all.
bool FromOurPage(const httplib::Request& request, const std::string& host, const std::string& origin) {
  if (request.get_header_value("Host") != host) return false;
  // When an Origin is present, it alone decides, for any method.
  if (request.has_header("Origin")) return request.get_header_value("Origin") == origin;
  // Without an Origin only reads pass, so a POST that lacks one is refused.
  return request.method == "GET" || request.method == "HEAD";
}

uint64_t Fingerprint(const std::vector<unsigned char>& bytes) {
  // Folds every byte into 64 bits (xor, then multiply), giving an ETag that changes with the
  // picture.
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

void Done(httplib::Response& response, bool done) {
  // Answers 204 with no body when the window took the input, or 409 with a short reason otherwise.
  response.status = done ? 204 : 409;
  if (!done) response.set_content("the window took no input\n", "text/plain; charset=utf-8");
}

void AddRoutes(httplib::Server& server) {
  server.Get("/", [](const httplib::Request&, httplib::Response& response) {
    // The page, its script and its style are built into the program.
    response.set_content(std::string(kPageHtml), "text/html; charset=utf-8");
  });
  server.Get("/desk.js", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(kPageScript), "text/javascript; charset=utf-8");
  });
  server.Get("/desk.css", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(kPageStyle), "text/css; charset=utf-8");
  });
  // Answering 204 satisfies the browser's request for an icon without sending one.
  server.Get("/favicon.ico", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
  server.Get("/api/windows", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(WindowsJson(), "application/json");
  });
  server.Get(R"(/api/window/([0-9a-f]{1,16})\.png)", [](const httplib::Request& request, httplib::Response& response) {
    HWND hwnd = WindowOf(request);
    // A handle that is not a visible window and an empty drawing both end in 404.
    std::vector<unsigned char> png = hwnd ? automation::DrawDesktopWindow(hwnd) : std::vector<unsigned char>{};
    if (png.empty()) {
      response.status = 404;
      return;
    }
    // The window is drawn on every request; the tag only spares sending the bytes when the picture
    // has not changed.
    std::string tag = "\"" + std::to_string(Fingerprint(png)) + "\"";
    response.set_header("ETag", tag);
    // If-None-Match must equal the tag exactly, quotes included.
    if (request.get_header_value("If-None-Match") == tag) {
      response.status = 304;
      return;
    }
    response.set_content(reinterpret_cast<const char*>(png.data()), png.size(), "image/png");
  });
  server.Get(R"(/api/window/([0-9a-f]{1,16})/controls)", [](const httplib::Request& request, httplib::Response& response) {
    HWND hwnd = WindowOf(request);
    std::string json = hwnd ? automation::DescribeDesktopWindow(hwnd) : std::string{};
    if (json.empty()) response.status = 404;
    else response.set_content(json, "application/json");
  });
  server.Post(R"(/api/window/([0-9a-f]{1,16})/mouse)", [](const httplib::Request& request, httplib::Response& response) {
    // std::less<> lets find take the parameter's string directly.
    static const std::map<std::string, automation::MouseAction, std::less<>> kActions = {
        {"click", automation::MouseAction::Click},
        {"double", automation::MouseAction::DoubleClick},
        {"right", automation::MouseAction::RightClick}};
    bool ok = true;
    // Coordinates are bounded to 0..16383 before they reach the window.
    int x = IntParam(request, "x", 0, 16383, ok), y = IntParam(request, "y", 0, 16383, ok);
    auto action = kActions.find(request.get_param_value("action"));
    HWND hwnd = WindowOf(request);
    // Done returns void, so the handler can return its call directly.
    if (!ok || action == kActions.end() || !hwnd) return Done(response, false);
    Done(response, automation::MouseAt(hwnd, x, y, action->second));
  });
  server.Post(R"(/api/window/([0-9a-f]{1,16})/wheel)", [](const httplib::Request& request, httplib::Response& response) {
    bool ok = true;
    int x = IntParam(request, "x", 0, 16383, ok), y = IntParam(request, "y", 0, 16383, ok);
    // The delta is bounded to 32 wheel notches in either direction.
    int delta = IntParam(request, "delta", -32 * WHEEL_DELTA, 32 * WHEEL_DELTA, ok);
    HWND hwnd = WindowOf(request);
    Done(response, ok && hwnd && automation::WheelAt(hwnd, x, y, delta));
  });
  server.Post(R"(/api/window/([0-9a-f]{1,16})/key)", [](const httplib::Request& request, httplib::Response& response) {
    bool ok = true;
    // Accepts vk 1..0xFE, down as 0 or 1, and modifiers 0..7.
    int key = IntParam(request, "vk", 1, 0xFE, ok), down = IntParam(request, "down", 0, 1, ok);
    int modifiers = IntParam(request, "modifiers", 0, 7, ok);
    HWND hwnd = WindowOf(request);
    Done(response, ok && hwnd && automation::KeyFor(hwnd, static_cast<WORD>(key), down, static_cast<unsigned>(modifiers)));
  });
  server.Post(R"(/api/window/([0-9a-f]{1,16})/text)", [](const httplib::Request& request, httplib::Response& response) {
    // The body is the typed text in UTF-8; an empty text is refused with 409.
    std::u16string text = platform::Utf8ToUtf16(request.body);
    HWND hwnd = WindowOf(request);
    Done(response, hwnd && !text.empty() && automation::TextFor(hwnd, text));
  });
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return Usage();
  // A non-empty address means another kvdesk already serves this desktop.
  if (std::string other = automation::DesktopServer(); !other.empty()) {
    std::fprintf(stderr, "kvdesk: this desktop is already served at %s\n", other.c_str());
    return 1;
  }
  // Ended by SIGINT or SIGTERM through a thread of its own: the server is
  // stopped outside a signal handler.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Blocked before the server starts its threads, so those threads inherit the mask and the
  // signals are left for sigwait in the stopper.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  httplib::Server server;
  server.set_payload_max_length(kMaxBody);
  server.set_read_timeout(5, 0);
  server.set_write_timeout(5, 0);
  server.set_keep_alive_max_count(100);
  // For port 0, bind_to_any_port returns the port the system picked; otherwise the result is the
  // requested port, or -1 when binding fails.
  int port = options.port == 0 ? server.bind_to_any_port(std::string(kLoopback))
                               : (server.bind_to_port(std::string(kLoopback), options.port) ? options.port : -1);
  if (port <= 0) {
    std::fprintf(stderr, "kvdesk: cannot listen on 127.0.0.1:%d\n", options.port);
    return 1;
  }
  std::string host = std::string(kLoopback) + ":" + std::to_string(port);
  std::string origin = "http://" + host;
  // Runs before any route; Unhandled lets the request on to its route.
  server.set_pre_routing_handler([host, origin](const httplib::Request& request, httplib::Response& response) {
    if (FromOurPage(request, host, origin)) return httplib::Server::HandlerResponse::Unhandled;
    response.status = 403;
    response.set_content("refused: not from this desktop's page\n", "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  });
  server.set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
    // Every response forbids caching, content sniffing and framing, and limits resources to this
    // origin, with images also allowed from blob:.
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Content-Security-Policy",
                        "default-src 'self'; img-src 'self' blob:; frame-ancestors 'none'; base-uri 'none'");
  });
  AddRoutes(server);
  std::string url = origin + "/";
  // Records the page's address for this desktop, which DesktopServer reports to a second kvdesk;
  // the record is cleared again once listening ends.
  if (!automation::ServeDesktop(url)) {
    std::fprintf(stderr, "kvdesk: cannot mark the desktop folder of %s as served\n", platform::SessionFolder().c_str());
    return 1;
  }
  std::thread stopper([&server, stopSignals] {
    int signal = 0;
    // The server is stopped here, in an ordinary thread, instead of in a signal handler.
    sigwait(&stopSignals, &signal);
    server.stop();
  });
  std::printf("kvdesk: the desktop of %s\n%s\n", platform::SessionFolder().c_str(), url.c_str());
  // Flushed so that a process reading standard output sees the address before the server blocks.
  std::fflush(stdout);
  // Blocks until server.stop is called or listening fails.
  bool served = server.listen_after_bind();
  automation::ServeDesktop("");
  // The stopper waits for a signal still when the server failed on its own.
  if (stopper.joinable()) {
    // Sends SIGTERM to the stopper so its sigwait returns even when listening ended without a
    // signal, which lets join finish.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
  }
  return served ? 0 : 1;
}
