/*
 * Plans and carries out the conversion of one PCX image into a 256-colour one. planImage
 * classifies the source header and fixes the new header, size and row length; convertImage then
 * relies on that plan, writing the header, the rows of the chosen pass and finally the palette
 * that the pass filled in. automaticSettings supplies gamma, brightness and contrast, from the
 * settings file or as defaults.
 */
#include "converter/conversion.h"

#include <algorithm>
#include <vector>

#include "converter/dithered_passes.h"
#include "converter/gamma_ramp.h"
#include "pcx/row_codec.h"
#include "pcx/settings_file.h"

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
  // The overrun check comes before encoding, so a row that ran past the source's end is not
  // written. Progress counts down from the full height: three rows report 3, 2, 1.
  for (int r = 0; r < rows; ++r) {
    pcx::readCellRow(source, scan, scratch, levels);
    if (source.overrun) return Status::truncated;
    progress(rows - r);
    pcx::encodeRow(sink, levels);
  }
  GammaRamp ramp = buildGammaRamp(job.settings.gamma);
  applyBrightness(ramp, job.settings.brightness);
  palette = buildGammaPalette(ramp);
  return Status::done;
}

}  // namespace

// On unknownKind only the headers and the kind have been set; the sizes and row length must not be
// used.
Status planImage(const pcx::PcxHeader& original, ImagePlan& plan) {
  plan.original = original;
  plan.header = original;
  plan.kind = pcx::classifyPcx(original);
  if (plan.kind == pcx::PcxKind::unrecognised) return Status::unknownKind;
  plan.size = pcx::pcxImageSize(original);
  if (plan.kind == pcx::PcxKind::monochrome) {
    plan.outputSize = pcx::reducedSize(plan.size);
    plan.outputRowLength = plan.outputSize.width;
    pcx::makeGrayHeader(plan.header, plan.outputSize);
  } else if (plan.kind == pcx::PcxKind::color256) {
    plan.outputSize = plan.size;
    // The copied header's BytesPerLine must stay true of the rows written.
    plan.outputRowLength = pcx::byteRowLength(original);
  } else {
    // Every other colour image becomes a 256-colour gray image of its size.
    plan.outputSize = plan.size;
    // The row length is read from the header just built, not from the original, so this order
    // matters.
    plan.header = pcx::makeColourGrayHeader(original);
    plan.outputRowLength = plan.header.word(pcx::field::kBytesPerLine);
  }
  return Status::done;
}

bool isEmpty(const ImagePlan& plan) { return plan.outputSize.width == 0 || plan.outputSize.height == 0; }

// Switch value 0 keeps the defaults and opens no file. Otherwise gamma is stored in tenths, so 22
// becomes 2.2. After badGamma the settings still hold the refused values.
Status automaticSettings(std::uint8_t switchValue, ConversionSettings& settings) {
  settings = {};
  if (switchValue == 0) return Status::done;
  const auto bytes = pcx::readSettingsFile(pcx::kSettingsFileName);
  if (!bytes) return Status::noSettingsFile;
  const pcx::ConverterSettings stored = pcx::takeConverterSettings(*bytes);
  settings.gamma = static_cast<float>(stored.gammaTenths) / 10.0f;
  settings.brightness = stored.brightness;
  settings.contrast = stored.contrast;
  return gammaUsable(settings.gamma) ? Status::done : Status::badGamma;
}

Status convertImage(const ConversionJob& job, pcx::ByteSource& source, pcx::ByteSink& sink,
                    const RowProgress& progress) {
  sink.writeBytes(job.plan.header.bytes);
  pcx::PaletteBlock palette;
  Status status = Status::done;
  switch (job.pass) {
    case Pass::direct: status = writeCellLevels(job, source, sink, progress, palette); break;
    case Pass::automatic: status = ditherScan(job, source, sink, progress, palette); break;
    case Pass::colour: status = ditherColourImage(job, source, sink, progress, palette); break;
  }
  // A failed pass returns before the palette and the flush, leaving the output incomplete.
  if (status != Status::done) return status;
  sink.writeBytes(palette.bytes);
  // Flushed before the failure flag is read, so that a write failing only now still counts.
  sink.flush();
  return sink.failed ? Status::cantWriteNewFile : Status::done;
}

}  // namespace converter
