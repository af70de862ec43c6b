/*
 * Answers the expression parser's questions about names for the current record. At compile,
 * BindName gives each field name and quoted text a slot holding a pointer to its cached Meaning,
 * and each evaluation answers those slots through AnswerFixed. Other names reach ResolveName at
 * evaluation, which computes SUBSTITUTE and notes the first name standing for its own text.
 * MeaningOf classifies each name once, and the stored pointers stay valid because map nodes never
 * move.
 */
#include "app/filter/row_filter.h"

#include <algorithm>
#include <optional>

#include "runtime/ascii_case.h"
#include "runtime/convert.h"

namespace tabdump {
bool StripQuotes(char open, char close, std::string& text) {
  if (text.empty() || text.front() != open || text.back() != close) return false;
  // A single character that is both `open` and `close`, such as a lone '"', becomes empty;
  // "\"ab\"" becomes "ab".
  if (text.size() == 1) {
    text.clear();
  } else {
    text = text.substr(1, text.size() - 2);
  }
  return true;
}

Variant Substitute(const Variant& x, const Variant& from_list, const Variant& to_list) {
  const std::string from = VarToText(from_list);
  const std::string to = VarToText(to_list);
  // For x "B" with lists "A;B;C" and "1;2;3" this gives "2"; for x "D" nothing matches and the
  // result is Null.
  std::optional<std::string> replacement = SubstituteItem(VarToText(x), from, to);
  return replacement ? Variant(std::move(*replacement)) : Variant::Null();
}

RowFilter::RowFilter(std::string text, RecordView record) : record_(record) {
  parser_.OnEvaluate = [this](TZelParser&, const std::string&, const TExpArgs& args, int, bool, Variant& value,
                              bool& done) { ResolveName(args, value, done); };
  parser_.OnBindName = [this](const std::string&, std::string_view name) { return BindName(name); };
  parser_.OnBoundValue = [this](int slot, Variant& value) {
    AnswerFixed(*bound_[static_cast<std::size_t>(slot)], value);
  };
  parser_.SetText(std::move(text));
}

RowFilter::~RowFilter() = default;

void RowFilter::Compile() { parser_.Check(false); }

bool RowFilter::Accepts() {
  // Cleared for each record, so TextName tells only this evaluation's name.
  text_name_.clear();
  parser_.Check(true);
  return VarToBool(parser_.LastValue());
}

const RowFilter::Meaning& RowFilter::MeaningOf(const std::string& name) {
  auto found = meanings_.find(name);
  if (found != meanings_.end()) return found->second;
  Meaning meaning{Meaning::kOther, name, -1};
  if (!meaning.text.empty()) {
    // Brackets come off first, so [Name] is looked up as field Name and ["x"] is the text x.
    StripQuotes('[', ']', meaning.text);
    if (!meaning.text.empty() && StripQuotes('"', '"', meaning.text)) meaning.kind = Meaning::kText;
  }
  if (meaning.kind != Meaning::kText) {
    // FieldNamed gives a negative index when the record has no such field, leaving the kind
    // kOther.
    meaning.field = record_.FieldNamed(meaning.text);
    if (meaning.field >= 0) meaning.kind = Meaning::kField;
  }
  meaning.substitute = meaning.kind == Meaning::kOther && UpperAscii(meaning.text) == "SUBSTITUTE";
  meaning.own_text = meaning.kind == Meaning::kOther && !meaning.substitute && !meaning.text.empty() &&
                     FunctionRegistry().Find(meaning.text) == nullptr;
  return meanings_.emplace(name, std::move(meaning)).first->second;
}

namespace {

void NullWhenEmpty(Variant& value) {
  // An empty text, or an empty or Null value of another type, becomes Null.
  if (value.IsString() ? value.AsString().empty() : value.IsEmptyOrNull()) value = Variant::Null();
}

}  // namespace

int RowFilter::BindName(std::string_view name) {
  // A name that is no field, or SUBSTITUTE, is answered with the evaluation's
  // arguments and noted for TextName: those stay with ResolveName.
  const Meaning& meaning = MeaningOf(std::string(name));
  // Returning -1 leaves the name unbound, so each evaluation sends it to ResolveName.
  if (meaning.kind == Meaning::kOther) return -1;
  bound_.push_back(&meaning);
  // The slot is this Meaning's index in bound_, which OnBoundValue uses to find it.
  return static_cast<int>(bound_.size() - 1);
}

void RowFilter::AnswerFixed(const Meaning& meaning, Variant& value) const {
  if (meaning.kind == Meaning::kText) {
    value.AssignString(meaning.text.data(), meaning.text.size());  // never null, even when empty
    return;
  }
  const Variant& field_value = record_.Value(meaning.field);
  if (field_value.type() == VarType::kBoolean) {
    // A Boolean field is answered as the one-character text "1" or "0".
    value.AssignString(field_value.AsBoolean() ? "1" : "0", 1);
    return;
  }
  value = field_value;
  NullWhenEmpty(value);
}

void RowFilter::ResolveName(const TExpArgs& args, Variant& value, bool& done) {
  // The answer is never final: the function registry is asked after the host,
  // so that its entries (PI) win over fields of the same name.
  done = false;
  // The parser hands the name over in `value`, which is then overwritten with the answer.
  const Meaning& meaning = MeaningOf(value.IsString() ? value.AsString() : VarToText(value));
  if (meaning.kind != Meaning::kOther) {
    AnswerFixed(meaning, value);
    return;
  }
  if (meaning.own_text && text_name_.empty()) text_name_ = meaning.text;
  value = Variant(meaning.text);
  // The language hands over every argument slot, written or not; the
  // unwritten ones are empty.
  if (meaning.substitute) value = Substitute(args[0], args[1], args[2]);
  NullWhenEmpty(value);
}

}  // namespace tabdump
