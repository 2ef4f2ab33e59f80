#pragma once
// One run of the converter, from the command line to the finished file.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "converter/gamma_ramp.h"
#include "converter/new_file.h"
#include "pcx/byte_streams.h"
#include "pcx/file.h"
#include "pcx/pcx_header.h"
#include "pcx/row_codec.h"

namespace converter {

// The state of one run. Buffers are sized once, from the header.
struct ConverterRun {
  std::string inputName;
  std::string newName;
  std::optional<std::uint8_t> switchValue;  // none without a third argument
  pcx::PcxKind inputKind = pcx::PcxKind::unrecognised;
  float gamma = 1.0f;
  int brightness = 0;
  int contrast = 0;
  pcx::ImageSize size;
  pcx::ImageSize outputSize;
  std::size_t outputRowLength = 0;  // coded values per output row
  pcx::PcxHeader header;
  pcx::ScanLines scan;  // line layout of a monochrome input, from its own header
  pcx::CellRowScratch cellScratch;
  pcx::PaletteBlock outputPalette;
  GammaRamp ramp{};
  std::vector<std::uint8_t> sourceRow;
  std::vector<std::uint8_t> outputRow;
  pcx::File input;
  NewFile output;
  bool headerWritten = false;
  pcx::InputStream in;
  pcx::OutputStream out;
};

// Runs the converter with the command-line arguments that follow the program
// name; returns the exit status.
int runConverter(std::span<const std::string> args, console::Console& console);

// The new file's name: ".pcx" is appended unless the fourth character from
// the end is a dot.
std::string completeNewName(std::string name);

}  // namespace converter
