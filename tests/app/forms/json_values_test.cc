#include "app/forms/json_values.h"

#include <gtest/gtest.h>

#include <string>

namespace tabdump {
namespace {

// RFC 4648's own examples (section 10), between quotes.
TEST(Base64, WritesTheRfcExamples) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "\"\""},           {"f", "\"Zg==\""},          {"fo", "\"Zm8=\""},         {"foo", "\"Zm9v\""},
      {"foob", "\"Zm9vYg==\""}, {"fooba", "\"Zm9vYmE=\""}, {"foobar", "\"Zm9vYmFy\""},
  };
  for (const auto& [bytes, expected] : cases) {
    std::string out;
    AppendBase64String(out, bytes);
    EXPECT_EQ(out, expected) << bytes;
  }
}

// Bytes written a piece at a time give the text of the whole, wherever the
// pieces are cut (inside a group of three or between groups).
TEST(Base64, PiecesGiveTheWholesText) {
  std::string bytes;
  for (int i = 0; i < 40; ++i) bytes += static_cast<char>(i * 37 + 11);
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    const std::string_view value = std::string_view(bytes).substr(0, length);
    std::string whole;
    AppendBase64String(whole, value);
    for (std::size_t first = 0; first <= length; ++first) {
      for (std::size_t second = first; second <= length; second += 1 + second % 5) {
        Base64Writer writer;
        std::string out = "\"";
        writer.Append(out, value.substr(0, first));
        writer.Append(out, value.substr(first, second - first));
        writer.Append(out, value.substr(second));
        writer.Finish(out);
        out += '"';
        ASSERT_EQ(out, whole) << length << " cut at " << first << " and " << second;
      }
    }
  }
}

}  // namespace
}  // namespace tabdump
