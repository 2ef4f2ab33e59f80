#pragma once
// The walk over a fax's pages that both programs plan them by: the page
// table read once, then every page's header once, in order, each program
// checking each page its own way.

#include <cstddef>
#include <type_traits>

#include "pcx/dcx.h"
#include "pcx/pcx_header.h"
#include "platform/image_files.h"

namespace platform {

// Reads the page table of the DCX that input starts with (first, read
// already), then hands each page in turn to planPage(k, range, header): its
// number from 0, where its bytes lie and its header. The walk ends at the
// first page whose check gives anything but done, with that status. A
// stream is first copied to a file that can be read by offset:
// cantCopyPipedImage when that fails, with the system's error number in
// copyError. damagedPageTable for a damaged table, tooManyPages for one that
// goes on past 1024 entries. The status is the program's own (whatever
// planPage returns), which names these endings alike.
template <typename PlanPage>
auto planPages(File& input, const pcx::FirstBytes& first, int& copyError, PlanPage planPage)
    -> std::invoke_result_t<PlanPage&, std::size_t, pcx::PageRange, const pcx::PcxHeader&> {
  using Status = std::invoke_result_t<PlanPage&, std::size_t, pcx::PageRange, const pcx::PcxHeader&>;
  copyError = makeReadableByOffset(input, first.bytes());
  if (copyError != 0) return Status::cantCopyPipedImage;
  pcx::DcxPages table;
  switch (readPageTable(input.get(), table)) {
    case pcx::PageTableRead::whole: break;
    case pcx::PageTableRead::damaged: return Status::damagedPageTable;
    case pcx::PageTableRead::tooManyPages: return Status::tooManyPages;
  }
  for (std::size_t k = 0; k < table.count; ++k) {
    const pcx::PageRange range = pcx::pageRange(table, k);
    if (const Status status = planPage(k, range, readPageHeader(input.get(), range)); status != Status::done)
      return status;
  }
  return Status::done;
}

}  // namespace platform
