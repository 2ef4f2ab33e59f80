#include "converter/converter_run.h"

#include "converter/dithered_passes.h"
#include "converter/run_steps.h"

#include <filesystem>
#include <memory>

namespace converter {

namespace {

using console::Console;
using console::fail;

constexpr char kBanner[] = "\n\nTonarix ver. 1.02";
constexpr char kTooSmallMessage[] = "\n This image is too small to convert, sorry!";

void printUsage(Console& console) {
  console.print("\nThe format is Tonarix [original file] [new file] {n}");
  console.print("\nFile extensions are not required if .PCX. ");
  console.print("\nThis program converts monochrome scans to smaller gray-level");
  console.print("\nOr 256 Color files to 32 & 16 grays, in a 256 color PCX");
  console.print("\nn = optional switch, use 1 for automatic operation after using");
  console.print("Tonalog \non monochrome file(s), or 0 for all adjustments nill.");
}

void openOriginal(ConverterRun& run, Console& console) {
  run.input = pcx::openImageFile(run.inputName);
  if (!run.input) fail(console, "can't open original file.");
}

bool fileExists(const std::string& name) { return pcx::openFile(name.c_str(), "rb") != nullptr; }

// Writing the new file over the original would destroy the scan while it is
// being read, whatever spelling of its name was used.
void refuseSameFile(const ConverterRun& run, Console& console) {
  std::error_code error;
  if (std::filesystem::equivalent(run.inputName, run.newName, error))
    fail(console, "\n The new file is the original file, sorry!");
}

void confirmOverwrite(ConverterRun& run, Console& console) {
  if (run.switchValue || !fileExists(run.newName)) return;
  console.print("\nFile already exists, overwrite Y/N ?");
  const auto key = console.readKey(false);
  if (!key) fail(console, console::kEndOfInputMessage);
  if (*key != 'Y' && *key != 'y') console::failSilently(console);
}

void createNewFile(ConverterRun& run, Console& console) {
  if (!createNewFile(run.output, run.newName)) {
    console.say("can't open new file %s.", run.newName.c_str());
    console::failSilently(console);
  }
}

// Reads the header, sizes the output and its buffers, and writes the
// output header.
void prepareOutput(ConverterRun& run, Console& console) {
  run.header = pcx::readPcxHeader(run.input.get());
  run.inputKind = pcx::classifyPcx(run.header);
  if (run.inputKind == pcx::PcxKind::unrecognised)
    fail(console, "\n I don't know what type of file this is, sorry!");
  run.size = pcx::pcxImageSize(run.header);
  if (run.inputKind == pcx::PcxKind::monochrome) {
    run.outputSize = pcx::reducedSize(run.size);
    run.outputRowLength = run.outputSize.width;
    run.sourceRow.assign(run.outputSize.width, 0);
    run.scan = pcx::makeScanLines(run.header);
    run.cellScratch = pcx::makeCellRowScratch(run.scan);
    pcx::makeGrayHeader(run.header, run.outputSize);
    console.say("\nOriginal file is %u x %u\n", unsigned{run.size.width}, unsigned{run.size.height});
    console.say(
        "New file will be %u x %u\n", unsigned{run.outputSize.width}, unsigned{run.outputSize.height});
  } else {
    run.outputSize = run.size;
    // The copied header's BytesPerLine must stay true of the rows written.
    run.outputRowLength = pcx::byteRowLength(run.header);
    run.sourceRow.assign(run.outputRowLength, 0);
  }
  if (run.outputSize.width == 0 || run.outputSize.height == 0) fail(console, kTooSmallMessage);
  run.outputRow.assign(run.outputRowLength, 0);
  run.headerWritten = pcx::writePcxHeader(run.output.file.get(), run.header);
}

float askGamma(Console& console) {
  for (;;) {
    console.print("\nEnter gamma factor, 1.0 = no effect,");
    console.print("\n                    2.0 is theoreticaly correct for VGA display,");
    console.print("\n                    1.5 is suggested.\n");
    const auto answer = console.readFloat();
    if (answer.status == console::AnswerStatus::endOfInput) fail(console, console::kEndOfInputMessage);
    if (answer.status == console::AnswerStatus::ok) {
      if (!gammaUsable(answer.value)) fail(console, kBadGammaMessage);
      return answer.value;
    }
  }
}

int askBrightness(Console& console) {
  for (;;) {
    console.print("\nEnter brightness factor, 0 = no effect,");
    console.print("\nminimum = - 100,  maximum = + 100.");
    console.print("\nPositive numbers will move all colors to brighter values.\n");
    const auto answer = console.readInteger();
    if (answer.status == console::AnswerStatus::endOfInput) fail(console, console::kEndOfInputMessage);
    if (answer.status == console::AnswerStatus::ok) {
      if (answer.value > 100 || answer.value < -100)
        fail(console, "values allowed for brightness are -100 to +100");
      return static_cast<int>(answer.value);
    }
  }
}

// Monochrome scan to raw cell levels; gamma and brightness shape only the
// 37-gray palette appended after the rows.
void runDirectPass(ConverterRun& run, Console& console) {
  run.gamma = askGamma(console);
  run.brightness = askBrightness(console);
  startRowStreams(run);
  const int rows = run.outputSize.height;
  for (int r = 0; r < rows; ++r) {
    pcx::readCellRow(run.in, run.scan, run.cellScratch, run.sourceRow);
    checkRowRead(run, console);
    console::printProgress(console, rows - r);
    std::copy(run.sourceRow.begin(), run.sourceRow.end(), run.outputRow.begin());
    pcx::encodeRow(run.out, run.outputRow);
  }
  run.out.flush();
  run.ramp = buildGammaRamp(run.gamma);
  applyBrightness(run.ramp, run.brightness);
  run.outputPalette = buildGammaPalette(run.ramp);
}

void finish(ConverterRun& run, Console& console) {
  const bool written = run.headerWritten && !run.out.failed &&
                       pcx::writePaletteBlock(run.output.file.get(), run.outputPalette);
  // Only a whole image takes the new file's place.
  if (!written || !commitNewFile(run.output)) {
    console.say("\n can't write new file %s, is the disk full?", run.newName.c_str());
    console::failSilently(console);
  }
  run.input.reset();
  console.print(kBanner);
}

void convert(ConverterRun& run, std::span<const std::string> args, Console& console) {
  if (args.size() != 2 && args.size() != 3) {
    printUsage(console);
    console::failSilently(console);
  }
  run.inputName = args[0];
  run.newName = args[1];
  openOriginal(run, console);
  run.newName = completeNewName(run.newName);
  refuseSameFile(run, console);
  if (args.size() == 3) run.switchValue = console::switchArgument(args[2]);
  confirmOverwrite(run, console);
  if (run.switchValue && *run.switchValue > 1) fail(console, "Only 0 or 1 are used for the switch");
  if (run.switchValue) takeAutomaticSettings(run, console);
  createNewFile(run, console);
  prepareOutput(run, console);
  const bool monochrome = run.inputKind == pcx::PcxKind::monochrome;
  if (run.switchValue && !monochrome)
    fail(console, "\nThe original file must be PCX monochrome for this operation.");
  if (run.switchValue)
    runAutomaticPass(run, console);
  else if (monochrome)
    runDirectPass(run, console);
  else
    runColourPass(run, console);
  finish(run, console);
}

}  // namespace

std::string completeNewName(std::string name) {
  if (name.size() < 4 || name[name.size() - 4] != '.') name += ".pcx";
  return name;
}

int runConverter(std::span<const std::string> args, Console& console) {
  const auto run = std::make_unique<ConverterRun>();
  try {
    convert(*run, args, console);
  } catch (const console::Stopped& stopped) {
    return stopped.status;
  }
  console.flush();
  return 0;
}

}  // namespace converter
