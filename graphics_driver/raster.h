// The page image as the printer receives it: rows read back from the page
// bitmap (turned for landscape pages), each encoded as one raster line, and
// the image block that carries them.
#pragma once
#include <windows.h>

#include "output.h"

// Scratch memory of a device context for turning landscape pages.
#define RASTER_SCRATCH_SIZE (192 * 1024)
// The widest raster line of any model, in dots.
#define MAX_HEAD_DOTS 2688

typedef enum _PAGE_ROTATION {
  PAGE_PORTRAIT,
  PAGE_ROTATE_90,   // landscape, rows from the bitmap's columns, left to right
  PAGE_ROTATE_270,  // landscape, rows from the bitmap's columns, right to left
} PAGE_ROTATION;

// A finished page bitmap, 1 bit per pixel, most significant bit first,
// 1 = white.
typedef struct _PAGE_IMAGE {
  const BYTE* scan0;  // top row
  LONG delta;         // bytes from one row to the next
  ULONG width;        // W, pixels
  ULONG height;       // H, rows
  PAGE_ROTATION rotation;
} PAGE_IMAGE;

// Receives one output row: ceil(widthDots / 8) bytes that give the printed
// dots (1 = printed) once XORed with flip; bits past widthDots in the last
// byte are not part of the row. Rows of a portrait page come straight from
// the bitmap (flip 0xFF: there 1 is white), turned rows already inverted
// (flip 0).
typedef void (*ROW_CONSUMER)(PVOID context, const BYTE* row, ULONG widthDots, BYTE flip);

// Delivers the rows of the page in the printer's order: portrait rows from
// the last to the first; landscape one row per bitmap column (columns 0 to
// W - 1 with each column top first for 90 degrees, columns W - 1 to 0 with
// each column bottom first for 270 degrees, led by the white pixels that
// round H up to a multiple of 8, so that such a row is 8 x ceil(H / 8) dots
// long; the others are W or H dots long). Rows are cut to limitDots (at most
// MAX_HEAD_DOTS), as no raster line holds more. Columns are turned by
// transposing 8 x 8 bit squares into scratch (RASTER_SCRATCH_SIZE bytes).
void ReadPageRows(const PAGE_IMAGE* page, ULONG limitDots, BYTE* scratch, ROW_CONSUMER consumer,
                  PVOID context);

// Placement of a row on a raster line: headBytes per line (a multiple of
// 8), the row starting leftDots dots in (the left margin).
typedef struct _LINE_LAYOUT {
  ULONG headBytes;
  ULONG leftDots;
} LINE_LAYOUT;

// Encodes one row (its bytes XORed with flip) as a raster line of
// 2 + headBytes bytes: two zero bytes, then the line composed left to right
// (margin, the row's widthDots dots, zeros) and sent from its end in pairs
// of bytes, each byte bit-reversed. Dots past the head are cut.
void EncodeLine(const LINE_LAYOUT* layout, const BYTE* row, ULONG widthDots, BYTE flip, BYTE* line);

// The vector instructions the raster code uses: the widest the processor
// has (SSE2 at least; AVX2; AVX-512 with byte permutes and GF(2) affine
// instructions).
typedef enum _RASTER_VECTORS { RASTER_SSE2, RASTER_AVX2, RASTER_AVX512 } RASTER_VECTORS;
// The level in use.
RASTER_VECTORS RasterVectors(void);
// Uses no wider vectors than most, for tests that run every form of the
// code on one processor; returns the level now in use.
RASTER_VECTORS LimitRasterVectors(RASTER_VECTORS most);

#define IMAGE_HEADER_SIZE 12  // the record header and four zero bytes

typedef struct _IMAGE_BLOCK_LAYOUT {
  BYTE recordHeader[8];  // model prefix and "DTI"
  LINE_LAYOUT line;
  ULONG paddingLines;    // blank lines before the page rows
  ULONG topMarginLines;  // blank lines after them
} IMAGE_BLOCK_LAYOUT;

// Writes the "DTI" image block of a page: STX, the header, the padding
// lines, one line per page row, the top-margin lines and ETX.
BOOL WriteImageBlock(POUTPUT_BUFFER output, const IMAGE_BLOCK_LAYOUT* layout, const PAGE_IMAGE* page,
                     BYTE* scratch);
