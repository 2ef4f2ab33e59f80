#pragma once
// The converter's two dithered passes: a scan's cell levels, through the
// tone curve of its settings, onto 64 grays; and a colour image's
// luminance, contrast-stretched, onto the gray layout of its settings.

#include "converter/conversion.h"
#include "converter/ditherer.h"

namespace converter {

// Each writes the rows of the new image to sink and leaves in palette the
// block that follows them; truncated when the rows end early. The
// ditherer takes what reuse holds and leaves its own there (ditherer.h).
Status ditherScan(const ConversionJob& job, pcx::ByteSource& source, pcx::ByteSink& sink,
                  const RowProgress& progress, pcx::PaletteBlock& palette, DitherReuse& reuse);
Status ditherColourImage(const ConversionJob& job, pcx::ByteSource& source, pcx::ByteSink& sink,
                         const RowProgress& progress, pcx::PaletteBlock& palette, DitherReuse& reuse);

}  // namespace converter
