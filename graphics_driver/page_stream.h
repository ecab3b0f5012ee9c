// The records of a label job that follow from the settings alone: the page
// geometry of the label, the image block's layout, the spec record, the end
// of page and the end-of-job feed. The graphics driver and the printer
// application both write their streams through these, so that the same
// label, settings and bitmap give the same bytes.
#pragma once
#include <windows.h>

#include "output.h"
#include "raster.h"
#include "settings/settings_image.h"
#include "settings/spec_record.h"

// "EOP": the record header and the copy count in four digits.
#define END_OF_PAGE_SIZE 12

// The page as drawn (width and height exchanged for landscape): its size,
// the printable area and the area's offset, in 0.1 mm and in dots.
typedef struct _PAGE_GEOMETRY {
  SIZEL pageSize;
  SIZEL printableSize;
  POINTL printableOffset;
  SIZEL pageDots;
  SIZEL printableDots;  // the page bitmap's W and H
  POINTL offsetDots;
} PAGE_GEOMETRY;

// The geometry of the image's current label (`labelId`) turned as asked.
PAGE_GEOMETRY PageGeometryOf(const kv::SettingsImage& image, PAGE_ROTATION rotation);

// How a page of the image's current label travels as raster lines.
void ImageBlockLayoutOf(const kv::SettingsImage& image, IMAGE_BLOCK_LAYOUT* layout);

// The framed spec record of the current label ("PRS" at a page start,
// "FES" for a feed).
void WriteSpecRecord(POUTPUT_BUFFER output, const kv::SettingsImage& image, kv::SpecCommand command);

// The end of a page with the settings' `copies`; nothing for the output
// formats that end pages without it.
void WriteEndOfPage(POUTPUT_BUFFER output, const kv::SettingsImage& image);

// The feed (or cut) that ends a job, when the label's issue mode wants one.
void WriteJobEnd(POUTPUT_BUFFER output, const kv::SettingsImage& image);
