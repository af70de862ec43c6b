/*
 * Writes the JSON pieces the header declares: escaped UTF-8 strings, base64 strings, and a check
 * of a number's text. AppendJsonString wraps AppendJsonEscaped, which copies each run of plain
 * bytes in one append and handles only the bytes kEscaped marks. Base64Writer holds up to three
 * bytes between Append calls, so a value given in pieces encodes as if it came whole. After the
 * last piece, Finish writes the padded tail; without it the one or two trailing bytes would be
 * lost. AppendBase64String runs both calls for a single buffer.
 */
#include "app/forms/json_values.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace tabdump {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  AppendJsonEscaped(out, utf8);
  out += '"';
}

namespace {

// The characters a JSON string escapes: the controls, the quote and the
// backslash; one look-up a byte.
constexpr auto kEscaped = [] {
  // Bytes from 0x80 up stay false, so multi-byte UTF-8 sequences pass through unchanged.
  std::array<bool, 256> escaped{};
  for (std::size_t c = 0; c < 0x20; ++c) escaped[c] = true;
  escaped['"'] = true;
  escaped['\\'] = true;
  return escaped;
}();

// Where the first character from `from` on that JSON escapes stands, or the
// text's size: a loop of its own, short enough to keep all in registers.
std::size_t NextEscaped(std::string_view utf8, std::size_t from) {
  while (from < utf8.size() && !kEscaped[static_cast<unsigned char>(utf8[from])]) ++from;
  return from;
}

}  // namespace

void AppendJsonEscaped(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t start = 0;
  for (;;) {
    const std::size_t i = NextEscaped(utf8, start);
    // The plain run before i goes in with one append; when i equals start it appends nothing.
    out.append(utf8.data() + start, i - start);
    // i reaches the size only when no escaped byte is left, so an empty text appends nothing and
    // returns at once.
    if (i == utf8.size()) return;
    const auto c = static_cast<unsigned char>(utf8[i]);
    start = i + 1;
    out += '\\';
    switch (c) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '\n': out += 'n'; break;
      case '\r': out += 'r'; break;
      case '\t': out += 't'; break;
      case '\b': out += 'b'; break;
      case '\f': out += 'f'; break;
      default:
        out += "u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
}

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::uint32_t Byte(unsigned char c) { return c; }

void AppendGroup(std::string& out, unsigned char a, unsigned char b, unsigned char c) {
  // Three bytes form 24 bits, cut into four 6-bit indexes: bytes 0x00, 0x00, 0x01 give group 1,
  // indexes 0, 0, 0, 1, and so "AAAB".
  const std::uint32_t group = Byte(a) << 16 | Byte(b) << 8 | Byte(c);
  const char chars[4] = {kBase64Alphabet[group >> 18], kBase64Alphabet[(group >> 12) & 0x3F],
                         kBase64Alphabet[(group >> 6) & 0x3F], kBase64Alphabet[group & 0x3F]};
  out.append(chars, 4);
}

}  // namespace

void AppendBase64String(std::string& out, std::string_view bytes) {
  out += '"';
  Base64Writer writer;
  writer.Append(out, bytes);
  writer.Finish(out);
  out += '"';
}

void Base64Writer::Append(std::string& out, std::string_view bytes) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  // With 2 bytes held and a piece of 5, taken is 1: the held group is written and 4 bytes go on to
  // the loop.
  if (held_count_ != 0) {  // first the group begun in the piece before
    const std::size_t taken = std::min(sizeof held_ - held_count_, n);
    std::memcpy(held_ + held_count_, in, taken);
    held_count_ += taken;
    in += taken;
    n -= taken;
    // The piece was too short to complete the group, so its bytes wait in held_ for the next call.
    if (held_count_ < sizeof held_) return;
    AppendGroup(out, held_[0], held_[1], held_[2]);
    held_count_ = 0;
  }
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) AppendGroup(out, in[i], in[i + 1], in[i + 2]);
  // 0, 1 or 2 bytes are left over; they are kept for the next piece or for Finish.
  held_count_ = n - i;
  if (held_count_ != 0) std::memcpy(held_, in + i, held_count_);
}

void Base64Writer::Finish(std::string& out) {
  // One or two bytes left: two or three characters, padded to four with '='.
  if (held_count_ == 0) return;
  // Zeros stand for the missing bytes, so the real bits encode correctly; the characters made only
  // of those zero bits are then overwritten with '='. One held byte thus gives two characters and
  // "==".
  const unsigned char second = held_count_ == 2 ? held_[1] : 0;
  const std::size_t start = out.size();
  AppendGroup(out, held_[0], second, 0);
  out[start + 3] = '=';
  if (held_count_ == 1) out[start + 2] = '=';
  held_count_ = 0;
}

bool IsJsonNumber(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  const std::size_t whole = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  // No digits at all, or a zero followed by more digits as in "01", fails; "0" and "-0" pass.
  // text[whole] is read only when a digit was found.
  if (i == whole || (text[whole] == '0' && i - whole > 1)) return false;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fraction = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i == fraction) return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exponent = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i == exponent) return false;
  }
  // Trailing text, such as the x of "1x", makes the whole text no number.
  return i == text.size();
}

}  // namespace tabdump
