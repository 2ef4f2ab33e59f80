/*
 * Derives a monochrome scan's line layout from its header alone.
 */
#include "pcx/row_codec.h"

namespace pcx {

ScanLines makeScanLines(const PcxHeader& header) {
  ScanLines scan;
  scan.lineBytes = rowPlaneBytes(header);
  // Whole cells only: a width of 50 gives 8.
  scan.cells = reducedSize(pcxImageSize(header)).width;
  scan.inverted = scanBitsInverted(header);
  scan.coding = rowCoding(header);
  return scan;
}

}  // namespace pcx
