#include "converter/ditherer.h"

#include "converter/ditherer_fast.h"
#include "converter/ditherer_plain.h"
#include "steps/fast_paths.h"

namespace converter {

// The Ditherer's rows as the programs run them: the fast form unless the
// build is plain-only, then the plain one. Apart from the rest of the
// Ditherer, which the fast form itself builds on.

void Ditherer::row(std::span<const std::uint8_t> source, std::span<std::uint8_t> output) {
  if constexpr (pcx::kFastPaths) {
    ditherRowFast(*this, source, output);
  } else {
    ditherRowPlain(*this, source, output);
  }
}

void Ditherer::rows(std::span<const std::uint8_t> source, std::span<const std::uint8_t> sourceBelow,
                    std::span<std::uint8_t> output, std::span<std::uint8_t> outputBelow) {
  if constexpr (pcx::kFastPaths) {
    ditherRowsFast(*this, source, sourceBelow, output, outputBelow);
  } else {
    ditherRowPlain(*this, source, output);
    ditherRowPlain(*this, sourceBelow, outputBelow);
  }
}

void Ditherer::row(std::span<const std::int16_t> toneRow, std::span<std::uint8_t> output) {
  if constexpr (pcx::kFastPaths) {
    ditherToneRowFast(*this, toneRow, output);
  } else {
    ditherToneRowPlain(*this, toneRow, output);
  }
}

void Ditherer::rows(std::span<const std::int16_t> toneRow, std::span<const std::int16_t> toneRowBelow,
                    std::span<std::uint8_t> output, std::span<std::uint8_t> outputBelow) {
  if constexpr (pcx::kFastPaths) {
    ditherToneRowsFast(*this, toneRow, toneRowBelow, output, outputBelow);
  } else {
    ditherToneRowPlain(*this, toneRow, output);
    ditherToneRowPlain(*this, toneRowBelow, outputBelow);
  }
}

}  // namespace converter
