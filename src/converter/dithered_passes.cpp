#include "converter/dithered_passes.h"

#include <span>
#include <vector>

#include "converter/ditherer.h"
#include "converter/gamma_ramp.h"
#include "converter/tone_tables.h"
#include "pcx/colour_lines.h"
#include "pcx/row_buffer.h"
#include "pcx/tone_scale.h"
#include "steps/row_steps.h"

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
// the stored length, whose first output-width values (source values, or
// tones for a true-colour image) are dithered; the coded rows keep the
// stored length (values past the width stay zero), so the BytesPerLine
// written stays true. Rows go in pairs, dithered together (faster); the
// lower row has buffers of its own. SourceRow is the source rows' buffer:
// with the 8-bit decoder's slack when it decodes into them.
template <typename SourceRow, typename ReadRow>
Status ditherRows(const ImagePlan& plan, pcx::ByteSource& source, pcx::ByteSink& sink,
                  const RowProgress& progress, Ditherer& ditherer, ReadRow readRow) {
  using Pixel = typename SourceRow::ValueType;
  const std::size_t width = plan.outputSize.width;
  SourceRow sourceStorage(plan.outputRowLength);
  std::vector<std::uint8_t> outputRow(plan.outputRowLength);
  SourceRow belowStorage(plan.outputRowLength);
  std::vector<std::uint8_t> outputBelow(plan.outputRowLength);
  const std::span<Pixel> sourceRow = sourceStorage.row();
  const std::span<Pixel> sourceBelow = belowStorage.row();
  const auto pixels = std::span<const Pixel>(sourceRow).first(width);
  const auto indices = std::span(outputRow).first(width);
  const auto pixelsBelow = std::span<const Pixel>(sourceBelow).first(width);
  const auto indicesBelow = std::span(outputBelow).first(width);
  const int rows = plan.outputSize.height;
  for (int r = 0; r < rows; r += 2) {
    readRow(sourceRow);
    if (source.overrun) return Status::truncated;
    if (r + 1 < rows) {
      readRow(sourceBelow);
      if (!source.overrun) {
        ditherer.rows(pixels, pixelsBelow, indices, indicesBelow);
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
    ditherer.row(pixels, indices);
    pcx::encodeRow(sink, outputRow);
    progress(rows - r);
    if (source.overrun) return Status::truncated;
  }
  return Status::done;
}

// Every row, the ditherer taking what reuse holds and leaving its own there.
template <typename SourceRow, typename ReadRow>
Status ditherEveryRow(const ImagePlan& plan, pcx::ByteSource& source, pcx::ByteSink& sink,
                      const RowProgress& progress, Ditherer& ditherer, DitherReuse& reuse, ReadRow readRow) {
  reuseTables(ditherer, reuse);
  const Status status = ditherRows<SourceRow>(plan, source, sink, progress, ditherer, readRow);
  keepTables(ditherer, reuse);
  return status;
}

// The pass for rows of source values dithered through the tables.
template <typename SourceRow, typename ReadRow>
Status ditherSourceValues(const ImagePlan& plan, pcx::ByteSource& source, pcx::ByteSink& sink,
                          const RowProgress& progress, const DitherTables& tables, GrayMode mode,
                          DitherReuse& reuse, ReadRow readRow) {
  Ditherer ditherer(plan.outputSize.width, tables.tones, tables.levels, mode);
  return ditherEveryRow<SourceRow>(plan, source, sink, progress, ditherer, reuse, readRow);
}

// A true-colour image: each pixel's luminance, through the contrast
// stretch (the ditherer's tone curve), is its tone.
Status ditherTrueColour(const ConversionJob& job, pcx::ByteSource& source, pcx::ByteSink& sink,
                        const RowProgress& progress, const LevelTable& levels, DitherReuse& reuse) {
  const LuminanceTones tones = buildTrueColourTones(job.settings.contrast);
  const pcx::ColourLines lines = pcx::makeColourLines(job.plan.original);
  pcx::DecodedByteRow lineStorage(lines.lineBytes());
  const std::span<std::uint8_t> line = lineStorage.row();
  Ditherer ditherer(job.plan.outputSize.width, tones, levels, job.settings.layout);
  return ditherEveryRow<pcx::FilledRow<std::int16_t>>(
      job.plan, source, sink, progress, ditherer, reuse, [&](std::span<std::int16_t> row) {
        pcx::decodeRow(source, lines.coding, line);
        // The luminances alone; the ditherer looks up their tones.
        pcx::trueColourLuminances(pcx::trueColourPlanes(lines, line), row);
      });
}

}  // namespace

Status ditherScan(const ConversionJob& job, pcx::ByteSource& source, pcx::ByteSink& sink,
                  const RowProgress& progress, pcx::PaletteBlock& palette, DitherReuse& reuse) {
  GammaRamp ramp = buildGammaRamp(job.settings.gamma);
  applyBrightness(ramp, job.settings.brightness);
  palette = buildGrayPalette(GrayMode::N);
  const DitherTables tables = finishTables(buildCellTones(ramp), job.settings.contrast, palette);
  const pcx::ScanLines scan = pcx::makeScanLines(job.plan.original);
  pcx::CellRowScratch scratch = pcx::makeCellRowScratch(scan);
  return ditherSourceValues<pcx::FilledRow<std::uint8_t>>(
      job.plan, source, sink, progress, tables, GrayMode::N, reuse, [&](std::span<std::uint8_t> row) {
        pcx::readCellRow(source, scan, scratch, row);
      });
}

Status ditherColourImage(const ConversionJob& job, pcx::ByteSource& source, pcx::ByteSink& sink,
                         const RowProgress& progress, pcx::PaletteBlock& palette, DitherReuse& reuse) {
  palette = buildGrayPalette(job.settings.layout);
  const pcx::PcxKind kind = job.plan.kind;
  switch (kind) {
    case pcx::PcxKind::trueColour:
      return ditherTrueColour(job, source, sink, progress, buildLevelTable(palette), reuse);
    case pcx::PcxKind::colour256: {
      const DitherTables tables =
          finishTables(buildLuminanceTones(job.inputPalette), job.settings.contrast, palette);
      const pcx::RowCoding coding = pcx::rowCoding(job.plan.original);
      const auto readRow = [&](std::span<std::uint8_t> row) { pcx::decodeRow(source, coding, row); };
      return ditherSourceValues<pcx::DecodedByteRow>(
          job.plan, source, sink, progress, tables, job.settings.layout, reuse, readRow);
    }
    case pcx::PcxKind::colour16Planes:
    case pcx::PcxKind::colour16Packed:
    case pcx::PcxKind::colour8Planes:
    case pcx::PcxKind::colour4Planes:
    case pcx::PcxKind::colour4: {
      // Each line's colour indices into the header's map.
      const DitherTables tables =
          finishTables(buildLuminanceTones(job.inputPalette), job.settings.contrast, palette);
      const pcx::ColourLines lines = pcx::makeColourLines(job.plan.original);
      pcx::DecodedByteRow lineStorage(lines.lineBytes());
      const std::span<std::uint8_t> line = lineStorage.row();
      const auto readRow = [&](std::span<std::uint8_t> row) {
        pcx::decodeRow(source, lines.coding, line);
        pcx::unpackColourIndices(lines, line, row.first(lines.width));
      };
      return ditherSourceValues<pcx::FilledRow<std::uint8_t>>(
          job.plan, source, sink, progress, tables, job.settings.layout, reuse, readRow);
    }
    case pcx::PcxKind::monochrome:
    case pcx::PcxKind::unrecognised: break;  // the scan passes take scans; planImage refuses the rest
  }
  return Status::unknownKind;
}

}  // namespace converter
