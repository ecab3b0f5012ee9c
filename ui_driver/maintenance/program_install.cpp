/*
 * Runs a program installation from start to finish. InstallProgram checks for a paused queue and
 * reads the file into one heap frame laid out as STX, the IDS header, the program, then ETX. It
 * checks that the program suits the model, then asks with INS whether the printer is in
 * program-install mode. If so, it submits the frame as one job and closes with INE. Each failure
 * returns its message number at once, and ProgramFrame frees the buffer on every return.
 */
#include "program_install.h"

#include <cstring>

#include "commands.h"
#include "device_channel.h"
#include "messages.h"

namespace kv::maintenance {
namespace {

// Exact size that each tagged program must have. The tag starts 16 bytes before the end, at
// kTagOffset.
constexpr DWORD kFixedProgramSize = 0x400000;
constexpr DWORD kTagOffset = 0x3FFFF0;
// Offsets 9-12 hold the size. These are the "0000" bytes that WriteProgramHeader writes just
// before kProgramOffset.
constexpr DWORD kSizeOffset = 9;

// The file read whole into a program frame; frees it on every path.
struct ProgramFrame {
  BYTE* bytes = nullptr;
  DWORD programSize = 0;
  // The memory comes from GlobalAlloc, so it is released with GlobalFree. A null buffer, left by a
  // failed allocation, is skipped.
  ~ProgramFrame() {
    if (bytes) GlobalFree(bytes);
  }
};

// Steps 2-4: opens and reads the file into the frame; 0 or the message.
UINT ReadProgram(int model, LPCWSTR path, ProgramFrame& frame) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return kMsgFileNotFound;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  UINT message = 0;
  // An empty file is reported as not found rather than read.
  if (size == 0 && high == 0) {
    message = kMsgFileNotFound;
  } else if (high != 0 || size == INVALID_FILE_SIZE || size > 0xFFFFFFFF - kProgramFrameOverhead ||
             !(frame.bytes = static_cast<BYTE*>(GlobalAlloc(GPTR, size + kProgramFrameOverhead)))) {
    // A file of 4 GiB or more, a size whose sum with the 14 bytes of overhead would overflow a
    // DWORD, or a failed allocation all count as out of memory. Example: a size of 0x400000
    // allocates 0x40000E zeroed bytes.
    message = kMsgNoMemory;
  } else {
    WriteProgramHeader(model, frame.bytes);
    DWORD read = 0;
    // The program lands at kProgramOffset, behind the header written just above. A short read
    // counts as a read error.
    if (!ReadFile(file, frame.bytes + kProgramOffset, size, &read, nullptr) || read != size) message = kMsgFileReadError;
    frame.programSize = size;
  }
  CloseHandle(file);
  return message;
}

// The callback is optional, so a null one is simply skipped.
void Report(InstallProgress progress, void* context, InstallStep step, DWORD size) {
  if (progress) progress(context, step, size);
}

}  // namespace

bool ProgramFitsModel(int model, const BYTE* program, DWORD size) {
  if (!program) return false;
  // Both tagged models require the exact fixed size, which keeps the 7-byte compare at kTagOffset
  // inside the buffer.
  const auto tagged = [&](const char* tag) {
    return size == kFixedProgramSize && std::memcmp(program + kTagOffset, tag, 7) == 0;
  };
  switch (model) {
    case 0: return tagged("KV73HNe");
    case 1:
    case 2: return tagged("KV520Te");
    // The check size >= 4 keeps the prefix compare within the program.
    case 3: return size >= 4 && std::memcmp(program, "KV88", 4) == 0;
  }
  return false;
}

// The reply must hold at least 11 bytes. A zero at offset 8 counts as ready without comparing
// further.
bool InstallModeReady(const BYTE* reply) { return reply[8] == 0 || std::memcmp(reply + 8, "000", 3) == 0; }

void WriteProgramHeader(int model, BYTE* frame) {
  const Request header = SimpleRequest(Command::IDS, model);
  frame[0] = 0x02;
  std::memcpy(frame + 1, header.bytes, header.length);
  std::memcpy(frame + 1 + header.length, "0000", 4);
}

void CompleteProgramFrame(BYTE* frame, DWORD programSize) {
  frame[kSizeOffset] = static_cast<BYTE>(programSize >> 24);
  frame[kSizeOffset + 1] = static_cast<BYTE>(programSize >> 16);
  frame[kSizeOffset + 2] = static_cast<BYTE>(programSize >> 8);
  frame[kSizeOffset + 3] = static_cast<BYTE>(programSize);
  // Example: a 0x400000-byte program puts 00 40 00 00 at offsets 9-12 and ETX at 13 + 0x400000,
  // which is the last of the size + 14 allocated bytes.
  frame[kProgramOffset + programSize] = 0x03;
}

InstallResult InstallProgram(LPCWSTR printerName, int model, LPCWSTR path, InstallProgress progress, void* context) {
  // The paused queue is checked before any file work.
  if (PrinterIsPaused(printerName)) return {kMsgSpoolerStopped};
  if (!path) return {kMsgFileNotFound};
  ProgramFrame frame;
  if (UINT message = ReadProgram(model, path, frame)) return {message};
  if (!ProgramFitsModel(model, frame.bytes + kProgramOffset, frame.programSize)) return {kMsgWrongProgram};
  Report(progress, context, InstallStep::FileChecked, frame.programSize);

  // Is the printer in program-install mode?
  const Request query = SimpleRequest(Command::INS, model);
  ClearDeviceReply(printerName);
  // A printer that cannot be asked is not answering, as for every command.
  DWORD queryJob = 0;
  if (!SendDeviceRequest(printerName, query.bytes, query.length, &queryJob)) return {kMsgNoAnswer};
  BYTE reply[11];
  if (!ReadDeviceReply(printerName, reply, sizeof reply)) {
    // The unanswered query job is withdrawn before reporting that the printer is not answering.
    WithdrawDeviceJob(printerName, queryJob);
    return {kMsgNoAnswer};
  }
  if (!InstallModeReady(reply)) {
    if (model == 0) return {kMsgInstallModeKV730Ne};
    if (model == 1 || model == 2) return {kMsgInstallModeKV5200T};
    return {};
  }
  Report(progress, context, InstallStep::PrinterReady, frame.programSize);

  // The size bytes and ETX are filled in only after the printer reports ready. The job length then
  // covers everything from STX through ETX.
  CompleteProgramFrame(frame.bytes, frame.programSize);
  if (!SubmitDeviceJob(printerName, frame.bytes, frame.programSize + kProgramFrameOverhead)) return {kMsgNoAnswer};
  Report(progress, context, InstallStep::ProgramSent, frame.programSize);
  const Request end = SimpleRequest(Command::INE, model);
  if (!SendDeviceRequest(printerName, end.bytes, end.length)) return {kMsgNoAnswer};
  Report(progress, context, InstallStep::Ended, frame.programSize);
  return {0, true};
}

}  // namespace kv::maintenance
