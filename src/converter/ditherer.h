#pragma once
// Error diffusion of one row of source values onto the gray palette of a
// GrayMode. Each pixel's tone plus the error carried to it is clamped,
// quantised to a palette index, and what the chosen gray misses by is spread
// over ten neighbours in this row and the next two, in Sierra's three-row
// proportions (in 32nds):
//
//                 X   5   3
//         2   4   5   4   2
//             2   3   2
//
// The integer steps of the spread are fixed, so output is reproducible bit
// for bit; see spreadError in ditherer_rule.h.
//
// A row may also be given as tones, one for each pixel, every one on the
// scale 0..2550, instead of source values and a ToneTable: what a true-colour
// image gives, whose pixels take any tone. Each goes through the ditherer's
// tone curve, which by default leaves it as it is and for a true-colour
// image is its contrast stretch: a row of tones t dithers exactly as a row
// of source values whose ToneTable entries are curve[t]. The curve is a
// lookup the fast ditherer does with the pixel's own, which saves a pass
// over the row.
//
// A Ditherer, built once for an image, dithers its rows top to bottom with
// row() and rows(): the fast ditherer (ditherer_fast.h), or in a build with
// TONARI_PLAIN the plain one (ditherer_plain.h), the rule as it reads; both
// give the same bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "converter/tone_tables.h"

namespace converter {

// Columns on each side of a row of errors that take the shares falling past
// the image's edges. Column c of an error row belongs to pixel c - 2.
inline constexpr std::size_t kErrorMargin = 2;

// The errors carried onto the row being dithered and the two below it, in
// tenths, all zero at the start of an image. Margin columns (0, 1,
// width + 2, width + 3) are written but never read.
struct CarriedErrors {
  explicit CarriedErrors(std::size_t width)
      : current(width + 2 * kErrorMargin),
        next(width + 2 * kErrorMargin),
        secondNext(width + 2 * kErrorMargin) {}

  // Pixels per row.
  std::size_t width() const { return current.size() - 2 * kErrorMargin; }

  std::vector<std::int16_t> current;     // row being dithered
  std::vector<std::int16_t> next;        // row below it
  std::vector<std::int16_t> secondNext;  // row two below it
};

// The fast ditherer is built once for each processor level below
// (ditherer_levels.h): the baseline every x86-64 processor runs, and a
// newer level, whose instructions do the same work in fewer. Both give the
// same bytes.
enum class ProcessorLevel : std::uint8_t {
  highest,   // the highest this processor runs, looked up by the first fast row
  baseline,  // any processor
  v3,        // x86-64-v3: AVX2, BMI1, BMI2, FMA, F16C, LZCNT, MOVBE
};

struct DitherLookupTable;  // the fast ditherer's tables (ditherer_lookup.h)
struct DitherState;        // what the plain and fast forms share (ditherer_state.h)

// The dithering of one image: its width, tables and layout, set once, and
// what carries from row to row, held where only the ditherer's own forms
// reach it (ditherer_state.h). Rows go top to bottom, each source or output
// span one entry for each pixel of the width.
class Ditherer {
 public:
  // For rows of source values: value v stands for the tone tones[v].
  Ditherer(std::size_t width, const ToneTable& tones, const LevelTable& levels, GrayMode mode);
  // For rows of tones, each on the scale 0..2550 (checked in builds with
  // asserts on), through the curve, every entry of which must lie on that
  // scale too (checked likewise); without one, each tone stands for itself.
  // Rows of source values v then stand for the tone 10 v.
  Ditherer(std::size_t width, const LevelTable& levels, GrayMode mode);
  Ditherer(std::size_t width, const LuminanceTones& curve, const LevelTable& levels, GrayMode mode);
  Ditherer(Ditherer&&) noexcept;
  Ditherer& operator=(Ditherer&&) noexcept;
  ~Ditherer();

  // Dithers the next row: ditherRowFast, or in a build with TONARI_PLAIN
  // ditherRowPlain.
  void row(std::span<const std::uint8_t> source, std::span<std::uint8_t> output);
  // Dithers the next two rows: ditherRowsFast, or ditherRowPlain twice.
  void rows(std::span<const std::uint8_t> source, std::span<const std::uint8_t> sourceBelow,
            std::span<std::uint8_t> output, std::span<std::uint8_t> outputBelow);
  // The same for rows of tones.
  void row(std::span<const std::int16_t> tones, std::span<std::uint8_t> output);
  void rows(std::span<const std::int16_t> tones, std::span<const std::int16_t> tonesBelow,
            std::span<std::uint8_t> output, std::span<std::uint8_t> outputBelow);

  std::size_t width() const;
  // Built for rows of tones: its tables run black to white.
  bool forToneRows() const;

  // The rows the fast ditherer sent the plain way because its tables did
  // not fit them: none but for tables or errors no program makes.
  std::size_t rowsSentPlain() const;

  // The fast ditherer's build that dithers the rows: highest until the
  // first fast row sets the one this processor runs.
  ProcessorLevel level() const;
  // For tests and benchmarks: the rows from now on go through this level's
  // build. False, the level left as it was, for a level this processor does
  // not run (highest, the one it runs, is always taken).
  [[nodiscard]] bool ditherAt(ProcessorLevel level);

  // The errors carried onto the next row and the two below it.
  const CarriedErrors& carriedErrors() const;
  // For tests: the next row starts with these errors carried, as rows
  // dithered with other tables (or set by hand) leave them; each of the
  // same width. Errors beyond what the fast tables reach send rows the
  // plain way, counted.
  void carry(const CarriedErrors& errors);

  // The fast ditherer's tables, once its first fast row or an earlier
  // image (reuseTables) gave it them; none before.
  const DitherLookupTable* fastTables() const;

 private:
  // The one way in for the ditherer's forms and its reuse (ditherer_state.h).
  friend DitherState& stateOf(Ditherer& ditherer);
  friend const DitherState& stateOf(const Ditherer& ditherer);

  std::unique_ptr<DitherState> state_;
};

// What the ditherers of one run's images can share, as a fax's pages do:
// the processor level, asked once, and the fast ditherer's tables last
// made, with the tones, levels, layout and curve they were made for. Each
// page building them afresh took a tenth of a 20-page fax's conversion.
struct DitherReuse {
  ProcessorLevel level = ProcessorLevel::highest;
  std::shared_ptr<const DitherLookupTable> lookup;  // none made yet
  ToneTable tones{};
  LevelTable levels{};
  GrayMode mode = GrayMode::N;
  bool forToneRows = false;
  LuminanceTones toneCurve{};
};

// Before a ditherer's first row: it takes the level kept, and the tables
// kept when they were made of exactly its tones, levels, layout and curve
// (the tables are a function of those alone, so the bytes are the same).
void reuseTables(Ditherer& ditherer, const DitherReuse& reuse);

// After its last row: keeps what the ditherer found or made for the next.
void keepTables(const Ditherer& ditherer, DitherReuse& reuse);

}  // namespace converter
