// A minimal PCX writer for the sample images, writing files the way scanners
// and image tools do: every line coded on its own.
#pragma once

#include <cstdint>
#include <string>

#include "sample_images.h"

namespace sample {

// Writes a version 5 run-length coded monochrome PCX: every line coded on its
// own over bytesPerLine bytes, a black-first 16-colour map, set bit = white.
// Returns false when the file cannot be written.
bool writeMonoPcx(const std::string& path, const MonoPage& page, std::uint32_t dpi);

// Writes a version 5 256-colour PCX: rows padded to an even BytesPerLine with
// zero bytes, every row coded on its own, then the 769-byte palette block.
// Returns false when the file cannot be written.
bool writeIndexedPcx(const std::string& path, const IndexedImage& image, std::uint32_t dpi);

// Writes the same image as a version 5 true-colour PCX: each row its red,
// green and blue planes one after another, each padded to an even
// BytesPerLine, the row coded as one line.
bool writeTrueColourPcx(const std::string& path, const IndexedImage& image, std::uint32_t dpi);

}  // namespace sample
