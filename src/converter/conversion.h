#pragma once
// The conversion itself, apart from the dialogue: what the original's header
// says, the settings the questions or the settings file give, and the pass
// that turns the original's rows into the new image. Nothing here prints or
// reads the console; every step returns a Status.

#include <cstdint>
#include <functional>

#include "converter/ditherer.h"
#include "converter/status.h"
#include "converter/tone_tables.h"
#include "pcx/byte_io.h"
#include "pcx/pcx_header.h"

namespace converter {

// What the original holds and what the new image will be.
struct ImagePlan {
  pcx::PcxKind kind = pcx::PcxKind::unrecognised;
  pcx::PcxHeader original;  // the original's header, as read
  pcx::PcxHeader header;    // the new image's header
  pcx::ImageSize size;      // the original's
  pcx::ImageSize outputSize;
  std::size_t outputRowLength = 0;  // coded values per new row
};

// Sizes the new image from the original's header; unknownKind for a kind
// the converter does not take. A scan gives one pixel per whole 6 x 6 cell;
// a 256-colour image keeps its size, stored row length and header (but for
// what makeCopiedHeader sets); any other colour image keeps its size in a
// 256-colour gray image's header.
Status planImage(const pcx::PcxHeader& original, ImagePlan& plan);

// True when the new image would have no pixel.
bool isEmpty(const ImagePlan& plan);

// The three ways through: a scan's raw cell levels with a palette shaped by
// gamma and brightness; a scan error-diffused onto 64 grays (a switch); a
// colour image error-diffused onto a gray layout.
enum class Pass { direct, automatic, colour };

// What the questions, or a switch, settle.
struct ConversionSettings {
  float gamma = 1.0f;
  int brightness = 0;
  int contrast = 0;
  GrayMode layout = GrayMode::N;
};

// Switch 0: neutral settings. Switch 1: gamma, brightness and contrast from
// the settings file; noSettingsFile when it cannot be read, badGamma when
// its gamma is not positive.
Status automaticSettings(std::uint8_t switchValue, ConversionSettings& settings);

struct ConversionJob {
  ImagePlan plan;
  Pass pass = Pass::direct;
  ConversionSettings settings;
  pcx::PaletteBlock inputPalette;  // a 256-colour original's, or its header's map
  // An 8-bit original without a palette block, read as gray: the rows must
  // end exactly where the source does.
  bool grayUnlessBytesFollow = false;
};

// Called after every new row with the rows still to come, counting down to 1.
using RowProgress = std::function<void(int rowsLeft)>;

// Writes the whole new image to sink: header, rows and palette block. The
// source stands at the original's first row and ends where its image data
// ends. Returns truncated as soon as a row needs bytes past that end (after
// the progress of the rows finished before it), cantWriteNewFile when the
// sink failed to write, else done. A job read as gray for want of a palette
// block returns noPalette instead when its rows end before the source does,
// or after.
Status convertImage(const ConversionJob& job, pcx::ByteSource& source, pcx::ByteSink& sink,
                    const RowProgress& progress);

// The same for one image of several (a fax's pages), the dithered passes
// taking what the images before it left in reuse and leaving their own.
Status convertImage(const ConversionJob& job, pcx::ByteSource& source, pcx::ByteSink& sink,
                    const RowProgress& progress, DitherReuse& reuse);

}  // namespace converter
