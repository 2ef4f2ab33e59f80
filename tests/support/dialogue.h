/*
 * Holds the expected messages as constants, grouped in one namespace per program, with the
 * settings file name shared above both. Tests join them with + in the order the program prints
 * them and compare the result with its real output. Spacing, line breaks and spelling are
 * therefore part of each value, and a change here has to match a change in the program.
 */
#pragma once
// The programs' own words, as the end-to-end tests expect them on standard
// output, written out once for every test.

#include <string>

namespace dialogue {

inline constexpr char kSettingsName[] = "TONASTAT.$$$";

namespace tonarix {

// Adjacent literals join with nothing between them, so a line break appears only where \n is
// written.
inline const std::string kUsage =
    "\nThe format is Tonarix [original file] [new file] {n}"
    "\nFile extensions are not required if .PCX. "
    "\nThis program converts monochrome scans to smaller gray-level"
    "\nOr 256 Color files to 32 & 16 grays, in a 256 color PCX"
    "\nn = optional switch, use 1 for automatic operation after using"
    "Tonalog \non monochrome file(s), or 0 for all adjustments nill.";
inline const std::string kOverwrite = "\nFile already exists, overwrite Y/N ?";
inline const std::string kGammaPrompt =
    "\nEnter gamma factor, 1.0 = no effect,"
    "\n                    2.0 is theoreticaly correct for VGA display,"
    "\n                    1.5 is suggested.\n";
inline const std::string kBrightnessPrompt =
    "\nEnter brightness factor, 0 = no effect,"
    "\nminimum = - 100,  maximum = + 100."
    "\nPositive numbers will move all colors to brighter values.\n";
// Ends in a question mark and a space without a line break, because the answer is typed there.
// Typed input is not part of the captured output, so the next text follows directly.
inline const std::string kMenu =
    "\n This PCX file is in 256 color format."
    "\n\n Enter N for 64 Gray conversion       (Normal, full map)"
    "\n Enter H for 32 Gray conversion       (Half size map)"
    "\n Enter Q for 16 Gray conversion       (Quarter size map)"
    "\n Enter E for 32/16 Gray conversion    (Expermental)"
    "\n\n ? ";
// Printed again after each refused answer, so a test adds it once for every time the question is
// asked.
inline const std::string kContrastPrompt =
    "\n \n Enter contrast increasing factor, 0 to 32."
    "\n 0 = none,  32 = maximum,  8 is suggested."
    "\n\n ? ";
// Comes last in a successful conversion, after the progress lines, and has no line break at its
// end.
inline const std::string kBanner = "\n\nTonarix ver. 1.02";

inline const std::string kTruncated = "\n The original file is truncated, sorry!";
inline const std::string kUnknownKind = "\n I don't know what type of file this is, sorry!";
inline const std::string kTooSmall = "\n This image is too small to convert, sorry!";
// Starts without a line break, unlike most messages around it, so it continues whatever line was
// printed before.
inline const std::string kNoPalette = "I can't find the palette in this file, sorry";
inline const std::string kBadGamma = "\n Gamma must be a positive number, sorry!";
inline const std::string kInputEnded = "\n Input ended before an answer was given, sorry!";
inline const std::string kGee = "\nGee, I said N, H, Q, or E!";
inline const std::string kBadBrightness = "values allowed for brightness are -100 to +100";
inline const std::string kNotMonochrome = "\nThe original file must be PCX monochrome for this operation.";
inline const std::string kDamagedPageTable = "\n The page table of the original file is damaged, sorry!";
inline const std::string kMixedPages = "\n The original file has both monochrome and colour pages, sorry!";
inline const std::string kTooManyPages =
    "\n The page table of the original file lists more than 1024 pages, sorry!";

}  // namespace tonarix

namespace tonalog {

inline const std::string kUsage =
    "\nThe format is Tonalog {mono PCX file Switch}"
    "\nFile extensions are not required if .PCX. "
    "\nIf filename is included, Switch MUST be included"
    "\nSwitchs = 1 Inital or single file, 2 = Combine data with previous";
inline const std::string kNamePrompt = "\nEnter the filename for the PCX monochrome file - ";
inline const std::string kCombineQuestion =
    "\nCombine this Histogram with one for another file?"
    "\n(Suggested for scans that are to Pasted together.)"
    "\nY/N? - ";
// Unlike the other program's banner, this one ends with a line break.
inline const std::string kBanner = "\n\n\nTonalog version .98\n";

}  // namespace tonalog

}  // namespace dialogue
