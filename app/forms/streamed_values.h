// Values too large to hold.  A BLOB value longer than kHeldValueLimit is
// never held whole on its way to the target: it is walked twice, a block at a
// time.  The first walk counts what the value loses (a damaged chain, bytes
// its code page cannot read) and learns what decides its form (whether a CSV
// text needs quotes, whether a SQL text holds a zero byte); the second
// writes it, handing the line on to its target whenever the line holds
// kSpillBytes.  So a run's memory does not grow with its largest value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tabdump {

// A BLOB value longer than this is streamed.
inline constexpr std::int64_t kHeldValueLimit = 256 << 10;
// A streamed value's line is handed on each time it holds this much.
inline constexpr std::size_t kSpillBytes = 256 << 10;
// A streamed value that is held already (the filter read it) is walked in
// pieces of this size.
inline constexpr std::size_t kPieceBytes = 64 << 10;

// What a writer does with a value too large to hold.
enum class LargeValues : std::uint8_t {
  kHold,      // holds it like any other: a database's row is bound whole
  kStream,    // streams it, the line going to its target in parts
  kHandOver,  // raises LargeValueHandOver: a worker thread's chunk cannot hold it
};

// Raised by a worker thread's writer at a value too large for a chunk: the
// thread that writes the target converts that chunk itself, streaming.
struct LargeValueHandOver {};

// Where a line whose value is streamed goes before it is whole.
class LineSpill {
 public:
  // Hands what the line holds so far on to its target.  Called at the start
  // of each streamed value (once its first walk is done: under /strict its
  // losses end the run there, where the line stops between two values) and
  // whenever the line holds kSpillBytes.
  virtual void Spill() = 0;

 protected:
  ~LineSpill() = default;
};

// What the first walk over a streamed text learns: which byte values it
// holds, whether it holds a watched sequence of several bytes (a CSV
// delimiter), its length and its first bytes.
class TextScan {
 public:
  explicit TextScan(std::string_view watched = {}) : watched_(watched) {}

  void Look(std::string_view text);

  bool Holds(char c) const { return bytes_[static_cast<unsigned char>(c)]; }
  // Whether the text holds the watched sequence (false when there is none).
  bool HoldsWatched() const;
  // Whether the whole text is `text`, of at most kStartBytes bytes.
  bool Is(std::string_view text) const { return size_ == text.size() && start_ == text; }
  bool Empty() const { return size_ == 0; }

  static constexpr std::size_t kStartBytes = 8;

 private:
  std::array<bool, 256> bytes_{};
  std::string watched_;
  bool watched_found_ = false;
  std::string tail_;  // the last bytes, in which the watched sequence may begin
  std::uint64_t size_ = 0;
  std::string start_;
};

}  // namespace tabdump
