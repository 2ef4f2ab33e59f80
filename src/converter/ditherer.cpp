/*
 * Sends rows to the fast or the plain ditherer, as fixed at compile time; each call takes up the
 * errors earlier rows left in ErrorRows, so an image's rows must come from top to bottom.
 */
#include "converter/ditherer.h"

#include "converter/ditherer_fast.h"
#include "converter/ditherer_plain.h"
#include "converter/ditherer_rule.h"
#include "pcx/fast_paths.h"

namespace converter {

ErrorRows::ErrorRows(std::size_t width) : carried(std::make_unique<CarriedErrors>(width)) {}
// Defaulted here, where CarriedErrors is complete, as deleting it requires; a moved-from ErrorRows
// holds null and cannot be dithered with.
ErrorRows::ErrorRows(ErrorRows&&) noexcept = default;
ErrorRows& ErrorRows::operator=(ErrorRows&&) noexcept = default;
ErrorRows::~ErrorRows() = default;

void ditherRow(std::span<const std::uint8_t> source, std::span<std::uint8_t> output, const ToneTable& tones,
               const LevelTable& levels, GrayMode mode, ErrorRows& errors) {
  // Outside a template the discarded branch is still type-checked, so both calls must stay valid
  // in either build.
  if constexpr (pcx::kFastPaths) {
    ditherRowFast(source, output, tones, levels, mode, errors);
  } else {
    ditherRowPlain(source, output, tones, levels, mode, errors);
  }
}

void ditherRows(std::span<const std::uint8_t> source, std::span<const std::uint8_t> sourceBelow,
                std::span<std::uint8_t> output, std::span<std::uint8_t> outputBelow, const ToneTable& tones,
                const LevelTable& levels, GrayMode mode, ErrorRows& errors) {
  if constexpr (pcx::kFastPaths) {
    ditherRowsFast(source, sourceBelow, output, outputBelow, tones, levels, mode, errors);
  } else {
    // The upper row must go first, as the lower one takes up the errors it leaves.
    ditherRowPlain(source, output, tones, levels, mode, errors);
    ditherRowPlain(sourceBelow, outputBelow, tones, levels, mode, errors);
  }
}

}  // namespace converter
