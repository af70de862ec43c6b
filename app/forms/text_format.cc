/*
 * Turns field texts into one output line, handling delimiters, qualifiers and fixed-width padding.
 * LineBuilder has three paths. When there is neither a qualifier nor a fixed width, each text goes
 * straight into line_. Otherwise a field is first built in scratch_, then padded and quoted into
 * line_ by FinishField. A streamed field is spilled into line_ as it grows, and FinishSpilledField
 * ends it. Begin, then StartField and FinishField for each field, is the order of calls, with
 * SpillField between the last two.
 */
#include "app/forms/text_format.h"

#include <algorithm>

#include "app/settings/run_settings.h"
#include "dbisam/table_reader.h"
#include "runtime/code_page.h"
#include "runtime/convert.h"

namespace tabdump {

int FieldWidth(const TDBISAMFieldInfo& field) {
  using enum dbisam_layout::FieldTypeCode;
  int width;
  switch (field.FieldType()) {
    case kShortInteger: case kUnsignedShortInteger: width = 8; break;
    case kInteger: case kUnsignedInteger: width = 16; break;
    case kFloat: case kBcd: case kDouble: width = 15; break;
    case kLargeInteger: case kUnsignedLargeInteger: width = 18; break;
    // Other types take their declared size; a String of 20 gets width 20.
    default: width = field.Size(); break;
  }
  // The column is never narrower than its name, so a header line fits it.
  return std::max(width, static_cast<int>(field.Name().size()));
}

bool IsRightAligned(std::uint8_t field_type) {
  using enum dbisam_layout::FieldTypeCode;
  switch (field_type) {
    case kShortInteger: case kInteger: case kFloat: case kBcd: case kUnsignedShortInteger:
    case kUnsignedInteger: case kDouble: case kLargeInteger: case kUnsignedLargeInteger: return true;
    default: return false;
  }
}

namespace {

void AppendAligned(std::string& out, std::string_view text, int width, bool right, bool utf8) {
  const std::size_t length = utf8 ? Utf8Length(text) : text.size();
  // A width of zero or less, or a text already as long as the width, adds no padding; a text is
  // never cut.
  const std::size_t pad = width > 0 && static_cast<std::size_t>(width) > length
                              ? static_cast<std::size_t>(width) - length
                              : 0;
  if (right) out.append(pad, ' ');
  out.append(text);
  if (!right) out.append(pad, ' ');
}

void AppendQuoted(std::string& out, std::string_view text, std::string_view q) {
  out.append(q);
  if (q.size() == 1) {
    AppendDoubling(out, text, q[0]);  // the usual case
  } else if (q.empty()) {
    out.append(text);
  } else {
    AppendDoubledQualifier(out, std::string(text), std::string(q));
  }
  out.append(q);
}

}  // namespace


LineBuilder::LineBuilder(std::string delimiter, std::string qualifier, bool fixed_width, bool utf8)
    : delimiter_(std::move(delimiter)),
      qualifier_(std::move(qualifier)),
      use_delimiter_(delimiter_ != NoneMark),
      use_qualifier_(qualifier_ != NoneMark),
      fixed_width_(fixed_width),
      utf8_(utf8),
      direct_(!fixed_width && !use_qualifier_) {}

void LineBuilder::Begin() {
  line_.clear();
  first_ = true;
}

void LineBuilder::SpillField() {
  // In direct mode the text is already in line_. A qualifier of several characters needs what
  // follows each place, so such a field stays whole in scratch_.
  if (direct_ || (use_qualifier_ && qualifier_.size() > 1)) return;
  // The first spill of a field opens its qualifier and restarts the length count.
  if (!spilled_) {
    if (use_qualifier_) line_ += qualifier_[0];
    spilled_ = true;
    spilled_length_ = 0;
  }
  // The spilled length is kept so that the final padding counts the whole field, not only its last
  // piece.
  spilled_length_ += utf8_ ? Utf8Length(scratch_) : scratch_.size();
  if (use_qualifier_) {
    AppendDoubling(line_, scratch_, qualifier_[0]);
  } else {
    line_.append(scratch_);
  }
  scratch_.clear();
}

void LineBuilder::FinishQualifiedOrFixed(int width, bool right) {
  if (spilled_) {
    FinishSpilledField(width);
    return;
  }
  std::string_view text = scratch_;
  if (fixed_width_) {
    aligned_.clear();
    AppendAligned(aligned_, text, width, right, utf8_);
    text = aligned_;
  }
  // An empty text adds nothing, not even a pair of qualifiers, unless padding has given it a
  // width.
  if (text.empty()) return;
  if (use_qualifier_) {
    AppendQuoted(line_, text, qualifier_);
  } else {
    line_.append(text);
  }
}

void LineBuilder::FinishSpilledField(int width) {
  spilled_ = false;
  const std::size_t length = spilled_length_ + (utf8_ ? Utf8Length(scratch_) : scratch_.size());
  // Padding goes after the text, since spilled fields are left-justified only.
  if (fixed_width_ && width > 0 && static_cast<std::size_t>(width) > length) {
    scratch_.append(static_cast<std::size_t>(width) - length, ' ');
  }
  if (use_qualifier_) {
    AppendDoubling(line_, scratch_, qualifier_[0]);
    // The closing qualifier is its first character, as spilling happens only with a one-character
    // qualifier.
    line_ += qualifier_[0];
  } else {
    line_.append(scratch_);
  }
}

void LineBuilder::Add(std::string_view text, int width, bool right) {
  StartField().append(text);
  FinishField(width, right);
}

}  // namespace tabdump
