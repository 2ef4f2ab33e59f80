#include "converter/dithered_passes.h"

#include <span>
#include <vector>

#include "converter/ditherer.h"
#include "converter/gamma_ramp.h"
#include "converter/tone_tables.h"
#include "pcx/row_codec.h"

namespace converter {

namespace {

struct DitherTables {
  ToneTable tones{};
  LevelTable levels{};
};

// The level table of the output palette, and the contrast stretch of the
// tones.
DitherTables finishTables(ToneTable tones, int contrast, const pcx::PaletteBlock& palette) {
  if (contrast != 0) stretchContrast(tones, contrast);
  return {tones, buildLevelTable(palette)};
}

// The row pass of both dithered conversions: readRow fills a source row of
// the stored length, whose first output-width values are dithered; the coded
// rows keep the stored length (values past the width stay zero), so a copied
// BytesPerLine stays true. Rows go in pairs, dithered together (faster); the
// lower row has buffers of its own. A source row's storage goes on past it
// for the 8-bit decoder's wide stores.
template <typename ReadRow>
Status ditherEveryRow(const ImagePlan& plan, pcx::ByteSource& source, pcx::ByteSink& sink,
                      const RowProgress& progress, const DitherTables& tables, GrayMode mode,
                      ReadRow readRow) {
  const std::size_t width = plan.outputSize.width;
  std::vector<std::uint8_t> sourceStorage(plan.outputRowLength + pcx::kByteRowSlack);
  std::vector<std::uint8_t> outputRow(plan.outputRowLength);
  std::vector<std::uint8_t> belowStorage(plan.outputRowLength + pcx::kByteRowSlack);
  std::vector<std::uint8_t> outputBelow(plan.outputRowLength);
  const auto sourceRow = std::span(sourceStorage).first(plan.outputRowLength);
  const auto sourceBelow = std::span(belowStorage).first(plan.outputRowLength);
  const auto pixels = sourceRow.first(width);
  const auto indices = std::span(outputRow).first(width);
  const auto pixelsBelow = sourceBelow.first(width);
  const auto indicesBelow = std::span(outputBelow).first(width);
  ErrorRows errors(width);
  const int rows = plan.outputSize.height;
  for (int r = 0; r < rows; r += 2) {
    readRow(sourceRow);
    if (source.overrun) return Status::truncated;
    if (r + 1 < rows) {
      readRow(sourceBelow);
      if (!source.overrun) {
        ditherRows(pixels, pixelsBelow, indices, indicesBelow, tables.tones, tables.levels, mode, errors);
        pcx::encodeRow(sink, outputRow);
        pcx::encodeRow(sink, outputBelow);
        progress(rows - r);
        progress(rows - r - 1);
        continue;
      }
    }
    // The last row, or a row whose lower neighbour is cut short: it is
    // finished alone, as it would be one row at a time, before the cut is
    // reported.
    ditherRow(pixels, indices, tables.tones, tables.levels, mode, errors);
    pcx::encodeRow(sink, outputRow);
    progress(rows - r);
    if (source.overrun) return Status::truncated;
  }
  return Status::done;
}

}  // namespace

Status ditherScan(const ConversionJob& job, pcx::ByteSource& source, pcx::ByteSink& sink,
                  const RowProgress& progress, pcx::PaletteBlock& palette) {
  GammaRamp ramp = buildGammaRamp(job.settings.gamma);
  applyBrightness(ramp, job.settings.brightness);
  palette = buildGrayPalette(GrayMode::N);
  const DitherTables tables = finishTables(buildCellTones(ramp), job.settings.contrast, palette);
  const pcx::ScanLines scan = pcx::makeScanLines(job.plan.original);
  pcx::CellRowScratch scratch = pcx::makeCellRowScratch(scan);
  return ditherEveryRow(
      job.plan, source, sink, progress, tables, GrayMode::N, [&](std::span<std::uint8_t> row) {
        pcx::readCellRow(source, scan, scratch, row);
      });
}

Status ditherColourImage(const ConversionJob& job, pcx::ByteSource& source, pcx::ByteSink& sink,
                         const RowProgress& progress, pcx::PaletteBlock& palette) {
  palette = buildGrayPalette(job.settings.layout);
  const DitherTables tables =
      finishTables(buildLuminanceTones(job.inputPalette), job.settings.contrast, palette);
  return ditherEveryRow(
      job.plan, source, sink, progress, tables, job.settings.layout, [&](std::span<std::uint8_t> row) {
        pcx::decodeByteRow(source, row);
      });
}

}  // namespace converter
