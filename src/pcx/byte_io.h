#pragma once
// Where the row decoders read coded bytes and where the row encoder writes
// them: bytes in memory, with a way to fetch more or to make room that the
// file streams (byte_streams.h) supply. Over memory alone, a source ends
// with its bytes and a sink is full when its storage is.

#include <cstddef>
#include <cstdint>
#include <span>

namespace pcx {

// Coded bytes to read: those at hand, and how to fetch the next ones.
struct ByteSource {
  std::span<const std::uint8_t> bytes;  // the bytes at hand
  std::size_t index = 0;                // how many of them are consumed
  bool overrun = false;                 // a byte past the end was asked for
  // Replaces bytes with the next ones (index 0); false at the end. None:
  // nothing follows the bytes at hand.
  bool (*fetch)(ByteSource&) = nullptr;

  std::size_t available() const { return bytes.size() - index; }
  const std::uint8_t* next() const { return bytes.data() + index; }
  void consume(std::size_t count) { index += count; }

  // Fetches the next bytes once these are consumed; false, with nothing at
  // hand and overrun set, when there are none.
  bool refill() {
    index = 0;
    if (fetch != nullptr && fetch(*this)) return true;
    bytes = {};
    overrun = true;
    return false;
  }

  // Whether every byte is consumed and none follows. Fetches the next bytes
  // if need be (the bytes at hand are then those), never marks an overrun.
  bool atEnd() {
    if (index < bytes.size()) return false;
    const bool overran = overrun;
    const bool more = refill();
    overrun = overran;
    return !more;
  }

  // The next byte, or 0 (and overrun) past the end.
  std::uint8_t readByte() {
    if (index == bytes.size() && !refill()) return 0;
    return bytes[index++];
  }
};

// A source that holds all its bytes: reading past them is an overrun.
inline ByteSource memorySource(std::span<const std::uint8_t> bytes) {
  ByteSource source;
  source.bytes = bytes;
  return source;
}

// Storage for coded bytes to write, and how to make room when it is full.
struct ByteSink {
  std::span<std::uint8_t> block;  // the storage
  std::size_t used = 0;           // bytes of it written
  bool failed = false;            // bytes were lost: a write failed, or memory was full
  // Sends block[0 .. used - 1] on and sets used to 0; false when those
  // bytes were lost. None: the storage is all there is.
  bool (*drain)(ByteSink&) = nullptr;

  std::size_t room() const { return block.size() - used; }
  std::uint8_t* next() const { return block.data() + used; }
  void commit(std::size_t count) { used += count; }

  // Empties the storage for further bytes, marking the sink failed if what
  // it held was lost; false when there is nowhere to send it (memory full).
  bool makeRoom() {
    if (drain == nullptr) {
      failed = true;
      return false;
    }
    if (!drain(*this)) failed = true;
    return true;
  }

  // A full block is sent on only when a further byte arrives, never early.
  void writeByte(std::uint8_t byte) {
    if (used == block.size() && !makeRoom()) return;
    block[used++] = byte;
  }

  // Appends bytes exactly as that many writeByte calls would: the blocks
  // sent on are the same.
  void writeBytes(std::span<const std::uint8_t> bytes);

  // Sends on what the storage holds; over memory alone the bytes stay where
  // they are.
  void flush() {
    if (used > 0 && drain != nullptr) makeRoom();
  }
};

// A sink that writes into storage alone; bytes past its end are lost and
// the sink marked failed. used tells how many were written.
inline ByteSink memorySink(std::span<std::uint8_t> storage) {
  ByteSink sink;
  sink.block = storage;
  return sink;
}

}  // namespace pcx
