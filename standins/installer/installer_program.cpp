// Stand-in of the installer program QDLBSUP7H: records the command line it
// was given, exactly, and the show state its creator asked for.
#include "platform/text.h"
#include "record.h"
#include "windows.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int nShowCmd) {
  standins::Record("{\"program\":\"QDLBSUP7H\",\"commandLine\":" + platform::JsonQuote(platform::Utf16ToUtf8(GetCommandLineW())) +
                   ",\"show\":" + std::to_string(nShowCmd) + "}");
  return 0;
}
