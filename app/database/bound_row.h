// A row of values for a database, each with its own storage class, kept as
// bytes so that a worker thread can make rows into a chunk's buffer and the
// thread that owns the database bind them later, like lines of text.
//
// Each value is a tag byte, then for an integer or a double its 8 bytes as
// they lie in memory, for a text or BLOB an 8-byte length and the bytes.
// The rows never leave the process, so the host's byte order serves.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tabdump {

enum class BoundType : char { kNull = 'N', kInteger = 'I', kReal = 'R', kText = 'T', kBlob = 'B' };

struct BoundValue {
  BoundType type = BoundType::kNull;
  std::int64_t integer = 0;
  double real = 0;
  std::string_view bytes;  // a text (UTF-8) or a BLOB, inside the row
};

namespace bound_row_detail {
template <class T>
void AppendRaw(std::string& row, T value) {
  char raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  row.append(raw, sizeof value);
}
}  // namespace bound_row_detail

inline void AppendBoundNull(std::string& row) { row += static_cast<char>(BoundType::kNull); }
inline void AppendBoundInteger(std::string& row, std::int64_t value) {
  row += static_cast<char>(BoundType::kInteger);
  bound_row_detail::AppendRaw(row, value);
}
inline void AppendBoundReal(std::string& row, double value) {
  row += static_cast<char>(BoundType::kReal);
  bound_row_detail::AppendRaw(row, value);
}
// A text (kText) or a BLOB (kBlob).
inline void AppendBoundBytes(std::string& row, BoundType type, std::string_view bytes) {
  row += static_cast<char>(type);
  bound_row_detail::AppendRaw(row, static_cast<std::uint64_t>(bytes.size()));
  row.append(bytes);
}

// Walks the values of a row in order.
class BoundRowReader {
 public:
  explicit BoundRowReader(std::string_view row) : rest_(row) {}

  // The next value; false at the end of the row, or where the row is cut
  // short (which a row made by the functions above never is).
  bool Next(BoundValue& value) {
    if (rest_.empty()) return false;
    value.type = static_cast<BoundType>(rest_.front());
    rest_.remove_prefix(1);
    switch (value.type) {
      case BoundType::kNull: return true;
      case BoundType::kInteger: return Take(value.integer);
      case BoundType::kReal: return Take(value.real);
      case BoundType::kText: case BoundType::kBlob: {
        std::uint64_t size = 0;
        if (!Take(size) || size > rest_.size()) return false;
        value.bytes = rest_.substr(0, static_cast<std::size_t>(size));
        rest_.remove_prefix(static_cast<std::size_t>(size));
        return true;
      }
    }
    return false;
  }

 private:
  template <class T>
  bool Take(T& out) {
    if (rest_.size() < sizeof out) return false;
    std::memcpy(&out, rest_.data(), sizeof out);
    rest_.remove_prefix(sizeof out);
    return true;
  }

  std::string_view rest_;
};

}  // namespace tabdump
