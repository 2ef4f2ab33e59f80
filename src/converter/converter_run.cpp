#include "converter/converter_run.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "converter/conversion.h"
#include "converter/image_colours.h"
#include "converter/page_conversion.h"
#include "converter/questions.h"
#include "converter/statuses.h"
#include "platform/file_streams.h"
#include "platform/image_files.h"
#include "platform/new_file.h"

namespace converter {

namespace {

using console::Console;

// The files and streams of one run, and the job the dialogue settles.
struct ConverterRun {
  std::string inputName;
  std::string newName;
  std::optional<std::uint8_t> switchValue;  // none without a third argument
  platform::File input;
  pcx::FirstBytes first;        // the original's first bytes: a PCX header, or a DCX's table
  bool multiPage = false;       // the original is a DCX, its pages planned in pages
  std::vector<PagePlan> pages;  // as checked before anything is written
  platform::NewFile output;
  ConversionJob job;
  std::int64_t imageEnd = -1;  // where the original's rows end; -1: at the file's end
  std::string failureReason;   // the system's words for a failed write
  platform::InputStream in;
  platform::OutputStream out;
};

// The colour pass's questions: the gray layout, then the contrast.
Status askLayoutAndContrast(Console& console, ConversionSettings& settings) {
  if (const Status status = askGrayLayout(console, settings.layout); status != Status::done) return status;
  return askContrast(console, settings.contrast);
}

// Where the colour pass takes a single image's colours from. A 256-colour
// image's palette block is looked for before its menu comes up; one without
// a block is taken for gray until its last row tells (convertImage).
Status findColours(ConverterRun& run) {
  return takeColours(run.job, [&run](ConversionJob& job) {
    // The palette block is at the end of the file: a stream is copied to a
    // file that can be read at both ends.
    if (const int error = platform::makeReadableByOffset(run.input, job.plan.original.bytes); error != 0) {
      run.failureReason = std::strerror(error);
      return Status::cantCopyPipedImage;
    }
    if (platform::readPaletteBlock(run.input.get(), job.inputPalette, run.imageEnd)) return Status::done;
    job.inputPalette = pcx::grayRampPalette();
    job.grayUnlessBytesFollow = true;
    run.imageEnd = -1;
    return Status::done;
  });
}

// The questions of the pass, or none with a switch.
Status settleJob(ConverterRun& run, Console& console) {
  ConversionJob& job = run.job;
  const bool monochrome = job.plan.kind == pcx::PcxKind::monochrome;
  if (run.switchValue) {
    if (!monochrome) return Status::notMonochrome;
    job.pass = Pass::automatic;
    return Status::done;
  }
  if (monochrome) {
    job.pass = Pass::direct;
    if (const Status status = askGamma(console, job.settings.gamma); status != Status::done) return status;
    return askBrightness(console, job.settings.brightness);
  }
  job.pass = Pass::colour;
  // The pages of a DCX take their colours as each is converted.
  if (!run.multiPage) {
    if (const Status status = findColours(run); status != Status::done) return status;
  }
  return askLayoutAndContrast(console, job.settings);
}

// No room left for the file's bytes, or for the file itself (its inode).
// Windows has no number of its own for a full quota: it says the disk is
// full.
#ifdef EDQUOT
bool diskFull(int error) { return error == ENOSPC || error == EDQUOT; }
#else
bool diskFull(int error) { return error == ENOSPC; }
#endif

// A full disk is said in so many words; any other failure with the
// system's reason.
Status writeFailure(ConverterRun& run, int error) {
  if (diskFull(error)) return Status::cantWriteNewFile;
  run.failureReason = std::strerror(error);
  return Status::cantReplaceNewFile;
}

// The steps in the order the user meets them: each check's message comes
// where the run stands when it fails.
Status convert(ConverterRun& run, std::span<const std::string> args, Console& console) {
  if (args.size() != 2 && args.size() != 3) return Status::usage;
  run.inputName = args[0];
  run.input = platform::openImageFile(run.inputName);
  if (!run.input) return Status::cantOpenOriginal;
  // An original read from standard input leaves no answers there.
  if (platform::isStandardInput(run.input.get())) console.endInput();
  // What the file holds is known before its new name is completed.
  run.first = platform::readFirstBytes(run.input.get());
  run.multiPage = pcx::isDcx(run.first);
  if (run.multiPage) {
    int copyError = 0;
    if (const Status status = openPages(run.input, run.first, run.pages, copyError); status != Status::done) {
      if (copyError != 0) run.failureReason = std::strerror(copyError);
      return status;
    }
  }
  run.newName = platform::completeNewName(args[1], run.multiPage ? ".dcx" : ".pcx");
  if (platform::namesFolderItself(run.newName)) return Status::cantOpenNewFile;
  // Writing the new file over the original would destroy the scan while it
  // is being read, whatever spelling of its name was used.
  if (platform::namesSameFile(run.inputName, run.newName)) return Status::sameFile;
  if (args.size() == 3) run.switchValue = console::switchArgument(args[2]);
  if (!run.switchValue && platform::nameExists(run.newName)) {
    if (const Status status = confirmOverwrite(console); status != Status::done) return status;
  }
  if (run.switchValue && *run.switchValue > 1) return Status::badSwitch;
  if (run.switchValue) {
    if (const Status status = automaticSettings(*run.switchValue, run.job.settings); status != Status::done)
      return status;
  }
  if (run.multiPage && !takesPageTable(run.newName)) return Status::cantOpenNewFile;
  if (const int error = platform::createNewFile(run.output, run.newName); error != 0)
    return diskFull(error) ? Status::cantWriteNewFile : Status::cantOpenNewFile;
  if (run.multiPage && run.output.temporaryName.empty()) return Status::cantOpenNewFile;

  // A DCX's questions are those of its first page, planned by its check.
  ImagePlan& plan = run.job.plan;
  if (run.multiPage) {
    plan = run.pages.front().plan;
  } else if (const Status status = planImage(run.first.header, plan); status != Status::done) {
    return status;
  }
  // The sizes of a scan's reduction come before any check of them.
  if (plan.kind == pcx::PcxKind::monochrome) printSizes(console, plan.size, plan.outputSize);
  if (isEmpty(plan)) return Status::tooSmall;
  if (const Status status = settleJob(run, console); status != Status::done) return status;

  // The rows start right after the header; a 256-colour image's rows end
  // where its palette block begins, which findColours found.
  run.out.reset(run.output.file.get());
  const auto progress = [&console](int rowsLeft) { console::printProgress(console, rowsLeft); };
  const auto pageStart = [&console](const ImagePlan& page) {
    if (page.kind == pcx::PcxKind::monochrome) printSizes(console, page.size, page.outputSize);
  };
  if (run.multiPage) {
    if (const Status status =
            convertPages(run.input.get(), run.pages, run.job, run.in, run.out, pageStart, progress);
        status != Status::done)
      return status == Status::cantWriteNewFile ? writeFailure(run, run.out.error) : status;
  } else {
    run.in.reset(run.input.get(), run.imageEnd);
    if (const Status status = convertImage(run.job, run.in, run.out, progress); status != Status::done)
      return status == Status::cantWriteNewFile ? writeFailure(run, run.out.error) : status;
  }
  // Only a whole image takes the new file's place, and only once the
  // dialogue that led to it has reached standard output.
  if (const int error = console.flushedOutputError(); error != 0) {
    run.failureReason = std::strerror(error);
    return Status::outputFailed;
  }
  if (const int error = platform::commitNewFile(run.output); error != 0) return writeFailure(run, error);
  return Status::done;
}

}  // namespace

int runConverter(std::span<const std::string> args, Console& console) {
  const auto run = std::make_unique<ConverterRun>();
  Status status = convert(*run, args, console);
  printStatus(console, status, {run->newName, run->failureReason, platform::temporaryFolder()});
  if (status == Status::done) printBanner(console);
  // What follows the new file's commit (the banner) can still fail; a run
  // that failed otherwise says that standard output failed too.
  if (const int error = console.flushedOutputError(); error != 0 && status != Status::outputFailed) {
    if (status != Status::done) {
      console::reportOutputFailure(error);
      return 1;
    }
    status = Status::outputFailedLate;
    printStatus(console, status, {run->newName, std::strerror(error), {}});
  }
  return status == Status::done ? 0 : 1;
}

}  // namespace converter
