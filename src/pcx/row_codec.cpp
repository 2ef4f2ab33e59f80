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

void encodeRow(OutputStream& out, std::span<const std::uint8_t> row) {
  // Byte by byte through the stream: writing straight into its buffer
  // measured no faster, since the cost lies in finding where runs end.
  const std::size_t length = row.size();
  std::size_t i = 0;
  while (i < length) {
    const std::uint8_t value = row[i];
    std::size_t run = 1;
    while (i + run < length && row[i + run] == value) ++run;
    i += run;
    for (; run >= kLongestRun; run -= kLongestRun) {
      out.writeByte(kCountBase + kLongestRun);
      out.writeByte(value);
    }
    if (run == 1) {
      out.writeByte(value);
    } else if (run > 1) {
      out.writeByte(static_cast<std::uint8_t>(kCountBase + run));
      out.writeByte(value);
    }
  }
}

}  // namespace pcx
