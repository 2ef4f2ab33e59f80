#pragma once
// Where a colour image's colours come from, told by its kind once for the
// single image and for every page of a fax alike.

#include "converter/conversion.h"
#include "converter/status.h"
#include "pcx/pcx_header.h"

namespace converter {

// Takes the colours of the image that job.plan describes into
// job.inputPalette: a scan's two and a true-colour image's planes need none,
// a 16-, 8- or 4-colour image takes the header's map, and a 256-colour
// image's palette block is read by readBlock(job), whose status is returned.
// How the block is found is the caller's: a single image looks for it at its
// file's end, a fax's page where the page's check found it.
template <typename ReadBlock>
Status takeColours(ConversionJob& job, ReadBlock readBlock) {
  switch (pcx::kindTraits(job.plan.kind).colours) {
    case pcx::ColourSource::scanBits:
    case pcx::ColourSource::ownPlanes: return Status::done;
    case pcx::ColourSource::headerMap:
      job.inputPalette = pcx::headerMapPalette(job.plan.original);
      return Status::done;
    case pcx::ColourSource::paletteBlock: return readBlock(job);
  }
  return Status::done;
}

}  // namespace converter
