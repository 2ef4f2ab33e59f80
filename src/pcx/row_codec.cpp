#include "pcx/row_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pcx {

namespace {

constexpr std::uint8_t kLongestRun = 63;
constexpr std::uint8_t kCountBase = 192;

// Every run is stored with whole 8-byte writes, so a fill may overshoot its
// run by up to 7 bytes; the bytes that follow overwrite the excess. A run is
// written this way only where the longest run and its overshoot still fit
// in the row's storage.
constexpr std::size_t kWideFill = kLongestRun + 1;
constexpr std::uint64_t kEveryByte = 0x0101010101010101u;

inline void store8(std::uint8_t* at, std::uint64_t bytes) { std::memcpy(at, &bytes, sizeof bytes); }

// The word's bytes in the opposite order (compilers make this one
// byte-swap instruction).
constexpr std::uint64_t reverseBytes(std::uint64_t word) {
  return ((word & 0x00000000000000FFu) << 56) | ((word & 0x000000000000FF00u) << 40) |
         ((word & 0x0000000000FF0000u) << 24) | ((word & 0x00000000FF000000u) << 8) |
         ((word & 0x000000FF00000000u) >> 8) | ((word & 0x0000FF0000000000u) >> 24) |
         ((word & 0x00FF000000000000u) >> 40) | ((word & 0xFF00000000000000u) >> 56);
}

// How the decoder tells a value from a count. In a scan the two are mixed
// unpredictably, and a code is best taken apart without branching on its
// kind (a value is a run of one of itself); in the rows of a palette image
// values are the rule, and the branch is cheaper.
enum class CodeMix { unpredictable, mostlyValues };

// Decodes one coded row of length bytes into row, XOR-ing every value with
// flip; room is the storage behind row (at least length). Bytes from length
// up to room may be overwritten.
//
// Coded bytes are taken straight from the stream's buffer while at least two
// remain in it (a run's count and value); only the last byte of a fill and
// the refill go through readByte.
template <CodeMix kMix>
void decodeRow(InputStream& in, std::uint8_t* row, std::size_t length, std::size_t room,
               std::uint8_t flip) {
  const std::uint8_t* coded = in.buffer.data() + in.index;
  const std::uint8_t* codedEnd = in.buffer.data() + in.filled;
  std::size_t p = 0;
  while (p < length) {
    if (codedEnd - coded >= 2 && p + kWideFill <= room) {
      const std::size_t first = coded[0];
      if constexpr (kMix == CodeMix::mostlyValues) {
        if (first <= kCountBase) {
          row[p++] = static_cast<std::uint8_t>(first ^ flip);
          ++coded;
          continue;
        }
      }
      const std::size_t isRun = first > kCountBase;
      const std::size_t value = coded[isRun] ^ flip;
      const std::size_t count = 1 + ((first - kCountBase - 1) & (0 - isRun));
      const std::uint64_t pattern = value * kEveryByte;
      store8(row + p, pattern);
      store8(row + p + 8, pattern);
      for (std::size_t k = 16; k < count; k += 8) store8(row + p + k, pattern);
      p += count;
      coded += 1 + isRun;
      continue;
    }
    // Near the end of the buffer or of the row's storage: one code at a time.
    in.index = static_cast<std::size_t>(coded - in.buffer.data());
    const std::uint8_t first = in.readByte();
    if (first > kCountBase) {
      const std::size_t count = first - kCountBase;
      const auto value = static_cast<std::uint8_t>(in.readByte() ^ flip);
      std::memset(row + p, value, std::min(count, length - p));
      p += count;
    } else {
      row[p++] = static_cast<std::uint8_t>(first ^ flip);
    }
    coded = in.buffer.data() + in.index;
    codedEnd = in.buffer.data() + in.filled;
  }
  in.index = static_cast<std::size_t>(coded - in.buffer.data());
}

// Six-pixel groups are counted eight at a time: 48 pixels (six bytes) are
// taken as eight 6-bit fields, the leftmost group in the highest field, and
// each field is replaced by the number of its set bits (0..6). Fields of six
// lines can then be added in place: a sum never exceeds 36, which still fits
// six bits.
constexpr std::size_t kGroupsPerWord = 8;
constexpr std::size_t kBytesPerWord = 6;
constexpr unsigned kGroupBits = 6;
// The last word of a line is read as eight bytes from six times the word
// count; with cells = width / 6 and at least width / 8 bytes a line, that
// reaches at most 8 bytes past the line.
constexpr std::size_t kPaddingBytes = 8;

constexpr std::uint64_t repeatPerGroup(std::uint64_t field) {
  std::uint64_t word = 0;
  for (std::size_t g = 0; g < kGroupsPerWord; ++g) word |= field << (kGroupBits * g);
  return word;
}

// Eight bytes as one word, the first byte the most significant.
inline std::uint64_t loadBigEndian(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return std::endian::native == std::endian::little ? reverseBytes(word) : word;
}

// Stores the word's bytes, the most significant first.
inline void storeBigEndian(std::uint8_t* at, std::uint64_t word) {
  store8(at, std::endian::native == std::endian::little ? reverseBytes(word) : word);
}

// The group counts of the 48 pixels at bytes[0..5]; reads bytes[0..7].
inline std::uint64_t groupCounts(const std::uint8_t* bytes) {
  std::uint64_t pixels = loadBigEndian(bytes) >> 16;
  // Each half group of three bits becomes its count (v - v/2 - v/4 per
  // 3-bit field), then the two halves are added into the low half, which
  // holds at most 6 and so never carries into the high one.
  pixels -= ((pixels >> 1) & repeatPerGroup(0b011011)) + ((pixels >> 2) & repeatPerGroup(0b001001));
  return (pixels + (pixels >> 3)) & repeatPerGroup(0b000111);
}

// Writes the count fields of one word to out[0 .. count - 1], leftmost first.
inline void unpackGroups(std::uint64_t counts, std::uint8_t* out, std::size_t count) {
  // Each 6-bit field is moved into a byte of its own, halving the distance
  // three times: 24-bit halves, 12-bit quarters, then the fields.
  std::uint64_t bytes = (counts & 0xFFFFFFu) | ((counts & 0xFFFFFF000000u) << 8);
  bytes = (bytes & 0x00000FFF00000FFFu) | ((bytes & 0x00FFF00000FFF000u) << 4);
  bytes = (bytes & 0x003F003F003F003Fu) | ((bytes & 0x0FC00FC00FC00FC0u) << 2);
  // The leftmost group is now in the highest byte.
  if (count == kGroupsPerWord) {
    storeBigEndian(out, bytes);
  } else {
    std::uint8_t all[kGroupsPerWord];
    storeBigEndian(all, bytes);
    std::memcpy(out, all, count);
  }
}

// Decodes the next scan line into line and clears the bytes past it that
// groupCounts reads, so that pixels past the line count as black.
void decodeScanLine(InputStream& in, const ScanLines& scan, std::uint8_t* line) {
  decodeRow<CodeMix::unpredictable>(in, line, scan.lineBytes, scan.lineStride, scan.inverted ? 0xFF : 0x00);
  std::memset(line + scan.lineBytes, 0, kPaddingBytes);
}

}  // namespace

std::size_t monoLineLength(const PcxHeader& header) {
  return std::max<std::size_t>(header.word(field::kBytesPerLine), pcxImageSize(header).width / 8u);
}

std::size_t byteRowLength(const PcxHeader& header) {
  return std::max<std::size_t>(header.word(field::kBytesPerLine), pcxImageSize(header).width);
}

ScanLines makeScanLines(const PcxHeader& header) {
  ScanLines scan;
  scan.lineBytes = monoLineLength(header);
  scan.cells = reducedSize(pcxImageSize(header)).width;
  scan.inverted = scanBitsInverted(header);
  // Eight groups come from every six bytes, and each word is read as eight
  // bytes; the last word may reach past the line, into padding that is kept
  // zero (black). Past the padding, room for the decoder's wide fills.
  scan.words = (scan.cells + kGroupsPerWord - 1) / kGroupsPerWord;
  const std::size_t readBytes = kBytesPerWord * scan.words + 2;
  scan.lineStride = std::max(scan.lineBytes + kPaddingBytes, readBytes) + kWideFill;
  scan.line.assign(kCellSide * scan.lineStride, 0);
  return scan;
}

void readCellRow(InputStream& in, ScanLines& scan, std::span<std::uint8_t> cellRow) {
  // All six lines first, so that each word's six counts are added in a
  // register.
  const std::size_t stride = scan.lineStride;
  std::uint8_t* lines = scan.line.data();
  for (std::size_t line = 0; line < kCellSide; ++line) decodeScanLine(in, scan, lines + line * stride);
  const std::size_t cells = scan.cells;
  for (std::size_t k = 0; k < scan.words; ++k) {
    const std::uint8_t* bytes = lines + kBytesPerWord * k;
    std::uint64_t sums = 0;
    for (std::size_t line = 0; line < kCellSide; ++line) sums += groupCounts(bytes + line * stride);
    const std::size_t first = kGroupsPerWord * k;
    unpackGroups(sums, cellRow.data() + first, std::min(kGroupsPerWord, cells - first));
  }
}

void decodeByteRow(InputStream& in, std::span<std::uint8_t> row) {
  decodeRow<CodeMix::mostlyValues>(in, row.data(), row.size(), row.size(), 0x00);
}

namespace {

// The row encoder looks at eight values at a time. A word's lowest byte is
// the value where it was loaded, whatever the machine's byte order, so the
// count of trailing zero bits tells how many values come before a mark.
constexpr std::size_t kWordBytes = 8;
constexpr std::uint64_t kByteOnes = 0x0101010101010101u;
constexpr std::uint64_t kByteTops = 0x8080808080808080u;
// Whole words are loaded while this many values remain: the word after a
// piece start (one value further for its successors) and the first word of
// the run that may follow up to seven values on.
constexpr std::size_t kWordMargin = 2 * kWordBytes;
// The pieces are written with whole-word copies of single values and two
// bytes at a time, so the code may reach this far past its stop.
constexpr std::size_t kCodeOvershoot = kWordBytes + 2;
// Rows are coded straight into the stream's buffer while it has this much
// room, and otherwise into a scratch of this size that is then appended.
constexpr std::size_t kScratchBytes = 256;

inline std::uint64_t loadLowFirst(const std::uint8_t* values) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, values, sizeof word);
  } else {
    for (std::size_t k = 0; k < kWordBytes; ++k) word |= std::uint64_t{values[k]} << (8 * k);
  }
  return word;
}

// How many bytes of word come before its first zero byte (8 if none). The
// borrow of the subtraction can mark bytes after the first zero byte, never
// before it.
inline std::size_t bytesBeforeZero(std::uint64_t word) {
  return static_cast<std::size_t>(std::countr_zero((word - kByteOnes) & ~word & kByteTops)) / 8;
}

// Where the run of value that starts at p ends: the first position after it
// that holds another value, or the row's end. Needs p + 8 <= length.
inline std::size_t runEnd(const std::uint8_t* values, std::size_t length, std::size_t p, std::uint8_t value) {
  const std::uint64_t pattern = value * kByteOnes;
  std::size_t q = p;
  for (; q + kWordBytes <= length; q += kWordBytes) {
    const std::uint64_t differ = loadLowFirst(values + q) ^ pattern;
    if (differ != 0) return q + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
  }
  while (q < length && values[q] == value) ++q;
  return q;
}

// Writes the pieces of the run of value from p up to end: runs of 63 first,
// then the rest, a single value bare. Stops before a run of 63 once code has
// reached codeStop, leaving p at that piece; otherwise p ends at end.
inline void putRun(std::uint8_t*& code, std::size_t& p, std::size_t end, std::uint8_t value,
                   const std::uint8_t* codeStop) {
  for (; end - p >= kLongestRun; p += kLongestRun) {
    if (code >= codeStop) return;
    code[0] = kCountBase + kLongestRun;
    code[1] = value;
    code += 2;
  }
  const std::size_t rest = end - p;
  if (rest == 1) {
    *code++ = value;
  } else if (rest > 1) {
    code[0] = static_cast<std::uint8_t>(kCountBase + rest);
    code[1] = value;
    code += 2;
  }
  p = end;
}

// Codes the pieces of row (single values, runs of 2..63) one after another
// from p, which must be where a piece starts, while code is before
// codeStop; returns where the next piece starts (the row's length when the
// row is done). Writes up to kCodeOvershoot bytes past codeStop.
//
// A piece's code is never longer than its values, and every piece starts
// where a new run would: a row can be coded in parts, stopped and taken up
// again at any piece, with the same bytes as in one go.
std::size_t codePieces(std::span<const std::uint8_t> row, std::size_t p, std::uint8_t*& code,
                       const std::uint8_t* codeStop) {
  const std::uint8_t* values = row.data();
  const std::size_t length = row.size();
  std::uint8_t* at = code;
  while (p + kWordMargin <= length && at < codeStop) {
    // Values that differ from their successors stand as themselves: eight
    // are copied, and as many kept as come before the first equal pair.
    const std::uint64_t here = loadLowFirst(values + p);
    const std::size_t singles = bytesBeforeZero(here ^ loadLowFirst(values + p + 1));
    std::memcpy(at, values + p, kWordBytes);
    at += singles;
    p += singles;
    if (singles == kWordBytes) continue;
    // A run of at least two starts at p.
    const std::uint8_t value = values[p];
    putRun(at, p, runEnd(values, length, p, value), value, codeStop);
  }
  // The last values of the row, one run at a time.
  while (p < length && at < codeStop) {
    const std::uint8_t value = values[p];
    std::size_t end = p + 1;
    while (end < length && values[end] == value) ++end;
    putRun(at, p, end, value, codeStop);
  }
  code = at;
  return p;
}

}  // namespace

void encodeRow(OutputStream& out, std::span<const std::uint8_t> row) {
  std::size_t p = 0;
  while (p < row.size()) {
    std::uint8_t* const buffer = out.buffer.data();
    if (kStreamBlockSize - out.index >= kScratchBytes) {
      std::uint8_t* code = buffer + out.index;
      p = codePieces(row, p, code, buffer + kStreamBlockSize - kCodeOvershoot);
      out.index = static_cast<std::size_t>(code - buffer);
    } else {
      // Near the end of the block: the scratch's code is appended as byte
      // writes would append it, the full block going out before the rest.
      std::array<std::uint8_t, kScratchBytes> scratch;
      std::uint8_t* code = scratch.data();
      p = codePieces(row, p, code, scratch.data() + kScratchBytes - kCodeOvershoot);
      out.writeBytes(std::span<const std::uint8_t>(scratch.data(), code));
    }
  }
}

}  // namespace pcx
