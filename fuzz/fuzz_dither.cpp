// The fast ditherer against the plain one, on tables the programs build and
// on tables no program builds. The input's frame:
//
//   byte 0      the gray layout (its row in the table of layouts, modulo)
//   bytes 1-2   the row width, little-endian, 1..1500 (modulo)
//   byte 3      the tones: 0 from a gamma ramp, 1 from a palette's
//               luminance, 2 raw 16-bit tones and levels from the input,
//               3 rows of tones (each pixel two bytes, its tone the 16-bit
//               word modulo 2551, through the contrast stretch of true
//               colour as the ditherer's tone curve)
//   bytes 4-6   gamma tenths, brightness and contrast, each a signed byte
//   then        for a palette, 768 bytes of colours; for raw tables, 512
//               bytes of tones and 512 of levels; then the source pixels,
//               row after row, a last short row left out
//
// Programs' tables must fit the fast ditherer's; any tables must give the
// same palette indices by the plain ditherer, the fast one row by row and
// two rows at a time in the build of every processor level this one runs,
// and the program's path.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "converter/ditherer_fast.h"
#include "converter/ditherer_levels.h"
#include "converter/ditherer_plain.h"
#include "fuzz_support.h"

namespace {

using converter::LevelTable;
using converter::ToneTable;
using Rows = std::vector<std::vector<std::uint8_t>>;

constexpr std::size_t kFrame = 7;
constexpr std::size_t kMaxRows = 48;

template <typename Dither>
Rows ditherAll(const Rows& source, converter::Ditherer ditherer, Dither dither) {
  Rows output(source.size(), std::vector<std::uint8_t>(source.front().size()));
  dither(source, output, ditherer);
  return output;
}

// Rows of tones through a curve: the plain form, the fast one row by row and
// two rows at a time give the same indices as the curve's tones through the
// straight curve, and none goes the plain way.
int ditherRowsOfTones(std::span<const std::uint8_t> words, std::size_t width, const LevelTable& levels,
                      const converter::GrayLayout& layout, int contrast) {
  const converter::LuminanceTones stretched = converter::buildTrueColourTones(contrast);
  const std::size_t rowCount = std::min(kMaxRows, words.size() / (2 * width));
  if (rowCount == 0) return 0;
  std::vector<std::vector<std::int16_t>> source(rowCount, std::vector<std::int16_t>(width));
  std::vector<std::vector<std::int16_t>> curved(rowCount, std::vector<std::int16_t>(width));
  for (std::size_t r = 0; r < rowCount; ++r)
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t tone = fuzz::wordAt(words, 2 * (r * width + x)) % stretched.size();
      source[r][x] = static_cast<std::int16_t>(tone);
      curved[r][x] = stretched[tone];
    }
  const converter::GrayMode mode = layout.mode;
  Rows expected(rowCount, std::vector<std::uint8_t>(width));
  {
    converter::Ditherer ditherer(width, levels, mode);
    for (std::size_t r = 0; r < rowCount; ++r)
      converter::ditherToneRowPlain(ditherer, curved[r], expected[r]);
  }
  const auto dither = [&](int form, converter::ProcessorLevel level) {
    converter::Ditherer ditherer(width, stretched, levels, mode);
    FUZZ_EXPECT(ditherer.ditherAt(level));
    Rows out(rowCount, std::vector<std::uint8_t>(width));
    std::size_t r = 0;
    if (form == 2)
      for (; r + 1 < rowCount; r += 2)
        converter::ditherToneRowsFast(ditherer, source[r], source[r + 1], out[r], out[r + 1]);
    for (; r < rowCount; ++r) {
      if (form == 0)
        converter::ditherToneRowPlain(ditherer, source[r], out[r]);
      else
        converter::ditherToneRowFast(ditherer, source[r], out[r]);
    }
    if (form != 0) FUZZ_EXPECT(ditherer.rowsSentPlain() == 0);
    return out;
  };
  const Rows plain = dither(0, converter::ProcessorLevel::highest);
  FUZZ_EXPECT(plain == expected);
  for (const converter::ProcessorLevel level : converter::levelsThisProcessorRuns()) {
    FUZZ_EXPECT(dither(1, level) == plain);
    FUZZ_EXPECT(dither(2, level) == plain);
  }
  for (const auto& row : plain)
    for (const std::uint8_t index : row) FUZZ_EXPECT(index < layout.levels);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  if (size < kFrame) return 0;
  const converter::GrayLayout& layout = converter::kGrayLayouts[data[0] % std::size(converter::kGrayLayouts)];
  const converter::GrayMode mode = layout.mode;
  const std::size_t width = fuzz::wordAt(input, 1) % 1500 + 1;
  const int kind = data[3] % 4;
  const auto gammaTenths = static_cast<std::int8_t>(data[4]);
  const auto brightness = static_cast<std::int8_t>(data[5]);
  const auto contrast = static_cast<std::int8_t>(data[6]);

  ToneTable tones{};
  LevelTable levels = converter::buildLevelTable(converter::buildGrayPalette(mode));
  std::size_t at = kFrame;
  if (kind == 3) return ditherRowsOfTones(fuzz::from(input, at), width, levels, layout, contrast);
  if (kind == 0) {
    if (gammaTenths <= 0) return 0;
    converter::GammaRamp ramp = converter::buildGammaRamp(static_cast<float>(gammaTenths) / 10.0f);
    converter::applyBrightness(ramp, brightness);
    tones = converter::buildCellTones(ramp);
  } else if (kind == 1) {
    pcx::PaletteBlock palette{};
    palette.bytes[0] = pcx::kPaletteMarker;
    const auto colours = fuzz::from(input, at).first(std::min<std::size_t>(768, size - at));
    std::copy(colours.begin(), colours.end(), palette.bytes.begin() + 1);
    tones = converter::buildLuminanceTones(palette);
    at += 768;
  } else {
    for (std::size_t k = 0; k < 256; ++k) {
      tones[k] = static_cast<std::int16_t>(fuzz::wordAt(input, at + 2 * k));
      levels[k] = static_cast<std::int16_t>(fuzz::wordAt(input, at + 512 + 2 * k));
    }
    at += 1024;
  }
  if (contrast != 0) converter::stretchContrast(tones, contrast);
  if (kind != 2) FUZZ_EXPECT(converter::fastTablesFit(tones, levels, mode));

  const auto pixels = fuzz::from(input, at);
  const std::size_t rowCount = std::min(kMaxRows, pixels.size() / width);
  if (rowCount == 0) return 0;
  Rows source(rowCount);
  for (std::size_t r = 0; r < rowCount; ++r) {
    const auto row = pixels.subspan(r * width, width);
    source[r].assign(row.begin(), row.end());
  }

  const auto ditherer = [&](converter::ProcessorLevel level) {
    converter::Ditherer d(width, tones, levels, mode);
    FUZZ_EXPECT(d.ditherAt(level));
    return d;
  };
  const Rows plain = ditherAll(source,
                               ditherer(converter::ProcessorLevel::highest),
                               [&](const Rows& in, Rows& out, converter::Ditherer& d) {
                                 for (std::size_t r = 0; r < in.size(); ++r)
                                   converter::ditherRowPlain(d, in[r], out[r]);
                               });
  for (const converter::ProcessorLevel level : converter::levelsThisProcessorRuns()) {
    const Rows fast =
        ditherAll(source, ditherer(level), [&](const Rows& in, Rows& out, converter::Ditherer& d) {
          for (std::size_t r = 0; r < in.size(); ++r) converter::ditherRowFast(d, in[r], out[r]);
        });
    const Rows paired =
        ditherAll(source, ditherer(level), [&](const Rows& in, Rows& out, converter::Ditherer& d) {
          std::size_t r = 0;
          for (; r + 1 < in.size(); r += 2)
            converter::ditherRowsFast(d, in[r], in[r + 1], out[r], out[r + 1]);
          if (r < in.size()) converter::ditherRowFast(d, in[r], out[r]);
        });
    FUZZ_EXPECT(fast == plain);
    FUZZ_EXPECT(paired == plain);
  }
  for (const auto& row : plain)
    for (const std::uint8_t index : row)
      if (kind != 2) FUZZ_EXPECT(index < layout.levels);
  return 0;
}
