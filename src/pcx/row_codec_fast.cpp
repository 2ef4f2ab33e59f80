// The fast row codec. Each function gives the bytes of its plain version in
// row_codec_plain.cpp because of one invariant:
//
// - The decoders consume the same codes as the plain decoder, and after each
//   code the row holds the plain decoder's bytes up to the code's end. They
//   store whole words, so a store may run past that end, but only into bytes
//   that later codes overwrite or that lie past the row.
// - The cell counts add the same pixels as the plain counts. A sum does not
//   depend on the order it is formed in, so the decoder may store each byte
//   with its bits reversed (and flipped where a clear bit is white), which
//   puts the six pixels of a cell in six neighbouring bits.
// - The encoder starts a code exactly where the plain encoder does: at a
//   change of value, and after every 63 values of a run.

#include "pcx/row_codec_fast.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#include "pcx/cell_level.h"
#include "pcx/fast_paths.h"
#include "pcx/words.h"

namespace pcx::fast {

namespace {

// Runs are stored with whole words, so a store may pass the run's end by up
// to kWideFill - 1 bytes: the scan lines' scratch has room for it, and the
// 8-bit rows' callers leave kByteRowSlack bytes after each row.
constexpr std::size_t kWideFill = kLongestRun + 1;
constexpr std::size_t kWordBytes = 8;

// The position of the lowest set bit (64 if none), as a size.
inline std::size_t lowestBit(std::uint64_t bits) { return static_cast<unsigned>(std::countr_zero(bits)); }

// The decoder and the encoder look at a window of 64 bytes at a time and
// ask one yes-or-no question of each byte. The answers are first set as the
// top bits of 64 flag bytes, in a plain loop that compilers turn into vector
// compares, and then gathered into one bit a byte.
constexpr std::size_t kWindow = 64;
// A run inside one window is at most 64 values: the encoder codes it as one
// count, or as the longest run and a last value bare, and no more.
static_assert(kWindow <= kLongestRun + 1, "a run inside a window must fit one count and a bare value");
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

}  // namespace

namespace {

// Cells are counted eight at a time: 48 pixels (six bytes) of a line are
// taken as eight 6-bit fields of one word, the leftmost cell in the lowest
// field. That is why the decoder stores every byte with its bits reversed:
// the leftmost pixel becomes the lowest bit.
constexpr std::size_t kCellsPerWord = 8;
constexpr std::size_t kBytesPerWord = 6;
constexpr unsigned kFieldBits = 6;
// A field holds one line of a cell, one bit a pixel; the six bytes of a
// word are its eight cells' pixels; a field's count, up to a whole cell,
// never carries into the next field; and cellLevels adds six lines.
static_assert(kFieldBits == kCellSide && kBytesPerWord * 8 == kCellsPerWord * kFieldBits,
              "a field must hold one line of a cell, a word the lines of its cells");
static_assert(kCellsPerWord * kFieldBits <= 64 && kMaxCellLevel < (1 << kFieldBits),
              "the fields must fit a word and hold a whole cell's count");
static_assert(kCellSide == 6, "cellLevels adds the lines of a cell as six words");
// The last word of a line is read as eight bytes from six times the word
// count; with cells = width / 6 and at least width / 8 bytes a line, that
// reaches at most 8 bytes past the line. Those bytes are kept zero (black).
constexpr std::size_t kPaddingBytes = 8;

std::size_t wordsPerLine(const ScanLines& scan) { return (scan.cells + kCellsPerWord - 1) / kCellsPerWord; }

// The storage of one line in the scratch: the decoded bytes, the zero
// padding the counts read, and room for the decoder's wide stores.
std::size_t lineStride(const ScanLines& scan) {
  const std::size_t readBytes = kBytesPerWord * wordsPerLine(scan) + 2;
  return std::max(scan.lineBytes + kPaddingBytes, readBytes) + kWideFill;
}

// For every coded value, eight copies of the byte the decoder stores for it:
// its bits reversed, and flipped for a scan whose clear bits are white
// (table 1), so that white is always 1.
constexpr auto kStoredBytes = [] {
  std::array<std::array<std::uint64_t, 256>, 2> tables{};
  for (std::size_t inverted = 0; inverted < 2; ++inverted) {
    for (std::size_t value = 0; value < 256; ++value) {
      std::uint64_t pixels = 0;
      for (unsigned bit = 0; bit < 8; ++bit) pixels |= ((value >> bit) & 1u) << (7 - bit);
      if (inverted != 0) pixels ^= 0xFFu;
      tables[inverted][value] = pixels * kEveryByte;
    }
  }
  return tables;
}();

// For every coded value, eight copies of itself: what the 8-bit rows store.
constexpr auto kOwnBytes = [] {
  std::array<std::uint64_t, 256> words{};
  for (std::size_t value = 0; value < words.size(); ++value) words[value] = value * kEveryByte;
  return words;
}();

constexpr std::uint64_t repeatPerField(std::uint64_t field) {
  std::uint64_t word = 0;
  for (std::size_t g = 0; g < kCellsPerWord; ++g) word |= field << (kFieldBits * g);
  return word;
}

// Each 6-bit field of bits replaced by the number of its set bits (0..6).
constexpr std::uint64_t fieldCounts(std::uint64_t bits) {
  // Each 3-bit half becomes its count (v - v/2 - v/4), then the two halves
  // are added into the low one, which holds at most 6 and so never carries
  // into the high one.
  bits -= ((bits >> 1) & repeatPerField(0b011011)) + ((bits >> 2) & repeatPerField(0b001001));
  return (bits + (bits >> 3)) & repeatPerField(0b000111);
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

// The levels of eight cells, one per 6-bit field: the white pixels at
// bytes[0..5] of six lines, stride bytes apart. Reads bytes[0..7] of each
// line; the bits above the eighth field are not counts.
inline std::uint64_t cellLevels(const std::uint8_t* bytes, std::size_t stride) {
  // The six lines are first added pixel by pixel into three words (the
  // ones, twos and fours of each column's count), so that three words, not
  // six, have their fields counted.
  const BitSum first = addBits(
      loadLittleEndian(bytes), loadLittleEndian(bytes + stride), loadLittleEndian(bytes + 2 * stride));
  const BitSum second = addBits(loadLittleEndian(bytes + 3 * stride),
                                loadLittleEndian(bytes + 4 * stride),
                                loadLittleEndian(bytes + 5 * stride));
  const std::uint64_t ones = first.sum ^ second.sum;
  const BitSum twos = addBits(first.carry, second.carry, first.sum & second.sum);
  // At most 36 in any field: no field carries into the next.
  return fieldCounts(ones) + 2 * fieldCounts(twos.sum) + 4 * fieldCounts(twos.carry);
}

// Writes the fields of one word to out[0 .. count - 1], lowest first.
inline void unpackFields(std::uint64_t counts, std::uint8_t* out, std::size_t count) {
  // Each 6-bit field is moved into a byte of its own in three steps: 24-bit
  // halves, then 12-bit quarters, then the fields.
  std::uint64_t bytes = (counts & 0xFFFFFFu) | ((counts & 0xFFFFFF000000u) << 8);
  bytes = (bytes & 0x00000FFF00000FFFu) | ((bytes & 0x00FFF00000FFF000u) << 4);
  bytes = (bytes & 0x003F003F003F003Fu) | ((bytes & 0x0FC00FC00FC00FC0u) << 2);
  if (count == kCellsPerWord) {
    storeLittleEndian(out, bytes);
  } else {
    std::uint8_t all[kCellsPerWord];
    storeLittleEndian(all, bytes);
    std::memcpy(out, all, count);
  }
}

// Where the value of a code is, from its first byte: a count has it in the
// next byte, a value is itself. (In the inner loop a table is quicker than
// a comparison.)
constexpr std::array<std::uint8_t, 256> kValueOffset = [] {
  std::array<std::uint8_t, 256> offsets{};
  for (std::size_t first = kCountBase + 1; first < offsets.size(); ++first) offsets[first] = 1;
  return offsets;
}();

// How many bytes a code stands for, from its first byte: a count its
// number, a value one.
constexpr std::array<std::uint8_t, 256> kCodeLength = [] {
  std::array<std::uint8_t, 256> lengths{};
  for (std::size_t first = 0; first < lengths.size(); ++first)
    lengths[first] = static_cast<std::uint8_t>(first > kCountBase ? first - kCountBase : 1);
  return lengths;
}();

// Stores a run of count bytes at line, whole words at a time: up to 63
// bytes past the run may be overwritten.
inline void fillRun(std::uint8_t* line, std::uint64_t pattern, std::size_t count) {
  storeWord(line, pattern);
  storeWord(line + 8, pattern);
  if (count > 16) [[unlikely]] {
    for (std::size_t k = 16; k < kWideFill; k += 8) storeWord(line + k, pattern);
  }
}

// Where each code starts depends on every byte before it (a count takes the
// next byte as its value), so finding them one by one makes each code wait
// for the one before. Instead, the starts of all codes in 64 bytes are found
// at once from which of the bytes can be counts.
constexpr std::uint64_t kEvenBits = 0x5555555555555555u;

// Bit i set where window[i] is above 192 (can be a count), for i = 0..63.
inline std::uint64_t countBytes(const std::uint8_t* window) {
  WindowFlags flags;
  for (std::size_t k = 0; k < kWindow; ++k) flags[k] = window[k] > kCountBase ? kTopBit : 0;
  return windowBits(flags);
}

// Of the bytes that can be counts (bit i of candidates for byte i), those
// that are counts, when byte 0 starts a code. In an unbroken stretch of
// such bytes that starts a code, the first is a count, the second its
// value, the third a count again, and so on; a byte of 192 or less always
// ends the stretch, since it is never a count.
constexpr std::uint64_t countsAmong(std::uint64_t candidates) {
  // Adding the first bit of a stretch that starts on an odd bit clears the
  // stretch (the carry runs through it); the stretches left start on even
  // bits.
  const std::uint64_t oddStarts = candidates & ~(candidates << 1) & ~kEvenBits;
  const std::uint64_t evenStretches = (candidates + oddStarts) & candidates;
  const std::uint64_t oddStretches = candidates ^ evenStretches;
  return (evenStretches & kEvenBits) | (oddStretches & ~kEvenBits);
}

// Decodes the codes that start in the 64 bytes at coded (which starts a
// code) into line from p, until they are all decoded or the line's length
// bytes are there; candidates is countBytes(coded), and stored gives eight
// copies of the byte to store for each value. Returns where the next code starts: past the 64 bytes,
// or past the code that completed the line. Reads coded[0 .. 64].
inline const std::uint8_t* decodeWindow(const std::uint8_t* coded, std::uint64_t candidates,
                                        const std::uint64_t* stored, std::uint8_t* line, std::size_t& p,
                                        std::size_t length) {
  const std::uint64_t counts = countsAmong(candidates);
  // A value follows each count and starts no code; a count in the last
  // byte takes the first byte after the window as its value.
  std::uint64_t starts = ~(counts << 1);
  while (starts != 0) {
    const std::size_t i = lowestBit(starts);
    starts &= starts - 1;
    const std::size_t first = coded[i];
    const std::size_t valueAt = i + kValueOffset[first];
    const std::size_t count = kCodeLength[first];
    fillRun(line + p, stored[coded[valueAt]], count);
    p += count;
    if (p >= length) return coded + valueAt + 1;
  }
  return coded + kWindow + (counts >> 63);
}

// One code where fewer bytes are at hand than a window reads: straight from
// them while a count and its value are both there, else through readByte,
// which fetches the next bytes. stored gives eight copies of the byte to
// store for each value; coded and codedEnd follow the bytes at hand.
inline void decodeCodeNearTheEnd(ByteSource& in, const std::uint8_t*& coded, const std::uint8_t*& codedEnd,
                                 const std::uint64_t* stored, std::uint8_t* line, std::size_t& p) {
  if (codedEnd - coded >= 2) {
    const std::size_t first = coded[0];
    const std::size_t valueAt = kValueOffset[first];
    const std::size_t count = kCodeLength[first];
    fillRun(line + p, stored[coded[valueAt]], count);
    p += count;
    coded += valueAt + 1;
    return;
  }
  in.consume(static_cast<std::size_t>(coded - in.next()));
  const std::uint8_t first = in.readByte();
  const std::uint8_t value = first > kCountBase ? in.readByte() : first;
  fillRun(line + p, stored[value], kCodeLength[first]);
  p += kCodeLength[first];
  coded = in.next();
  codedEnd = in.bytes.data() + in.bytes.size();
}

// Decodes the next scan line into line and clears the padding after it, so
// that pixels past the line count as black.
//
// In a scan, counts and values are mixed unpredictably, so every code is
// decoded the same way, with no branch on its kind: a value is a run of one.
void decodeScanLine(ByteSource& in, const std::uint64_t* stored, std::size_t length, std::uint8_t* line) {
  const std::uint8_t* coded = in.next();
  const std::uint8_t* codedEnd = in.bytes.data() + in.bytes.size();
  std::size_t p = 0;
  while (p < length) {
    const auto left = codedEnd - coded;
    if (left > static_cast<std::ptrdiff_t>(kWindow)) {
      coded = decodeWindow(coded, countBytes(coded), stored, line, p, length);
      continue;
    }
    decodeCodeNearTheEnd(in, coded, codedEnd, stored, line, p);
  }
  in.consume(static_cast<std::size_t>(coded - in.next()));
  std::memset(line + length, 0, kPaddingBytes);
}

// Hands each stretch of the next length stored bytes to take(at, bytes,
// count), as many as are at hand at a time; past the end of the data, the
// zeros that readByte gives, with the source marked overrun.
template <typename Take>
inline void takeStoredBytes(ByteSource& in, std::size_t length, Take take) {
  constexpr std::uint8_t kZeros[kWindow] = {};
  std::size_t p = 0;
  while (p < length) {
    if (in.available() == 0 && !in.refill()) {
      for (; p < length; p += std::min(kWindow, length - p)) take(p, kZeros, std::min(kWindow, length - p));
      return;
    }
    const std::size_t count = std::min(in.available(), length - p);
    take(p, in.next(), count);
    in.consume(count);
    p += count;
  }
}

// Every byte of a word with its bits reversed: the leftmost pixel becomes
// the lowest bit, as the decoder stores it.
constexpr std::uint64_t reverseBitsOfEveryByte(std::uint64_t word) {
  word = ((word >> 1) & 0x5555555555555555u) | ((word & 0x5555555555555555u) << 1);
  word = ((word >> 2) & 0x3333333333333333u) | ((word & 0x3333333333333333u) << 2);
  return ((word >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((word & 0x0F0F0F0F0F0F0F0Fu) << 4);
}
static_assert(reverseBitsOfEveryByte(0x8001C0F0u) == 0x0180030Fu);

// Reads the next stored scan line into line, each byte as the decoder
// stores it (eight at a time, the rest through the table), and clears the
// padding after it. flip is all ones for a scan whose clear bits are white.
void readStoredScanLine(ByteSource& in, const std::uint64_t* stored, std::uint64_t flip, std::size_t length,
                        std::uint8_t* line) {
  takeStoredBytes(in, length, [&](std::size_t at, const std::uint8_t* bytes, std::size_t count) {
    std::size_t k = 0;
    for (; k + kWordBytes <= count; k += kWordBytes)
      storeLittleEndian(line + at + k, reverseBitsOfEveryByte(loadLittleEndian(bytes + k)) ^ flip);
    for (; k < count; ++k) line[at + k] = static_cast<std::uint8_t>(stored[bytes[k]]);
  });
  std::memset(line + length, 0, kPaddingBytes);
}

}  // namespace

void readStoredRow(ByteSource& in, std::span<std::uint8_t> row) {
  takeStoredBytes(in, row.size(), [&](std::size_t at, const std::uint8_t* bytes, std::size_t count) {
    std::memcpy(row.data() + at, bytes, count);
  });
}

namespace {

// The values between two counts of an 8-bit row stand for themselves, so
// they are copied 16 at a time, not taken code by code.
constexpr std::size_t kValueCopy = 16;
// A window of an 8-bit row is decoded where this many coded bytes are at
// hand: its 64, the value of a count in its last byte, and a copy of 16
// from the byte after that (a copy is made, of no values, even there).
constexpr std::size_t kByteWindowReach = kWindow + 1 + kValueCopy;

// Windows with at least this many counts are decoded code by code.
constexpr std::size_t kCountsForCodeByCode = 20;

// Copies count values (at most 64) 16 at a time: up to 15 bytes more are
// read and written.
inline void copyValues(std::uint8_t* at, const std::uint8_t* values, std::size_t count) {
  std::memcpy(at, values, kValueCopy);
  for (std::size_t k = kValueCopy; k < count; k += kValueCopy) std::memcpy(at + k, values + k, kValueCopy);
}

// Stores a run of count bytes of value at at: 16 bytes, or 64 for a run
// longer than 16 (whole vector stores; memset of a fixed size is one to four
// of them).
inline void fillByteRun(std::uint8_t* at, std::uint8_t value, std::size_t count) {
  if (count > kValueCopy) [[unlikely]] {
    std::memset(at, value, kWideFill);
  } else {
    std::memset(at, value, kValueCopy);
  }
}

// Decodes the codes that start in the 64 bytes at coded (which starts a
// code) into row from p, as decodeWindow does, but taking only the counts
// one by one: the values before each are copied together. candidates is
// countBytes(coded). Reads coded[0 .. kByteWindowReach - 1].
inline const std::uint8_t* decodeByteWindow(const std::uint8_t* coded, std::uint64_t candidates,
                                            std::uint8_t* row, std::size_t& p, std::size_t length) {
  std::uint64_t counts = countsAmong(candidates);
  std::size_t r = 0;  // where the next code starts in the window
  for (;;) {
    // The values up to the next count, or to the window's end (past it, when
    // a count in the last byte took the byte after the window).
    const std::size_t next = counts != 0 ? lowestBit(counts) : std::max(r, kWindow);
    const std::size_t values = next - r;
    copyValues(row + p, coded + r, values);
    if (values >= length - p) {
      const std::size_t taken = length - p;
      p = length;
      return coded + r + taken;
    }
    p += values;
    if (counts == 0) return coded + next;
    counts &= counts - 1;
    const std::size_t count = coded[next] - kCountBase;
    fillByteRun(row + p, coded[next + 1], count);
    p += count;
    r = next + 2;
    if (p >= length) return coded + r;
  }
}

// The most bytes that codes with this many counts in one window stand for:
// each count a longest run, the other bytes values (one more when a count
// in the last byte takes the byte after the window as its value).
constexpr std::size_t mostBytesOfWindow(std::size_t counts) {
  return kLongestRun * counts + (kWindow + 1 - 2 * counts);
}

// A whole window is decoded where this many coded bytes are at hand: its
// 64, the value of a count in its last byte, and a copy of 64 after that.
constexpr std::size_t kWholeWindowReach = kWindow + 1 + kWindow;

// Decodes the codes that start in the 64 bytes at coded (which starts a
// code) into row from p, where row has more than mostBytesOfWindow(the
// window's counts) bytes from p on; counts is countsAmong(countBytes(coded)).
// Returns where the next code starts. Reads coded[0 .. kWholeWindowReach - 1];
// stores up to 64 bytes past the last one decoded.
//
// Such a window cannot complete the row, so none of its codes is checked
// against the row's end, and its values are copied a window's length at a
// time: the 64 bytes after each count go in one copy to where its run ends,
// however many of them are values (in a photo that is as unpredictable as
// the picture, and a branch on it often guessed wrong), and the next
// count's run then overwrites what was copied past its place.
inline const std::uint8_t* decodeWholeByteWindow(const std::uint8_t* coded, std::uint64_t counts,
                                                 std::uint8_t* row, std::size_t& p) {
  std::memcpy(row + p, coded, kWindow);
  std::size_t r = 0;  // where the next code starts in the window
  while (counts != 0) {
    const std::size_t next = lowestBit(counts);
    counts &= counts - 1;
    p += next - r;
    const std::size_t count = coded[next] - kCountBase;
    fillByteRun(row + p, coded[next + 1], count);
    p += count;
    r = next + 2;
    std::memcpy(row + p, coded + r, kWindow);
  }
  // The values after the last count (none when a count in the last byte
  // took the byte after the window as its value) are already in place.
  const std::size_t end = std::max(r, kWindow);
  p += end - r;
  return coded + end;
}

}  // namespace

// The codes of a palette image mix counts and values unpredictably too (in a
// noisy image nearly half of them are counts), so the 8-bit rows are decoded
// as the scan lines are, window by window, each byte stored as itself; only
// the counts are taken one by one, the values between them are copied. A
// window with no count in it, the common case in a detailed image and in
// stretches of an image of few colours, is 64 values and is copied as it is.
//
// A run or a copy may end up to kWindow - 1 bytes past the row.
static_assert(kByteRowSlack >= kWideFill - 1 && kByteRowSlack >= kWindow - 1);
PCX_ALSO_FOR_NEWER_PROCESSORS void decodeByteRow(ByteSource& in, std::span<std::uint8_t> out) {
  std::uint8_t* const row = out.data();
  const std::size_t length = out.size();
  const std::uint8_t* coded = in.next();
  const std::uint8_t* codedEnd = in.bytes.data() + in.bytes.size();
  std::size_t p = 0;
  while (p < length) {
    const auto left = codedEnd - coded;
    if (left >= static_cast<std::ptrdiff_t>(kByteWindowReach)) {
      const std::uint64_t candidates = countBytes(coded);
      if (candidates == 0) {
        // 64 values; of them, those up to the row's end are consumed.
        std::memcpy(row + p, coded, kWindow);
        const std::size_t taken = std::min(kWindow, length - p);
        p += taken;
        coded += taken;
        continue;
      }
      const std::uint64_t counts = countsAmong(candidates);
      const auto countsHere = static_cast<std::size_t>(std::popcount(counts));
      // Where counts are the most of the window (long runs), there are few
      // values to copy together, and the codes are taken one by one.
      if (countsHere >= kCountsForCodeByCode)
        coded = decodeWindow(coded, candidates, kOwnBytes.data(), row, p, length);
      else if (length - p > mostBytesOfWindow(countsHere) &&
               left >= static_cast<std::ptrdiff_t>(kWholeWindowReach))
        coded = decodeWholeByteWindow(coded, counts, row, p);
      else
        coded = decodeByteWindow(coded, candidates, row, p, length);
      continue;
    }
    decodeCodeNearTheEnd(in, coded, codedEnd, kOwnBytes.data(), row, p);
  }
  in.consume(static_cast<std::size_t>(coded - in.next()));
}

std::size_t scratchBytes(const ScanLines& scan) { return kCellSide * lineStride(scan); }

CellRowScratch makeCellRowScratch(const ScanLines& scan) {
  CellRowScratch scratch;
  scratch.bytes.assign(std::max(scan.lineBytes, scratchBytes(scan)), 0);
  return scratch;
}

void readCellRow(ByteSource& in, const ScanLines& scan, CellRowScratch& scratch,
                 std::span<std::uint8_t> cellRow) {
  // All six lines first, so that each word's six lines are added in
  // registers.
  const std::size_t stride = lineStride(scan);
  assert(scratch.bytes.size() >= kCellSide * stride);
  std::uint8_t* lines = scratch.bytes.data();
  const std::uint64_t* stored = kStoredBytes[scan.inverted ? 1 : 0].data();
  for (std::size_t line = 0; line < kCellSide; ++line) {
    switch (scan.coding) {
      case RowCoding::runLength: decodeScanLine(in, stored, scan.lineBytes, lines + line * stride); break;
      case RowCoding::stored:
        readStoredScanLine(
            in, stored, scan.inverted ? ~std::uint64_t{0} : 0, scan.lineBytes, lines + line * stride);
        break;
    }
  }
  const std::size_t cells = scan.cells;
  const std::size_t words = wordsPerLine(scan);
  for (std::size_t k = 0; k < words; ++k) {
    const std::size_t first = kCellsPerWord * k;
    unpackFields(cellLevels(lines + kBytesPerWord * k, stride),
                 cellRow.data() + first,
                 std::min(kCellsPerWord, cells - first));
  }
}

namespace {

// The encoder finds its codes (lone values, runs of 2..63) 64 values at a
// time: one bit for each value, set where the value equals the next one.
// The bits come from whole words, each independent of the others; going
// from code to code then takes only shifts and bit counts.

// Lone values are copied 16 at a time, from anywhere in the window.
constexpr std::size_t kCopyBytes = 16;
// A window is coded where this many values can be read from its start: its
// 64 values, the one after the last, and the copies of lone values.
constexpr std::size_t kWindowReach = kWindow + 2 * kCopyBytes;
// Room is checked before each window, whose codes take at most 64 bytes;
// with the copies of lone values, the code may reach this far past where it
// was told to stop.
constexpr std::size_t kCodeOvershoot = kWindow + 2 * kCopyBytes;
// Rows are coded straight into the sink's storage while it has this much
// room, and otherwise into a scratch of this size that is then appended.
constexpr std::size_t kScratchBytes = 256;

// Bit k is set where values[k] equals values[k + 1], for k = 0..63; reads
// values[0..64]. The comparisons are a plain loop over bytes, for the
// compiler to do many at once.
inline std::uint64_t equalNext(const std::uint8_t* values) {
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

// Writes the codes of the run of value from p up to end: runs of 63 first,
// then the rest, a lone value bare. Writes runs of 63 only while code is
// before codeStop; if that leaves some unwritten, stops with p at the first
// of them, and otherwise p ends at end. Runs of 63 are written eight at a
// time and the rest two bytes at once, so the code may reach 16 bytes past
// codeStop, or 14 past its new end.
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

// Copies count lone values (at most 64); writes and reads up to 32 bytes
// past them, and then whole 16-byte copies. Stretches of lone values are
// mostly short, so the loop is seldom taken.
inline void copyLoneValues(std::uint8_t* at, const std::uint8_t* values, std::size_t count) {
  std::memcpy(at, values, kCopyBytes);
  std::memcpy(at + kCopyBytes, values + kCopyBytes, kCopyBytes);
  for (std::size_t k = 2 * kCopyBytes; k < count; k += kCopyBytes)
    std::memcpy(at + k, values + k, kCopyBytes);
}

// Writes the codes that start in the window of values from p, which must
// start a code, and returns where the next code starts: the window's end,
// or past a run that goes beyond it (coded as putRun codes it, so it may
// stop inside that run). Only values[0 .. length - 1] belong to the row,
// but values[p .. p + kWindowReach - 1] must be readable.
inline std::size_t codeWindow(const std::uint8_t* values, std::size_t length, std::size_t p,
                              std::uint8_t*& code, const std::uint8_t* codeStop) {
  std::uint64_t equal = equalNext(values + p);
  std::size_t limit = kWindow;
  if (length - p <= kWindow) {
    // The row ends in the window; its last value has no next one.
    limit = length - p;
    equal &= (std::uint64_t{1} << (limit - 1)) - 1;
  }
  // A bit set where a value's bit differs from the one before (the window's
  // first value starts a code): the first value of each run and its last
  // one. Runs are taken lowest bit first, so that finding the next one
  // waits only on clearing the last.
  std::uint64_t ends = equal ^ (equal << 1);
  const std::uint8_t* window = values + p;
  std::uint8_t* at = code;
  std::size_t r = 0;  // where the next code starts in the window
  while (ends != 0) {
    const std::size_t first = lowestBit(ends);
    ends &= ends - 1;
    // The values up to the run stand for themselves.
    const std::size_t lone = first - r;
    copyLoneValues(at, window + r, lone);
    at += lone;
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
  // Lone values to the window's end.
  const std::size_t lone = limit - r;
  copyLoneValues(at, window + r, lone);
  code = at + lone;
  return p + limit;
}

// Codes row from p, which must start a code, while code is before codeStop;
// returns where the next code starts (the row's length when the row is
// done). Writes up to kCodeOvershoot bytes past codeStop.
//
// No code is longer than the values it stands for, and a row can be coded in
// parts, stopped and started again at any code, with the same bytes as in one
// go.
std::size_t codeRow(std::span<const std::uint8_t> row, std::size_t p, std::uint8_t*& code,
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

void encodeRow(ByteSink& out, std::span<const std::uint8_t> row) {
  assert(std::all_of(row.begin(), row.end(), [](std::uint8_t value) { return value < kCountBase; }));
  std::size_t p = 0;
  while (p < row.size()) {
    if (out.room() >= kScratchBytes) {
      std::uint8_t* const start = out.block.data();
      std::uint8_t* code = out.next();
      p = codeRow(row, p, code, start + out.block.size() - kCodeOvershoot);
      out.used = static_cast<std::size_t>(code - start);
    } else {
      // Near the end of the storage: the scratch's code is appended as byte
      // writes would append it, the full block going out before the rest.
      std::array<std::uint8_t, kScratchBytes> scratch;
      std::uint8_t* code = scratch.data();
      p = codeRow(row, p, code, scratch.data() + kScratchBytes - kCodeOvershoot);
      out.writeBytes(std::span<const std::uint8_t>(scratch.data(), code));
    }
  }
}

}  // namespace pcx::fast
