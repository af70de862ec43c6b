/*
 * Gathers facts about a text that arrives in pieces, each call to Look adding one piece: which
 * byte values occur, the first kStartBytes bytes, the total length, and whether a watched sequence
 * of two or more bytes occurs, even across two pieces. The last watched-size-minus-one bytes of
 * the text so far are kept in tail_ for that, and HoldsWatched answers a one-byte sequence from
 * the byte table instead.
 */
#include "app/forms/streamed_values.h"

#include <algorithm>

namespace tabdump {

void TextScan::Look(std::string_view text) {
  for (const char c : text) bytes_[static_cast<unsigned char>(c)] = true;
  if (start_.size() < kStartBytes) start_.append(text.substr(0, kStartBytes - start_.size()));
  size_ += text.size();
  if (watched_.size() < 2 || watched_found_) return;
  // A sequence may start in the bytes kept from before and end in this text.
  const std::size_t keep = watched_.size() - 1;
  tail_.append(text.substr(0, keep));
  if (tail_.find(watched_) != std::string::npos || text.find(watched_) != std::string_view::npos) {
    watched_found_ = true;
    return;
  }
  // A piece shorter than the kept length leaves tail_ as the old tail plus the whole piece,
  // trimmed to its last `keep` bytes.
  const std::string_view last = text.size() >= keep ? text.substr(text.size() - keep) : std::string_view();
  if (!last.empty()) {
    tail_.assign(last);
  } else if (tail_.size() > keep) {
    tail_.erase(0, tail_.size() - keep);
  }
}

bool TextScan::HoldsWatched() const {
  if (watched_.empty()) return false;
  if (watched_.size() == 1) return Holds(watched_[0]);
  return watched_found_;
}

}  // namespace tabdump
