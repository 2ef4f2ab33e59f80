#pragma once
// The converter's side of a multi-page fax (pcx/dcx.h): every page checked
// before anything is written, then converted in order, one at a time, into
// a DCX of the converted pages. The questions are asked once, for the
// first page, and its answers hold for every page.

#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "converter/conversion.h"
#include "pcx/dcx.h"
#include "platform/file_streams.h"
#include "platform/image_files.h"

namespace converter {

// One page of a fax as its check found it: where its bytes lie, the plan
// of its header, read once, and where its rows end (where a 256-colour
// page's palette block starts). A few hundred bytes, whatever the page.
struct PagePlan {
  pcx::PageRange range;
  ImagePlan plan;
  std::int64_t imageEnd = 0;
};

// Reads the page table of the DCX that input starts with (first, read
// already) and checks every page (platform::planPages), leaving in pages the plan
// of each. A stream is first copied to a file that can be read by offset
// (cantCopyPipedImage when that fails, with the system's error number in
// copyError, as for a piped 256-colour image). damagedPageTable for a
// damaged table, tooManyPages for one that goes on past 1024 entries;
// unknownKind for a page of a kind the converter does not take, tooSmall
// for one that would give no pixel, mixedPages when the pages are not all
// monochrome or all colour, noPalette for a 256-colour page without its
// palette marker.
Status openPages(platform::File& input, const pcx::FirstBytes& first, std::vector<PagePlan>& pages,
                 int& copyError);

// Whether a DCX may be written under this name: a regular file, or nothing
// yet. The page table is written last, at the file's start, which a device
// or a FIFO cannot take.
bool takesPageTable(const std::string& name);

// Called before each page after the first with the page's plan.
using PageStart = std::function<void(const ImagePlan& plan)>;

// Writes the DCX of all pages to out, which stands at the start of an empty
// regular file: the table's room, each page converted by its plan with
// job's pass and settings (job.plan is left as the last page's), then the
// table itself. No header is read again: a page whose bytes changed since
// its check is converted by the plan all the same, and one cut short since
// ends the run as truncated. As convertImage, but cantWriteNewFile also when
// the file would grow past the 4 GiB that page offsets reach; out.error then
// says why.
Status convertPages(std::FILE* input, std::span<const PagePlan> pages, ConversionJob& job,
                    platform::InputStream& in, platform::OutputStream& out, const PageStart& pageStart,
                    const RowProgress& progress);

}  // namespace converter
