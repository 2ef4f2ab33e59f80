/*
 * Turns text held as code page 437 bytes into something the output can show, one byte at a time,
 * through two tables indexed by the byte less 128. cp437ForOutput makes the choice: a pipe or file
 * gets the bytes untouched, and a terminal gets UTF-8 or ASCII after codesetIsUtf8 has looked at
 * the locale, afresh on each call. Nothing is remembered between calls, and each input byte is a
 * whole character, so text may be split anywhere between calls.
 */
#include "console/cp437.h"

#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>

#include "platform/terminal.h"

namespace console {
namespace {

// Unicode code points of bytes 128..255 in code page 437.
inline constexpr std::array<char16_t, 128> kHighHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128..135
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 136..143
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144..151
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 152..159
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160..167
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 168..175
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176..183
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 184..191
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192..199
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 200..207
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208..215
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 216..223
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224..231
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 232..239
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240..247
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 248..255
};

// ASCII look-alikes of bytes 128..255, sixteen to a line. Box lines keep
// their direction; the four shades keep their order of density.
inline constexpr char kAsciiHighHalf[] =
    "CueaaaaceeeiiiAA"   // 128..143
    "EaAooouuyOUcLYPf"   // 144..159
    "aiounNao?--%%!<>"   // 160..175
    ":*#|++++++|+++++"   // 176..191: shades, single and double box lines
    "++++-++++++++=++"   // 192..207
    "+++++++++++@_[]^"   // 208..223: the last corners, full and half blocks
    "aBGpSsutFTOd8fen"   // 224..239
    "=+><()/~o..vn2# ";  // 240..255
// The eight pieces join into 128 characters and a terminating null. One character too few or too
// many would shift the look-alikes after it.
static_assert(sizeof kAsciiHighHalf == 128 + 1);

inline constexpr std::uint8_t kNoBreakSpace = 255;

// Whether the locale's character set is UTF-8, however the C library spells
// it ("UTF-8", "utf8").
bool codesetIsUtf8() {
  const char* codeset = platform::localeCharacterSet();
  std::string letters;
  // "UTF-8" loses its hyphen and its capitals and compares as "utf8". The cast keeps tolower
  // defined for a negative char.
  for (const char* c = codeset; *c != '\0'; ++c)
    if (*c != '-') letters += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  return letters == "utf8";
}

// Writes two bytes below 0x800 and three from there on: 0x00E9 becomes C3 A9, 0x2591 becomes E2 96
// 91. There is no one-byte form, so ASCII must not come here; the smallest table entry is 0x00A0.
void appendUtf8(std::string& out, char16_t codePoint) {
  const auto unit = static_cast<unsigned>(codePoint);
  if (unit < 0x800) {
    out += static_cast<char>(0xC0 | (unit >> 6));
  } else {
    out += static_cast<char>(0xE0 | (unit >> 12));
    out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (unit & 0x3F));
}

}  // namespace

std::string cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    // Where char is signed, bytes from 128 up are negative and would pass the ASCII test below
    // without this cast.
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      out += c;
    } else if (byte == kNoBreakSpace) {
      out += ' ';
    } else {
      appendUtf8(out, kHighHalf[static_cast<std::size_t>(byte - 0x80)]);
    }
  }
  return out;
}

std::string cp437ToAscii(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) {
    const auto byte = static_cast<std::uint8_t>(c);
    // Byte 176 takes entry 48, the ':' of the light shade.
    if (byte >= 0x80) c = kAsciiHighHalf[byte - 0x80];
  }
  return out;
}

std::string cp437ForOutput(std::string_view bytes, bool outputIsTerminal) {
  if (!outputIsTerminal) return std::string(bytes);
  return codesetIsUtf8() ? cp437ToUtf8(bytes) : cp437ToAscii(bytes);
}

}  // namespace console
