#include "converter/page_conversion.h"

#include <cerrno>
#include <cstdint>
#include <limits>

#include "converter/image_colours.h"
#include "platform/image_files.h"
#include "platform/page_plans.h"

namespace converter {

namespace {

bool isMonochrome(const ImagePlan& plan) { return plan.kind == pcx::PcxKind::monochrome; }

// Where a page's rows end: before a 256-colour page's palette block, whose
// marker is checked, or at the page's end.
bool findImageEnd(std::FILE* input, const pcx::PageRange page, const ImagePlan& plan,
                  std::int64_t& imageEnd) {
  imageEnd = page.end;
  if (pcx::kindTraits(plan.kind).colours != pcx::ColourSource::paletteBlock) return true;
  pcx::PaletteBlock block;
  return platform::readPagePalette(input, page, block, imageEnd);
}

// The colours of a colour page by its plan (job.plan): its header's map, or
// the palette block where its check found it (truncated when the file no
// longer holds it whole, noPalette when its marker is gone).
Status takePageColours(std::FILE* input, const PagePlan& page, ConversionJob& job) {
  return takeColours(job, [input, &page](ConversionJob& pageJob) {
    pcx::PaletteBlock& block = pageJob.inputPalette;
    if (platform::readAt(input, block.bytes, page.imageEnd) != static_cast<std::int64_t>(block.bytes.size()))
      return Status::truncated;
    return block.bytes[0] == pcx::kPaletteMarker ? Status::done : Status::noPalette;
  });
}

}  // namespace

Status openPages(platform::File& input, const pcx::FirstBytes& first, std::vector<PagePlan>& pages,
                 int& copyError) {
  pages.clear();
  const auto planPage = [&input, &pages](std::size_t, pcx::PageRange range, const pcx::PcxHeader& header) {
    PagePlan& page = pages.emplace_back();
    page.range = range;
    if (const Status status = planImage(header, page.plan); status != Status::done) return status;
    if (isMonochrome(page.plan) != isMonochrome(pages.front().plan)) return Status::mixedPages;
    if (isEmpty(page.plan)) return Status::tooSmall;
    if (!findImageEnd(input.get(), range, page.plan, page.imageEnd)) return Status::noPalette;
    return Status::done;
  };
  return platform::planPages(input, first, copyError, planPage);
}

bool takesPageTable(const std::string& name) {
  return !platform::nameExists(name) || platform::namesRegularFile(name);
}

Status convertPages(std::FILE* input, std::span<const PagePlan> pages, ConversionJob& job,
                    platform::InputStream& in, platform::OutputStream& out, const PageStart& pageStart,
                    const RowProgress& progress) {
  std::array<std::uint32_t, pcx::kDcxMostPages> offsets{};
  // Room for the table, written over at the end.
  out.writeBytes(pcx::makePageTable({}));
  out.flush();
  // What every page would build alike is built for the first and kept.
  DitherReuse reuse;
  for (std::size_t k = 0; k < pages.size(); ++k) {
    const std::int64_t at = platform::writePosition(out.file);
    if (at < 0 || at > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) {
      if (out.error == 0) out.error = at < 0 ? errno : EFBIG;
      return Status::cantWriteNewFile;
    }
    offsets[k] = static_cast<std::uint32_t>(at);
    const PagePlan& page = pages[k];
    job.plan = page.plan;
    if (k > 0) pageStart(job.plan);
    if (const Status status = takePageColours(input, page, job); status != Status::done) return status;
    in.reset(input, page.imageEnd, page.range.start);
    if (const Status status = convertImage(job, in, out, progress, reuse); status != Status::done)
      return status;
  }
  if (!platform::writePageTable(out.file, std::span(offsets.data(), pages.size()))) {
    if (out.error == 0) out.error = errno != 0 ? errno : EIO;
    return Status::cantWriteNewFile;
  }
  return Status::done;
}

}  // namespace converter
