/*
 * Forwards each row step to its fast or its plain version, as kFastPaths settles at compile time,
 * so callers need not know which one runs.
 */
#include "steps/row_steps.h"

#include "pcx/fast/luminances.h"
#include "pcx/fast/row_codec_fast.h"
#include "pcx/row_codec_plain.h"
#include "steps/fast_paths.h"

namespace pcx {

CellRowScratch makeCellRowScratch(const ScanLines& scan) {
  if constexpr (kFastPaths) return fast::makeCellRowScratch(scan);
  CellRowScratch scratch;
  // Sizes bytes alone, for one scan line, so this scratch serves the plain reader.
  scratch.bytes.assign(scan.lineBytes, 0);
  return scratch;
}

void readCellRow(ByteSource& in, const ScanLines& scan, CellRowScratch& scratch,
                 std::span<std::uint8_t> cellRow) {
  // Outside a template the branch not taken is still compiled, so both versions must stay declared
  // in either build.
  if constexpr (kFastPaths)
    fast::readCellRow(in, scan, scratch, cellRow);
  else
    plain::readCellRow(in, scan, scratch, cellRow);
}

void decodeByteRow(ByteSource& in, std::span<std::uint8_t> row) {
  if constexpr (kFastPaths)
    fast::decodeByteRow(in, row);
  else
    plain::decodeByteRow(in, row);
}

void readStoredRow(ByteSource& in, std::span<std::uint8_t> row) {
  if constexpr (kFastPaths)
    fast::readStoredRow(in, row);
  else
    plain::readStoredRow(in, row);
}

void decodeRow(ByteSource& in, RowCoding coding, std::span<std::uint8_t> row) {
  // A value that is neither enumerator matches no case: nothing is read and row stays as it was.
  switch (coding) {
    case RowCoding::runLength: decodeByteRow(in, row); return;
    case RowCoding::stored: readStoredRow(in, row); return;
  }
}

void encodeRow(ByteSink& out, std::span<const std::uint8_t> row) {
  if constexpr (kFastPaths)
    fast::encodeRow(out, row);
  else
    plain::encodeRow(out, row);
}

void trueColourLuminances(const TrueColourPlanes& planes, std::span<std::int16_t> tones) {
  // The fast form is called through the entry luminancesChosen() gives, not by name.
  if constexpr (kFastPaths)
    luminancesChosen().entry(planes, tones);
  else
    plain::trueColourLuminances(planes, tones);
}

}  // namespace pcx
