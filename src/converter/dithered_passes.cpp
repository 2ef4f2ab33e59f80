#include "converter/dithered_passes.h"

#include <span>
#include <vector>

#include "converter/ditherer.h"
#include "converter/run_steps.h"
#include "converter/tone_tables.h"
#include "pcx/settings_file.h"

namespace converter {

namespace {

using console::AnswerStatus;
using console::Console;
using console::fail;

constexpr int kMaxContrast = 32;

GrayMode askGrayMode(Console& console) {
  console.print("\n This PCX file is in 256 color format.");
  console.print("\n\n Enter N for 64 Gray conversion       (Normal, full map)");
  console.print("\n Enter H for 32 Gray conversion       (Half size map)");
  console.print("\n Enter Q for 16 Gray conversion       (Quarter size map)");
  console.print("\n Enter E for 32/16 Gray conversion    (Expermental)");
  console.print("\n\n ? ");
  const auto answer = console.readChar();
  if (!answer) fail(console, console::kEndOfInputMessage);
  char letter = *answer;
  if (static_cast<unsigned char>(letter) > 0x60) letter = static_cast<char>(letter - 0x20);
  switch (letter) {
    case 'N': return GrayMode::N;
    case 'H': return GrayMode::H;
    case 'Q': return GrayMode::Q;
    case 'E': return GrayMode::E;
    default: fail(console, "\nGee, I said N, H, Q, or E!");
  }
}

// Asks until the answer lies in 0..32; out-of-range and unreadable answers
// bring the question again.
int askContrast(Console& console) {
  for (;;) {
    console.print("\n \n Enter contrast increasing factor, 0 to 32.");
    console.print("\n 0 = none,  32 = maximum,  8 is suggested.");
    console.print("\n\n ? ");
    const auto answer = console.readInteger();
    if (answer.status == AnswerStatus::endOfInput) fail(console, console::kEndOfInputMessage);
    if (answer.status == AnswerStatus::ok && answer.value >= 0 && answer.value <= kMaxContrast)
      return static_cast<int>(answer.value);
  }
}

struct DitherTables {
  ToneTable tones{};
  LevelTable levels{};
};

// The output palette and level table of the mode, and the contrast stretch
// of the tones.
DitherTables finishTables(ConverterRun& run, ToneTable tones, GrayMode mode) {
  run.outputPalette = buildGrayPalette(mode);
  if (run.contrast != 0) stretchContrast(tones, run.contrast);
  return {tones, buildLevelTable(run.outputPalette)};
}

// The row pass of both dithered conversions: readRow fills a source row of
// the stored length, whose first output-width values are dithered; the coded
// rows keep the stored length (values past the width stay zero), so a copied
// BytesPerLine stays true. Rows go in pairs, dithered together (faster); the
// lower row has buffers of its own.
template <typename ReadRow>
void ditherEveryRow(ConverterRun& run, Console& console, const DitherTables& tables, GrayMode mode,
                    ReadRow readRow) {
  const std::size_t width = run.outputSize.width;
  std::vector<std::uint8_t> sourceBelow(run.sourceRow.size());
  std::vector<std::uint8_t> outputBelow(run.outputRow.size());
  const auto pixels = std::span(run.sourceRow).first(width);
  const auto indices = std::span(run.outputRow).first(width);
  const auto pixelsBelow = std::span(sourceBelow).first(width);
  const auto indicesBelow = std::span(outputBelow).first(width);
  ErrorRows errors(width);
  const int rows = run.outputSize.height;
  for (int r = 0; r < rows; r += 2) {
    readRow(run.sourceRow);
    checkRowRead(run, console);
    if (r + 1 < rows) {
      readRow(sourceBelow);
      if (!run.in.overrun) {
        ditherRows(pixels, pixelsBelow, indices, indicesBelow, tables.tones, tables.levels, mode, errors);
        pcx::encodeRow(run.out, run.outputRow);
        pcx::encodeRow(run.out, outputBelow);
        console::printProgress(console, rows - r);
        console::printProgress(console, rows - r - 1);
        continue;
      }
    }
    // The last row, or a row whose lower neighbour is cut short: it is
    // finished alone, as it would be one row at a time, before the cut is
    // reported.
    ditherRow(pixels, indices, tables.tones, tables.levels, mode, errors);
    pcx::encodeRow(run.out, run.outputRow);
    console::printProgress(console, rows - r);
    checkRowRead(run, console);
  }
  run.out.flush();
}

}  // namespace

void takeAutomaticSettings(ConverterRun& run, Console& console) {
  if (*run.switchValue == 0) {
    run.gamma = 1.0f;
    run.brightness = 0;
    run.contrast = 0;
    return;
  }
  const auto bytes = pcx::readSettingsFile(pcx::kSettingsFileName);
  if (!bytes) fail(console, "can't open setting file TONASTAT.$$$.");
  const pcx::ConverterSettings settings = pcx::takeConverterSettings(*bytes);
  run.gamma = static_cast<float>(settings.gammaTenths) / 10.0f;
  run.brightness = settings.brightness;
  run.contrast = settings.contrast;
  if (!gammaUsable(run.gamma)) fail(console, kBadGammaMessage);
}

void runAutomaticPass(ConverterRun& run, Console& console) {
  run.ramp = buildGammaRamp(run.gamma);
  applyBrightness(run.ramp, run.brightness);
  startRowStreams(run);
  const DitherTables tables = finishTables(run, buildCellTones(run.ramp), GrayMode::N);
  ditherEveryRow(run, console, tables, GrayMode::N, [&run](std::span<std::uint8_t> row) {
    pcx::readCellRow(run.in, run.scan, run.cellScratch, row);
  });
}

void runColourPass(ConverterRun& run, Console& console) {
  pcx::PaletteBlock inputPalette;
  long imageEnd = 0;
  if (!pcx::readPaletteBlock(run.input.get(), inputPalette, imageEnd))
    fail(console, "I can't find the palette in this file, sorry");
  const ToneTable luminance = buildLuminanceTones(inputPalette);
  startRowStreams(run, imageEnd);
  const GrayMode mode = askGrayMode(console);
  run.contrast = askContrast(console);
  const DitherTables tables = finishTables(run, luminance, mode);
  ditherEveryRow(
      run, console, tables, mode, [&run](std::span<std::uint8_t> row) { pcx::decodeByteRow(run.in, row); });
}

}  // namespace converter
