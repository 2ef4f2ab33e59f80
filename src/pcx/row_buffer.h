#pragma once
// Storage for one row that a pass fills and reads, sized once per image. A
// row that the 8-bit row decoder writes into carries the decoder's slack
// after it (kByteRowSlack bytes, which the fast decoder may overwrite);
// every other row carries none, so that a stray write past it is caught by
// the address sanitizer where it happens.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pcx/row_codec.h"

namespace pcx {

template <typename Value, std::size_t kSlack>
struct RowBuffer {
  using ValueType = Value;

  // A row of `length` values, all zero, and kSlack more after it.
  explicit RowBuffer(std::size_t rowLength) : storage(rowLength + kSlack), length(rowLength) {}

  // The row itself, without the slack.
  std::span<Value> row() { return std::span(storage).first(length); }

  std::vector<Value> storage;
  std::size_t length;
};

// A row for decodeByteRow.
using DecodedByteRow = RowBuffer<std::uint8_t, kByteRowSlack>;
// A row no decoder writes past: cell levels, colour indices, tones.
template <typename Value>
using FilledRow = RowBuffer<Value, 0>;

}  // namespace pcx
