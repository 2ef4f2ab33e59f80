#pragma once
// Translation of code page 437 console bytes (the shades, box lines and
// accented letters the programs print) for consoles that do not take them:
// into UTF-8, or into plain ASCII for a terminal of any other character set.

#include <string>
#include <string_view>

namespace console {

// Bytes 0..127 pass through unchanged; each byte 128..255 becomes the UTF-8
// form of its code page 437 character, except 255 (a no-break space there),
// which becomes a plain space so blank chart cells stay plain blanks.
std::string cp437ToUtf8(std::string_view bytes);

// Bytes 0..127 pass through unchanged; each byte 128..255 becomes one ASCII
// character that looks like it, so a chart keeps its rows and columns: the
// shades light, medium, dark and full become ':', '*', '#' and '@', single
// lines '|' and '-', double lines '|' and '=', every corner and crossing
// '+', and letters lose their accents. Byte 255 becomes a plain space.
std::string cp437ToAscii(std::string_view bytes);

// The text for standard output: code page 437 bytes unchanged on a pipe or
// a file; at a terminal, UTF-8 when the locale's character set (set up by
// setlocale) is UTF-8, else ASCII.
std::string cp437ForOutput(std::string_view bytes, bool outputIsTerminal);

}  // namespace console
