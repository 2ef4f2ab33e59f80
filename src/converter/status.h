#pragma once
// How a converter run ends: done, or the one reason it failed. The words for
// each (statuses.h) belong to the dialogue; the conversion returns a Status and
// prints nothing.

namespace converter {

enum class Status {
  done,
  usage,     // wrong number of arguments
  declined,  // the overwrite question was not answered Y
  cantOpenOriginal,
  sameFile,  // the new file is the original under another name
  badSwitch,
  noSettingsFile,  // switch 1 without a settings file
  badGamma,
  badBrightness,
  cantOpenNewFile,
  unknownKind,    // a kind of PCX file the converter does not take
  tooSmall,       // the image would give an empty output
  notMonochrome,  // a switch with a colour original
  noPalette,
  badLayoutLetter,
  inputEnded,          // standard input ended at a question
  truncated,           // the rows end before the last one
  cantWriteNewFile,    // a full disk
  cantReplaceNewFile,  // a write or the replacement failed otherwise, for the reason given
  cantCopyPipedImage,  // a piped 256-colour original could not be copied, for the reason given
  damagedPageTable,    // a multi-page file whose page table does not hold
  mixedPages,          // a multi-page file of monochrome and colour pages
  tooManyPages,        // a multi-page file whose page table goes on past 1024 entries
  outputFailed,        // standard output failed before the new file was put in place
  outputFailedLate,    // it failed after: the new file is in place
};

// The endings told on standard error, since standard output failed.
constexpr bool isOutputFailure(Status status) {
  return status == Status::outputFailed || status == Status::outputFailedLate;
}

}  // namespace converter
