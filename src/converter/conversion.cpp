/*
 * Makes a gray PCX image from an original in two stages. planImage works from the original's
 * header alone and settles the kind, the sizes and the new header. convertImage then takes a job
 * holding that plan, writes the header, lets one of three passes turn source rows into sink rows
 * and fill in the palette, and puts the palette last. Source and sink are used strictly in
 * sequence, so the source must already stand at the first row.
 */
#include "converter/conversion.h"

#include <algorithm>
#include <vector>

#include "converter/dithered_passes.h"
#include "converter/gamma_ramp.h"
#include "platform/settings_store.h"
#include "steps/row_steps.h"

namespace converter {

namespace {

// A scan's raw cell levels, row by row; gamma and brightness shape only the
// 37-gray palette that follows the rows.
Status writeCellLevels(const ConversionJob& job, pcx::ByteSource& source, pcx::ByteSink& sink,
                       const RowProgress& progress, pcx::PaletteBlock& palette) {
  const pcx::ScanLines scan = pcx::makeScanLines(job.plan.original);
  pcx::CellRowScratch scratch = pcx::makeCellRowScratch(scan);
  std::vector<std::uint8_t> levels(job.plan.outputRowLength);
  const int rows = job.plan.outputSize.height;
  for (int r = 0; r < rows; ++r) {
    pcx::readCellRow(source, scan, scratch, levels);
    // Tested before the row is reported or encoded, so a row cut short never reaches the sink.
    // With three rows, progress gets 3, 2 and 1.
    if (source.overrun) return Status::truncated;
    progress(rows - r);
    pcx::encodeRow(sink, levels);
  }
  // The levels do not depend on the ramp, so it can wait until the rows are done; a truncated scan
  // leaves the palette unset.
  GammaRamp ramp = buildGammaRamp(job.settings.gamma);
  applyBrightness(ramp, job.settings.brightness);
  palette = buildGammaPalette(ramp);
  return Status::done;
}

}  // namespace

// The new header starts as a copy of the original's, which each kind then adapts. For an unknown
// kind the plan is only partly filled: outputRowLength keeps its earlier value.
Status planImage(const pcx::PcxHeader& original, ImagePlan& plan) {
  plan.original = original;
  plan.header = original;
  plan.kind = pcx::classifyPcx(original);
  plan.size = pcx::pcxImageSize(original);
  plan.outputSize = plan.size;
  switch (plan.kind) {
    case pcx::PcxKind::unrecognised: return Status::unknownKind;
    case pcx::PcxKind::monochrome:
      plan.outputSize = pcx::reducedSize(plan.size);
      plan.outputRowLength = plan.outputSize.width;
      pcx::makeGrayHeader(plan.header, plan.outputSize);
      return Status::done;
    case pcx::PcxKind::colour256:
      // The new rows keep the stored length, which the copied header's
      // BytesPerLine must state.
      plan.outputRowLength = pcx::rowPlaneBytes(original);
      pcx::makeCopiedHeader(plan.header, plan.outputRowLength);
      return Status::done;
    case pcx::PcxKind::trueColour:
    case pcx::PcxKind::colour16Planes:
    case pcx::PcxKind::colour16Packed:
    case pcx::PcxKind::colour8Planes:
    case pcx::PcxKind::colour4Planes:
    case pcx::PcxKind::colour4:
      // A 256-colour gray image of the same size and window.
      plan.header = pcx::makeColourGrayHeader(original);
      // Read back from the header just made, so that the coded rows and the stated BytesPerLine
      // cannot differ.
      plan.outputRowLength = plan.header.word(pcx::field::kBytesPerLine);
      return Status::done;
  }
  // Reached only by a kind that no case lists.
  return Status::unknownKind;
}

// planImage returns done for such a plan too, so this has to be asked separately. A scan less than
// one cell wide is an example.
bool isEmpty(const ImagePlan& plan) { return plan.outputSize.width == 0 || plan.outputSize.height == 0; }

Status automaticSettings(std::uint8_t switchValue, ConversionSettings& settings) {
  // Starting from neutral values leaves them in place when the file cannot be read. After
  // badGamma, however, settings holds the refused gamma. The layout is never taken from the file.
  settings = {};
  if (switchValue == 0) return Status::done;
  const auto bytes = platform::readSettingsFile(pcx::kSettingsFileName);
  if (!bytes) return Status::noSettingsFile;
  const pcx::ConverterSettings stored = pcx::takeConverterSettings(*bytes);
  // Stored in tenths: 22 gives 2.2.
  settings.gamma = static_cast<float>(stored.gammaTenths) / 10.0f;
  settings.brightness = stored.brightness;
  settings.contrast = stored.contrast;
  return gammaUsable(settings.gamma) ? Status::done : Status::badGamma;
}

Status convertImage(const ConversionJob& job, pcx::ByteSource& source, pcx::ByteSink& sink,
                    const RowProgress& progress) {
  // A fresh DitherReuse, so nothing carries over from another image.
  DitherReuse reuse;
  return convertImage(job, source, sink, progress, reuse);
}

Status convertImage(const ConversionJob& job, pcx::ByteSource& source, pcx::ByteSink& sink,
                    const RowProgress& progress, DitherReuse& reuse) {
  sink.writeBytes(job.plan.header.bytes);
  pcx::PaletteBlock palette;
  Status status = Status::done;
  switch (job.pass) {
    case Pass::direct: status = writeCellLevels(job, source, sink, progress, palette); break;
    case Pass::automatic: status = ditherScan(job, source, sink, progress, palette, reuse); break;
    case Pass::colour: status = ditherColourImage(job, source, sink, progress, palette, reuse); break;
  }
  // Without a palette block the image is gray only if its rows end exactly
  // at the end of the file; anything else lacks a palette, rows cut short
  // included.
  if (job.grayUnlessBytesFollow &&
      (status == Status::truncated || (status == Status::done && !source.atEnd())))
    return Status::noPalette;
  // After a failure the sink keeps the header and the rows encoded so far, without a palette.
  if (status != Status::done) return status;
  sink.writeBytes(palette.bytes);
  sink.flush();
  // The sink's failure is looked at only here, after the flush; the direct pass does not stop
  // early for it.
  return sink.failed ? Status::cantWriteNewFile : Status::done;
}

}  // namespace converter
