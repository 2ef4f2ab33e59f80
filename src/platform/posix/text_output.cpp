/*
 * Passes text to stdio unconverted; counted bytes may still be buffered.
 */
#include "platform/text_output.h"

namespace platform {

std::size_t writeText(std::FILE* stream, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace platform
