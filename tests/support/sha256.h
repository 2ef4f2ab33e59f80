#pragma once
// SHA-256 of a byte string, as lowercase hex, for the tests' stored digests
// of whole outputs (the same text sha256sum prints).

#include <cstdint>
#include <span>
#include <string>

namespace fixture {

std::string sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace fixture
