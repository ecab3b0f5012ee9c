// The output buffer and its flushing rules.
#include "output.h"

#include <cstring>

namespace {

// Writes all bytes, repeating after partial writes. A failed write, or one
// that takes nothing, sets the write-error mark for the rest of the document
// and keeps its reason.
void SendAll(POUTPUT_BUFFER output, const BYTE* bytes, DWORD count) {
  while (count > 0 && !output->writeError) {
    DWORD written = 0;
    SetLastError(ERROR_SUCCESS);
    const BOOL taken = output->sink(output->sinkContext, bytes, count, &written);
    if (!taken || written == 0) {
      const DWORD error = GetLastError();
      output->writeError = TRUE;
      output->error = !taken && error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT;
      return;
    }
    if (written > count) written = count;
    output->dataWritten = TRUE;
    bytes += written;
    count -= written;
  }
}

BOOL Outcome(const OUTPUT_BUFFER* output) {
  if (!output->writeError) return TRUE;
  SetLastError(output->error);
  return FALSE;
}

}  // namespace

BOOL FlushOutput(POUTPUT_BUFFER output) {
  SendAll(output, output->data, output->filled);
  output->filled = 0;
  return Outcome(output);
}

BYTE* ReserveRun(POUTPUT_BUFFER output, DWORD unit, DWORD* units) {
  if (output->filled + unit >= OUTPUT_BUFFER_SIZE) FlushOutput(output);
  // The first block goes in (after the flush); each further one while the
  // buffer stays below its size.
  DWORD fit = output->filled + unit < OUTPUT_BUFFER_SIZE ? (OUTPUT_BUFFER_SIZE - 1 - output->filled) / unit : 1;
  if (*units > fit) *units = fit;
  BYTE* space = output->data + output->filled;
  output->filled += *units * unit;
  return space;
}

BYTE* ReserveOutput(POUTPUT_BUFFER output, DWORD count) {
  DWORD one = 1;
  return ReserveRun(output, count, &one);
}

BOOL WriteOutput(POUTPUT_BUFFER output, const void* bytes, DWORD count) {
  if (count > OUTPUT_BUFFER_SIZE) {
    FlushOutput(output);
    SendAll(output, static_cast<const BYTE*>(bytes), count);
  } else if (count > 0) {
    std::memcpy(ReserveOutput(output, count), bytes, count);
  }
  return Outcome(output);
}
