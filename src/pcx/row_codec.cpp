#include "pcx/row_codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace pcx {

namespace {

constexpr std::uint8_t kLongestRun = 63;
constexpr std::uint8_t kCountBase = 192;

// Runs are stored with whole 8-byte writes, so a fill may overshoot its run
// (by up to 7 bytes in an 8-bit row; a scan line's long runs fill all of
// kWideFill); the bytes that follow overwrite the excess. A run is written
// this way only where kWideFill bytes still fit in the row's storage.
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

constexpr std::size_t kWordBytes = 8;

// Eight bytes as one word, the first byte the least significant.
inline std::uint64_t loadLittleEndian(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return std::endian::native == std::endian::little ? word : reverseBytes(word);
}

// Stores the word's bytes, the least significant first.
inline void storeLittleEndian(std::uint8_t* at, std::uint64_t word) {
  store8(at, std::endian::native == std::endian::little ? word : reverseBytes(word));
}

// The position of the lowest set bit (64 if none), as a size.
inline std::size_t lowestBit(std::uint64_t bits) { return static_cast<unsigned>(std::countr_zero(bits)); }

// The decoder and the encoder both look at 64 bytes at a time and ask one
// question of each, answered with one bit a byte in a word: the answers are
// formed as the top bits of 64 flag bytes, in a plain loop that compilers
// turn into vector compares, then gathered.
constexpr std::size_t kWindow = 64;
constexpr std::uint8_t kTopBit = 0x80;
using WindowFlags = std::array<std::uint8_t, kWindow>;

// Bit k set where flags[k] is kTopBit, for k = 0..63; every flag is kTopBit
// or 0.
inline std::uint64_t windowBits(const WindowFlags& flags) {
  // Multiplying by this moves the top bit of byte k to bit 56 + k, with no
  // carry between them.
  constexpr std::uint64_t kGatherTops = 0x0002040810204081u;
  std::uint64_t bits = 0;
  for (std::size_t w = 0; w < kWindow / kWordBytes; ++w)
    bits |= ((loadLittleEndian(flags.data() + kWordBytes * w) * kGatherTops) >> 56) << (kWordBytes * w);
  return bits;
}

// Decodes one coded 8-bit row of length bytes into row. In the rows of a
// palette image values are the rule, so a value is taken on its own branch.
//
// Coded bytes are taken straight from the stream's buffer while at least two
// remain in it (a run's count and value); only the last byte of a fill and
// the refill go through readByte.
void decodeRow(InputStream& in, std::uint8_t* row, std::size_t length) {
  const std::uint8_t* coded = in.buffer.data() + in.index;
  const std::uint8_t* codedEnd = in.buffer.data() + in.filled;
  std::size_t p = 0;
  while (p < length) {
    if (codedEnd - coded >= 2 && p + kWideFill <= length) {
      const std::size_t first = coded[0];
      if (first <= kCountBase) {
        row[p++] = static_cast<std::uint8_t>(first);
        ++coded;
        continue;
      }
      const std::uint64_t pattern = coded[1] * kEveryByte;
      const std::size_t count = first - kCountBase;
      store8(row + p, pattern);
      store8(row + p + 8, pattern);
      for (std::size_t k = 16; k < count; k += 8) store8(row + p + k, pattern);
      p += count;
      coded += 2;
      continue;
    }
    // Near the end of the buffer or of the row: one code at a time.
    in.index = static_cast<std::size_t>(coded - in.buffer.data());
    const std::uint8_t first = in.readByte();
    if (first > kCountBase) {
      const std::size_t count = first - kCountBase;
      const std::uint8_t value = in.readByte();
      std::memset(row + p, value, std::min(count, length - p));
      p += count;
    } else {
      row[p++] = first;
    }
    coded = in.buffer.data() + in.index;
    codedEnd = in.buffer.data() + in.filled;
  }
  in.index = static_cast<std::size_t>(coded - in.buffer.data());
}

// Six-pixel groups are counted eight at a time: 48 pixels (six bytes) of a
// line are taken as eight 6-bit fields of one word, the leftmost group in
// the lowest field. The decoder stores every byte with its bits reversed,
// so that the leftmost pixel is the lowest bit and each group is one field.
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

// Each 6-bit field of bits replaced by the number of its set bits (0..6).
constexpr std::uint64_t groupCounts(std::uint64_t bits) {
  // Each half group of three bits becomes its count (v - v/2 - v/4 per
  // 3-bit field), then the two halves are added into the low half, which
  // holds at most 6 and so never carries into the high one.
  bits -= ((bits >> 1) & repeatPerGroup(0b011011)) + ((bits >> 2) & repeatPerGroup(0b001001));
  return (bits + (bits >> 3)) & repeatPerGroup(0b000111);
}

// Three words added bit by bit: the sum bit of each position and its carry.
struct BitSum {
  std::uint64_t sum;
  std::uint64_t carry;
};
constexpr BitSum addBits(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  const std::uint64_t halfSum = a ^ b;
  return {halfSum ^ c, (a & b) | (halfSum & c)};
}

// The cell levels of eight cells, one per 6-bit field: the white pixels of
// the groups at bytes[0..5] of six lines, stride bytes apart. Reads
// bytes[0..7] of each line; the fields above the eighth are not counts.
inline std::uint64_t cellLevels(const std::uint8_t* bytes, std::size_t stride) {
  // The six lines are first added pixel by pixel into three words holding
  // the ones, twos and fours of each pixel column's count, so that only
  // three words, not six, have their groups counted.
  const BitSum first = addBits(
      loadLittleEndian(bytes), loadLittleEndian(bytes + stride), loadLittleEndian(bytes + 2 * stride));
  const BitSum second = addBits(loadLittleEndian(bytes + 3 * stride),
                                loadLittleEndian(bytes + 4 * stride),
                                loadLittleEndian(bytes + 5 * stride));
  const std::uint64_t ones = first.sum ^ second.sum;
  const BitSum twos = addBits(first.carry, second.carry, first.sum & second.sum);
  // At most 36 in any field: no field carries into the next.
  return groupCounts(ones) + 2 * groupCounts(twos.sum) + 4 * groupCounts(twos.carry);
}

// Writes the count fields of one word to out[0 .. count - 1], lowest first.
inline void unpackGroups(std::uint64_t counts, std::uint8_t* out, std::size_t count) {
  // Each 6-bit field is moved into a byte of its own, halving the distance
  // three times: 24-bit halves, 12-bit quarters, then the fields.
  std::uint64_t bytes = (counts & 0xFFFFFFu) | ((counts & 0xFFFFFF000000u) << 8);
  bytes = (bytes & 0x00000FFF00000FFFu) | ((bytes & 0x00FFF00000FFF000u) << 4);
  bytes = (bytes & 0x003F003F003F003Fu) | ((bytes & 0x0FC00FC00FC00FC0u) << 2);
  if (count == kGroupsPerWord) {
    storeLittleEndian(out, bytes);
  } else {
    std::uint8_t all[kGroupsPerWord];
    storeLittleEndian(all, bytes);
    std::memcpy(out, all, count);
  }
}

// Where the value of a code is, from its first byte: a count has it in the
// next byte, a value is itself. (A table, not a comparison, is the shortest
// way there in the decoder's inner loop.)
constexpr std::array<std::uint8_t, 256> kValueOffset = [] {
  std::array<std::uint8_t, 256> offsets{};
  for (std::size_t first = kCountBase + 1; first < offsets.size(); ++first) offsets[first] = 1;
  return offsets;
}();

// How many bytes each first byte of a code stands for: a count its number,
// a value itself alone.
constexpr std::array<std::uint8_t, 256> kCodeLength = [] {
  std::array<std::uint8_t, 256> lengths{};
  for (std::size_t first = 0; first < lengths.size(); ++first)
    lengths[first] = static_cast<std::uint8_t>(first > kCountBase ? first - kCountBase : 1);
  return lengths;
}();

// Stores the pattern of a run of count bytes at line, whole words at a
// time: up to 63 bytes past the run may be overwritten.
inline void fillRun(std::uint8_t* line, std::uint64_t pattern, std::size_t count) {
  store8(line, pattern);
  store8(line + 8, pattern);
  if (count > 16) [[unlikely]] {
    for (std::size_t k = 16; k < kWideFill; k += 8) store8(line + k, pattern);
  }
}

// Codes are found 64 coded bytes at a time. Where each code starts depends
// on every byte before it (a count takes the next byte as its value), which
// would make every code wait for the one before it; the starts of a whole
// window are worked out at once instead, from which of its bytes can be
// counts.
constexpr std::uint64_t kEvenBits = 0x5555555555555555u;

// Bit i set where window[i] is above 192 (can be a count), for i = 0..63.
inline std::uint64_t countBytes(const std::uint8_t* window) {
  WindowFlags flags;
  for (std::size_t k = 0; k < kWindow; ++k) flags[k] = window[k] > kCountBase ? kTopBit : 0;
  return windowBits(flags);
}

// Of the bytes that can be counts (bit i of candidates for byte i), those
// that are counts, when byte 0 starts a code. In a stretch of such bytes
// that starts a code, the first is a count, the second its value, the
// third a count again, and so on; a byte at or below 192 always ends the
// stretch, since it is never a count.
constexpr std::uint64_t countsAmong(std::uint64_t candidates) {
  // A stretch that starts on an odd bit is cleared by adding its first bit,
  // the carry running through it; the stretches left start on even bits.
  const std::uint64_t oddStarts = candidates & ~(candidates << 1) & ~kEvenBits;
  const std::uint64_t evenStretches = (candidates + oddStarts) & candidates;
  const std::uint64_t oddStretches = candidates ^ evenStretches;
  return (evenStretches & kEvenBits) | (oddStretches & ~kEvenBits);
}

// Decodes the codes of one window at coded, which starts a code, into line
// from p, until the window's codes are used up or the line's length bytes
// are there. Returns where the next code starts: past the window, or past
// the code that completed the line. Reads coded[0 .. kWindow].
inline const std::uint8_t* decodeWindow(const std::uint8_t* coded, const ScanLines& scan, std::uint8_t* line,
                                        std::size_t& p, std::size_t length) {
  const std::uint64_t counts = countsAmong(countBytes(coded));
  // A value follows each count and starts no code; a count in the last
  // byte takes the first byte after the window.
  std::uint64_t starts = ~(counts << 1);
  while (starts != 0) {
    const std::size_t i = lowestBit(starts);
    starts &= starts - 1;
    const std::size_t first = coded[i];
    const std::size_t valueAt = i + kValueOffset[first];
    const std::size_t count = kCodeLength[first];
    fillRun(line + p, scan.pattern[coded[valueAt]], count);
    p += count;
    if (p >= length) return coded + valueAt + 1;
  }
  return coded + kWindow + (counts >> 63);
}

// Decodes the next scan line into line and clears the bytes past it that
// the cell counts read, so that pixels past the line count as black.
//
// In a scan, values and counts are mixed unpredictably, so every code is
// taken apart the same way, without branching on its kind: a value is a run
// of one of itself. Each value is stored as the pattern of its pixels in
// the order the counts want (see ScanLines::pattern), sixteen bytes at a
// time.
void decodeScanLine(InputStream& in, const ScanLines& scan, std::uint8_t* line) {
  const std::size_t length = scan.lineBytes;
  const std::uint8_t* coded = in.buffer.data() + in.index;
  const std::uint8_t* codedEnd = in.buffer.data() + in.filled;
  std::size_t p = 0;
  while (p < length) {
    const auto left = codedEnd - coded;
    if (left > static_cast<std::ptrdiff_t>(kWindow)) {
      coded = decodeWindow(coded, scan, line, p, length);
      continue;
    }
    if (left >= 2) {
      const std::size_t first = coded[0];
      const std::size_t valueAt = kValueOffset[first];
      const std::size_t count = kCodeLength[first];
      fillRun(line + p, scan.pattern[coded[valueAt]], count);
      p += count;
      coded += valueAt + 1;
      continue;
    }
    // The last byte of a fill: one code through the stream, which refills.
    in.index = static_cast<std::size_t>(coded - in.buffer.data());
    const std::uint8_t first = in.readByte();
    const std::uint8_t value = first > kCountBase ? in.readByte() : first;
    const std::size_t count = kCodeLength[first];
    fillRun(line + p, scan.pattern[value], count);
    p += count;
    coded = in.buffer.data() + in.index;
    codedEnd = in.buffer.data() + in.filled;
  }
  in.index = static_cast<std::size_t>(coded - in.buffer.data());
  std::memset(line + length, 0, kPaddingBytes);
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
  const std::uint8_t flip = scan.inverted ? 0xFF : 0x00;
  for (std::size_t value = 0; value < scan.pattern.size(); ++value) {
    std::uint8_t pixels = 0;
    for (unsigned bit = 0; bit < 8; ++bit)
      pixels = static_cast<std::uint8_t>(pixels | (((value >> bit) & 1u) << (7 - bit)));
    scan.pattern[value] = static_cast<std::uint8_t>(pixels ^ flip) * kEveryByte;
  }
  return scan;
}

void readCellRow(InputStream& in, ScanLines& scan, std::span<std::uint8_t> cellRow) {
  // All six lines first, so that each word's six lines are added in
  // registers.
  const std::size_t stride = scan.lineStride;
  std::uint8_t* lines = scan.line.data();
  for (std::size_t line = 0; line < kCellSide; ++line) decodeScanLine(in, scan, lines + line * stride);
  const std::size_t cells = scan.cells;
  for (std::size_t k = 0; k < scan.words; ++k) {
    const std::size_t first = kGroupsPerWord * k;
    unpackGroups(cellLevels(lines + kBytesPerWord * k, stride),
                 cellRow.data() + first,
                 std::min(kGroupsPerWord, cells - first));
  }
}

void decodeByteRow(InputStream& in, std::span<std::uint8_t> row) { decodeRow(in, row.data(), row.size()); }

namespace {

// The row encoder finds its pieces (single values, runs of 2..63) in windows
// of 64 values: one bit for each value, set where the value equals its
// successor. A window's bits are formed from whole words independently of
// one another; walking from piece to piece then takes only shifts and bit
// counts, several pieces to a window.

// Singles are copied 16 at a time, from anywhere in the window.
constexpr std::size_t kCopyBytes = 16;
// A window is looked at where this many values can be read from its start:
// its 64 values and the successor of the last, and the copies of singles.
constexpr std::size_t kWindowReach = kWindow + 2 * kCopyBytes;
// Room is looked at before each window, whose own pieces take at most 64
// bytes; with the copies of singles, the code may reach this far past where
// it was told to stop.
constexpr std::size_t kCodeOvershoot = kWindow + 2 * kCopyBytes;
// Rows are coded straight into the stream's buffer while it has this much
// room, and otherwise into a scratch of this size that is then appended.
constexpr std::size_t kScratchBytes = 256;

// Bit k is set where values[k] equals values[k + 1], for k = 0..63; reads
// values[0..64]. The comparisons are a plain loop over bytes, for the
// compiler to do many at once.
inline std::uint64_t equalSuccessors(const std::uint8_t* values) {
  WindowFlags flags;
  for (std::size_t k = 0; k < kWindow; ++k) flags[k] = values[k] == values[k + 1] ? kTopBit : 0;
  return windowBits(flags);
}

// How many bytes of word come before its first nonzero byte (8 if none).
inline std::size_t bytesBeforeNonzero(std::uint64_t word) { return lowestBit(word) / 8; }

// Where a run of value that goes on at p ends: the first position from p on
// that holds another value, or length.
inline std::size_t runEnd(const std::uint8_t* values, std::size_t length, std::size_t p, std::uint8_t value) {
  const std::uint64_t pattern = value * kEveryByte;
  std::size_t q = p;
  for (; q + 2 * kWordBytes <= length; q += 2 * kWordBytes) {
    const std::uint64_t first = loadLittleEndian(values + q) ^ pattern;
    const std::uint64_t second = loadLittleEndian(values + q + kWordBytes) ^ pattern;
    if ((first | second) != 0) {
      const std::size_t before = bytesBeforeNonzero(first);
      return q + before + (before == kWordBytes ? bytesBeforeNonzero(second) : 0);
    }
  }
  while (q < length && values[q] == value) ++q;
  return q;
}

// Writes the pieces of the run of value from p up to end: runs of 63 first,
// then the rest, a single value bare. Writes runs of 63 only while code is
// before codeStop, and if that leaves some unwritten, stops with p at the
// first of them; otherwise p ends at end. Runs of 63 are written eight at
// a time, and the rest two bytes at once, so the code may reach 16 bytes
// past codeStop, or 14 past its new end.
inline void putRun(std::uint8_t*& code, std::size_t& p, std::size_t end, std::uint8_t value,
                   const std::uint8_t* codeStop) {
  std::size_t longest = (end - p) / kLongestRun;
  if (longest > 0) {
    const std::size_t room = code < codeStop ? static_cast<std::size_t>(codeStop - code + 1) / 2 : 0;
    const bool cut = longest > room;
    if (cut) longest = room;
    const std::uint64_t pairs = (kCountBase + kLongestRun + std::uint64_t{value} * 256) * 0x0001000100010001u;
    for (std::size_t k = 0; k < 2 * longest; k += 2 * kWordBytes) {
      storeLittleEndian(code + k, pairs);
      storeLittleEndian(code + k + kWordBytes, pairs);
    }
    code += 2 * longest;
    p += kLongestRun * longest;
    if (cut) return;
  }
  // The rest, 0..62 values: a count byte and the value, or the value bare.
  const std::size_t rest = end - p;
  code[0] = rest > 1 ? static_cast<std::uint8_t>(kCountBase + rest) : value;
  code[1] = value;
  code += rest > 1 ? 2 : rest;
  p = end;
}

// Copies count values (at most 64) that stand as themselves; writes and
// reads up to 32 bytes, and then whole 16-byte pieces, past them. Stretches
// of singles are mostly short, so the loop is seldom taken.
inline void copySingles(std::uint8_t* at, const std::uint8_t* singles, std::size_t count) {
  std::memcpy(at, singles, kCopyBytes);
  std::memcpy(at + kCopyBytes, singles + kCopyBytes, kCopyBytes);
  for (std::size_t k = 2 * kCopyBytes; k < count; k += kCopyBytes)
    std::memcpy(at + k, singles + k, kCopyBytes);
}

// Codes the pieces that start in the window of values from p, which must be
// where a piece starts, and returns where the next piece starts: the
// window's end, or past a run that goes beyond it (whose runs of 63 are
// written as putRun writes them, so that it may stop in that run). Only
// values[0 .. length - 1] belong to the row, but values[p .. p +
// kWindowReach - 1] must be readable.
inline std::size_t codeWindow(const std::uint8_t* values, std::size_t length, std::size_t p,
                              std::uint8_t*& code, const std::uint8_t* codeStop) {
  std::uint64_t equal = equalSuccessors(values + p);
  std::size_t limit = kWindow;
  if (length - p <= kWindow) {
    // The row ends in the window; its last value has no successor.
    limit = length - p;
    equal &= (std::uint64_t{1} << (limit - 1)) - 1;
  }
  // A set bit where a value's bit differs from its predecessor's (the
  // window's first value starts a piece): the first value of a run, and
  // its last one. Runs are taken from here lowest bit first, so that
  // finding the next one waits on nothing but clearing the last.
  std::uint64_t ends = equal ^ (equal << 1);
  const std::uint8_t* window = values + p;
  std::uint8_t* at = code;
  std::size_t r = 0;  // where the next piece starts in the window
  while (ends != 0) {
    const std::size_t first = lowestBit(ends);
    ends &= ends - 1;
    // The values up to the run stand as themselves.
    const std::size_t singles = first - r;
    copySingles(at, window + r, singles);
    at += singles;
    const std::uint8_t value = window[first];
    if (ends == 0) {
      // The run goes on past the window.
      std::size_t q = p + first;
      putRun(at, q, runEnd(values, length, p + kWindow + 1, value), value, codeStop);
      code = at;
      return q;
    }
    const std::size_t last = lowestBit(ends);
    ends &= ends - 1;
    const std::size_t count = last + 1 - first;
    if (count < kLongestRun) {
      at[0] = static_cast<std::uint8_t>(kCountBase + count);
      at[1] = value;
      at += 2;
    } else {
      // 63 or 64 values: a run of 63, and a last value bare.
      at[0] = kCountBase + kLongestRun;
      at[1] = value;
      at[2] = value;
      at += 2 + count - kLongestRun;
    }
    r = last + 1;
  }
  // Singles to the window's end.
  const std::size_t singles = limit - r;
  copySingles(at, window + r, singles);
  code = at + singles;
  return p + limit;
}

// Codes the pieces of row one after another from p, which must be where a
// piece starts, while code is before codeStop; returns where the next piece
// starts (the row's length when the row is done). Writes up to
// kCodeOvershoot bytes past codeStop.
//
// A piece's code is never longer than its values, and every piece starts
// where a new run would: a row can be coded in parts, stopped and taken up
// again at any piece, with the same bytes as in one go.
std::size_t codePieces(std::span<const std::uint8_t> row, std::size_t p, std::uint8_t*& code,
                       const std::uint8_t* codeStop) {
  const std::uint8_t* values = row.data();
  std::size_t length = row.size();
  // The last values of the row are coded from a copy that can be read past
  // them; from is where the copy starts in the row.
  std::array<std::uint8_t, 2 * kWindowReach> last;
  std::size_t from = 0;
  while (p < length && code < codeStop) {
    if (p + kWindowReach > length && values == row.data()) {
      const std::size_t rest = length - p;
      last.fill(0);
      std::memcpy(last.data(), values + p, rest);
      values = last.data();
      length = rest;
      from = p;
      p = 0;
    }
    p = codeWindow(values, length, p, code, codeStop);
  }
  return from + p;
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
