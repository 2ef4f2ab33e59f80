#pragma once
// Translation of code page 437 console bytes (the shades, box lines and
// accented letters the programs print) into UTF-8 for consoles that expect it.

#include <string>
#include <string_view>

namespace console {

// Bytes 0..127 pass through unchanged; each byte 128..255 becomes the UTF-8
// form of its code page 437 character, except 255 (a no-break space there),
// which becomes a plain space so blank chart cells stay plain blanks.
std::string cp437ToUtf8(std::string_view bytes);

}  // namespace console
