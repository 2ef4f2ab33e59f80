#pragma once
// How a advisor run ends: done, or the one reason it failed. The words for
// each (statuses.h) belong to the dialogue; the cell count returns a Status and
// prints nothing.

namespace advisor {

enum class Status {
  done,
  usage,  // wrong number of arguments
  badSwitch,
  noStoredHistogram,  // switch 2 without a settings file
  cantOpenScan,
  notMonochrome,
  truncated,       // the scan's rows end before its last whole row of cells
  nothingCounted,  // standard input ended before any scan was counted
  cantOpenSettings,
  cantWriteSettings,   // a full disk, or a write that failed
  answerTooLong,       // a name longer than any answer: the input ends there
  damagedPageTable,    // a multi-page file whose page table does not hold
  cantCopyPipedImage,  // a piped multi-page file could not be copied, for the reason given
  tooManyPages,        // a multi-page file whose page table goes on past 1024 entries
  pageNotMonochrome,   // a page of a multi-page file that is not a scan, named with its kind
  scanIsSettingsFile,  // the scan is the settings file, which the run would write over
  outputFailed,        // standard output failed before the settings file was written
  outputFailedLate,    // it failed after: the settings file is written
};

// The endings told on standard error, since standard output failed.
constexpr bool isOutputFailure(Status status) {
  return status == Status::outputFailed || status == Status::outputFailedLate;
}

}  // namespace advisor
