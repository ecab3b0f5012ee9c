// Program installation without its dialog: the model checks of a program
// file, the program frame, and the installation sequence (paused queue,
// file, checks, "INS", the frame as one raw job, "INE").
#pragma once
#include <windows.h>

namespace kv::maintenance {

// The program frame: STX, the "IDS" record (its 4 size bytes big-endian),
// the program, ETX.
inline constexpr DWORD kProgramFrameOverhead = 14;
inline constexpr DWORD kProgramOffset = 13;

// Whether the program is one for the model: 4194304 bytes tagged "KV73HNe"
// (KV-730Ne) or "KV520Te" (both KV-5200T) at 0x3FFFF0, or for the KV-8800T
// any size beginning with "KV88".
bool ProgramFitsModel(int model, const BYTE* program, DWORD size);

// Whether an 11-byte "INS" reply says the printer is in program-install
// mode: "000" at offsets 8-10, or nothing at offset 8.
bool InstallModeReady(const BYTE* reply);

// Writes STX and the "IDS" record with "0000" in its size bytes at the
// start of `frame` (at least 13 bytes).
void WriteProgramHeader(int model, BYTE* frame);
// Puts the program size big-endian at offsets 9-12 and ETX after the
// program.
void CompleteProgramFrame(BYTE* frame, DWORD programSize);

// Where the installation has come; the caller may show it.
enum class InstallStep { FileChecked, PrinterReady, ProgramSent, Ended };
typedef void (*InstallProgress)(void* context, InstallStep step, DWORD programSize);

struct InstallResult {
  UINT message = 0;        // message to show, 0 for none
  bool installed = false;  // handed over to the printer ("INE" sent)
};

// Runs the installation of the program file at `path`. A KV-8800T not in
// program-install mode stops it without a message: both fields clear.
InstallResult InstallProgram(LPCWSTR printerName, int model, LPCWSTR path, InstallProgress progress = nullptr,
                             void* context = nullptr);

}  // namespace kv::maintenance
