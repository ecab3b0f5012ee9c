// The output buffer of a device context: every byte of the printer stream
// passes through it on its way into the spool job, so that the spooler sees
// few large writes.
#pragma once
#include <windows.h>

#define OUTPUT_BUFFER_SIZE 63488

// Hands bytes to the spooler; reports the bytes taken, which may be fewer
// than offered.
typedef BOOL (*OUTPUT_SINK)(PVOID context, const BYTE* data, DWORD count, LPDWORD written);

typedef struct _OUTPUT_BUFFER {
  BYTE* data;  // OUTPUT_BUFFER_SIZE bytes
  DWORD filled;
  OUTPUT_SINK sink;
  PVOID sinkContext;
  BOOL writeError;   // a write failed: nothing more reaches the spooler
  BOOL dataWritten;  // some write succeeded
  DWORD error;       // the last-error code of the failed write
} OUTPUT_BUFFER, *POUTPUT_BUFFER;

// Appends count bytes. A block larger than the buffer goes to the spooler
// directly after what is buffered; otherwise the buffer is flushed first
// when the bytes would fill it. FALSE once a write has failed, with the
// failed write's error as the last error.
BOOL WriteOutput(POUTPUT_BUFFER output, const void* bytes, DWORD count);
// Space for count bytes (at most OUTPUT_BUFFER_SIZE) at the end of the
// buffer, flushing first as WriteOutput would; the caller fills all of it.
BYTE* ReserveOutput(POUTPUT_BUFFER output, DWORD count);
// Space for a run of blocks of unit bytes (at most OUTPUT_BUFFER_SIZE): at
// most *units of them, as many as WriteOutput of one block after the other
// would append before it flushes, flushing first when not one fits. *units
// becomes the number reserved; the caller fills all of them.
BYTE* ReserveRun(POUTPUT_BUFFER output, DWORD unit, DWORD* units);
// Hands the buffered bytes to the spooler and empties the buffer. FALSE
// once a write has failed, with the failed write's error as the last error.
BOOL FlushOutput(POUTPUT_BUFFER output);
