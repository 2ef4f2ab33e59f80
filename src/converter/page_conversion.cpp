#include "converter/page_conversion.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <limits>

namespace converter {

namespace {

bool isMonochrome(const ImagePlan& plan) { return plan.kind == pcx::PcxKind::monochrome; }

// Where a page's rows end, and the colours of a colour page: its header's
// map, or its palette block.
bool readPageColours(std::FILE* input, pcx::PageRange page, ConversionJob& job, long& imageEnd) {
  imageEnd = page.end;
  switch (pcx::kindTraits(job.plan.kind).colours) {
    case pcx::ColourSource::scanBits:
    case pcx::ColourSource::ownPlanes: return true;
    case pcx::ColourSource::headerMap:
      job.inputPalette = pcx::headerMapPalette(job.plan.original);
      return true;
    case pcx::ColourSource::paletteBlock:
      return pcx::readPagePalette(input, page, job.inputPalette, imageEnd);
  }
  return false;
}

}  // namespace

Status openPages(pcx::File& input, const pcx::FirstBytes& first, pcx::DcxPages& pages, int& copyError) {
  copyError = pcx::makeReadableByOffset(input, first.bytes());
  if (copyError != 0) return Status::cantCopyPipedImage;
  if (!pcx::readPageTable(input.get(), pages)) return Status::damagedPageTable;
  bool firstMonochrome = false;
  for (std::size_t k = 0; k < pages.count; ++k) {
    const pcx::PageRange page = pcx::pageRange(pages, k);
    ConversionJob job;
    if (const Status status = planImage(pcx::readPageHeader(input.get(), page), job.plan);
        status != Status::done)
      return status;
    if (k == 0) firstMonochrome = isMonochrome(job.plan);
    if (isMonochrome(job.plan) != firstMonochrome) return Status::mixedPages;
    if (isEmpty(job.plan)) return Status::tooSmall;
    long imageEnd = 0;
    if (!readPageColours(input.get(), page, job, imageEnd)) return Status::noPalette;
  }
  return Status::done;
}

bool takesPageTable(const std::string& name) {
  struct stat status {};
  return stat(name.c_str(), &status) != 0 || S_ISREG(status.st_mode);
}

Status convertPages(std::FILE* input, const pcx::DcxPages& pages, ConversionJob& job, pcx::InputStream& in,
                    pcx::OutputStream& out, const PageStart& pageStart, const RowProgress& progress) {
  std::array<std::uint32_t, pcx::kDcxMostPages> offsets{};
  // Room for the table, written over at the end.
  out.writeBytes(pcx::makePageTable({}));
  out.flush();
  for (std::size_t k = 0; k < pages.count; ++k) {
    const long at = std::ftell(out.file);
    if (at < 0 || at > static_cast<long>(std::numeric_limits<std::uint32_t>::max())) {
      if (out.error == 0) out.error = at < 0 ? errno : EFBIG;
      return Status::cantWriteNewFile;
    }
    offsets[k] = static_cast<std::uint32_t>(at);
    const pcx::PageRange page = pcx::pageRange(pages, k);
    if (k > 0) {
      if (const Status status = planImage(pcx::readPageHeader(input, page), job.plan); status != Status::done)
        return status;
      pageStart(job.plan);
    }
    long imageEnd = 0;
    if (job.pass == Pass::colour && !readPageColours(input, page, job, imageEnd)) return Status::noPalette;
    if (job.pass != Pass::colour) imageEnd = page.end;
    in.reset(input, imageEnd, page.start);
    if (const Status status = convertImage(job, in, out, progress); status != Status::done) return status;
  }
  if (!pcx::writePageTable(out.file, std::span(offsets.data(), pages.count))) {
    if (out.error == 0) out.error = errno != 0 ? errno : EIO;
    return Status::cantWriteNewFile;
  }
  return Status::done;
}

}  // namespace converter
