#include "app/forms/value_forms.h"

#include <array>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "app/database/bound_row.h"
#include "app/forms/exact_values.h"
#include "app/forms/field_writer.h"
#include "app/forms/json_values.h"
#include "app/forms/text_format.h"
#include "app/forms/value_writers.h"
#include "runtime/convert.h"

namespace tabdump {

using namespace std::string_view_literals;

void TextConverter::Append(std::string& out, std::string_view stored, std::int64_t record) {
  if (!code_page_) {
    out.append(stored);
    return;
  }
  const auto replaced = static_cast<std::int64_t>(code_page_->AppendUtf8(stored, out));
  if (replaced_ != nullptr) replaced_->Add(record, replaced);
}

std::optional<std::string_view> TextConverter::Utf8(std::string_view stored, std::int64_t record) {
  scratch_.clear();
  if (code_page_) {
    Append(scratch_, stored, record);
    return scratch_;
  }
  // Any byte from 0x80 sets the top bit of the union of all: one pass the
  // compiler can do many bytes at a time.
  unsigned char all_bits = 0;
  for (const unsigned char c : stored) all_bits |= c;
  if (all_bits < 0x80) return stored;
  static const CodePage utf8 = *CodePage::Find(65001);
  if (utf8.AppendUtf8(stored, scratch_) != 0) return std::nullopt;
  return stored;
}

void TextConverter::BeginPieces() {
  if (code_page_) pieces_.emplace(*code_page_);
}

void TextConverter::AppendPiece(std::string& out, std::string_view stored, std::int64_t record, bool count) {
  if (!pieces_) {
    out.append(stored);
    return;
  }
  Count(record, pieces_->Append(stored, out), count);
}

void TextConverter::EndPieces(std::string& out, std::int64_t record, bool count) {
  if (pieces_) Count(record, pieces_->Finish(out), count);
  pieces_.reset();
}

bool ValueForm::Streams(const RecordView& record, const Column& column) const {
  if (large_values_ == LargeValues::kHold || record.BlobLength(column.index) <= kHeldValueLimit) return false;
  if (large_values_ == LargeValues::kHandOver) throw LargeValueHandOver{};
  return true;
}

void ValueForm::StreamedText(std::string&, const Column&) {
  throw std::logic_error("This form holds every value.");
}

void ValueForm::StreamedBinary(std::string&, const Column&) {
  throw std::logic_error("This form holds every value.");
}

namespace {

// The walks over a streamed value.  The first (`count`) counts its losses,
// the second writes it.
using PieceTaker = std::function<void(std::string_view)>;

// The bytes of the BLOB of `column`, in pieces of at most kPieceBytes.
void WalkBytes(const RecordView& record, const Column& column, bool count, const PieceTaker& take) {
  record.StreamBlob(
      column.index,
      [&take](std::string_view piece) {
        for (; piece.size() > kPieceBytes; piece.remove_prefix(kPieceBytes)) take(piece.substr(0, kPieceBytes));
        if (!piece.empty()) take(piece);
      },
      count);
}

// The text of the BLOB of `column`, converted by `texts`.
void WalkText(const RecordView& record, const Column& column, TextConverter& texts, bool count,
              const PieceTaker& take) {
  if (!texts.Converts()) return WalkBytes(record, column, count, take);
  std::string converted;
  texts.BeginPieces();
  WalkBytes(record, column, count, [&](std::string_view stored) {
    converted.clear();
    texts.AppendPiece(converted, stored, record.Number(), count);
    take(converted);
  });
  converted.clear();
  texts.EndPieces(converted, record.Number(), count);
  if (!converted.empty()) take(converted);
}

// The first walk over a streamed text: its losses counted, what it holds
// learnt.  `utf8_wanted`: whether a text without a code page must be UTF-8,
// which `not_utf8` then tells.
TextScan ScanText(const RecordView& record, const Column& column, TextConverter& texts, std::string_view watched,
                  bool utf8_wanted, bool& not_utf8) {
  TextScan scan(watched);
  not_utf8 = false;
  const bool check = utf8_wanted && !texts.Converts();
  PieceConverter utf8(*CodePage::Find(65001));
  std::string scratch;
  WalkText(record, column, texts, true, [&](std::string_view text) {
    scan.Look(text);
    if (!check) return;
    scratch.clear();
    if (utf8.Append(text, scratch) != 0) not_utf8 = true;
  });
  scratch.clear();
  if (check && utf8.Finish(scratch) != 0) not_utf8 = true;
  return scan;
}

// The first walk over streamed bytes, which only counts their losses.
void ScanBytes(const RecordView& record, const Column& column) {
  WalkBytes(record, column, true, [](std::string_view) {});
}

// The record a value of `column` belongs to; a field name belongs to none.
std::int64_t RecordOf(const RecordView& record, const Column& column) {
  return column.index < 0 ? 0 : record.Number();
}

// The text output: texts as stored (or converted), numbers, dates and
// times in the regional settings, Booleans as 1 and 0, NULL as nothing.
class TextForm final : public ValueForm {
 public:
  ValueWriter WriterFor(FieldKind kind) const override { return value_writers::WriterOf<TextForm>(kind); }
  // The settings in force are one object for the whole run (changing them
  // changes it in place): looked up once here rather than for every value.
  TextForm(RecordView record, TextConverter& texts)
      : record_(record), texts_(texts), settings_(Settings()), date_times_(settings_) {}

  void Null(std::string&) override {}
  void Text(std::string& out, std::string_view stored, const Column& column) override {
    texts_.Append(out, stored, RecordOf(record_, column));
  }
  void Utf8Text(std::string& out, std::string_view utf8, const Column&) override { out.append(utf8); }
  void Binary(std::string& out, std::string_view bytes) override { out.append(bytes); }
  void Boolean(std::string& out, bool value) override { out += value ? '1' : '0'; }
  void Integer(std::string& out, std::int64_t value) override { AppendInt64(out, value); }
  void UnsignedLarge(std::string& out, std::uint64_t value) override { AppendUnsigned64(out, value); }
  void Float(std::string& out, double value, const Column&) override { AppendDouble(out, value, settings_); }
  void Currency(std::string& out, double value, const Column&) override { AppendDouble(out, value, settings_); }
  void Bcd(std::string& out, FieldBytes raw, const Column&) override {
    // An amount of four places in the regional form, or the exact digits of
    // one too large for that.
    DecodeBcd(raw, scratch_);
    AppendVarText(out, scratch_, settings_);
  }
  void DateTime(std::string& out, const DayMs& parts, const Column&) override { date_times_.Append(out, parts); }
  void Time(std::string& out, const DayMs& parts, const Column& column) override {
    CountedTime(out, parts, column, record_);
  }
  void StreamedText(std::string& out, const Column& column) override {
    WalkText(record_, column, texts_, true, [](std::string_view) {});  // its losses counted
    SpillBeforeValue();
    WalkText(record_, column, texts_, false, [&](std::string_view text) {
      out.append(text);
      SpillIfFull(out);
    });
  }
  void StreamedBinary(std::string& out, const Column& column) override {
    ScanBytes(record_, column);
    SpillBeforeValue();
    WalkBytes(record_, column, false, [&](std::string_view bytes) {
      out.append(bytes);
      SpillIfFull(out);
    });
  }

 private:
  RecordView record_;
  TextConverter& texts_;
  const FormatSettings& settings_;
  DateTimeWriter date_times_;
  Variant scratch_;
};

// CSV for loaders: RFC 4180 quoting, NULL as an empty field and an empty
// text as "", ISO dates and times, exact numbers with a full stop,
// true/false, bytes as \x and hex digits.
class CsvForm final : public ValueForm {
 public:
  ValueWriter WriterFor(FieldKind kind) const override { return value_writers::WriterOf<CsvForm>(kind); }
  CsvForm(RecordView record, TextConverter& texts, std::string delimiter)
      : record_(record), texts_(texts), delimiter_(std::move(delimiter)) {
    // A delimiter of none (code 0) cannot occur in a value in a way that
    // matters to quoting.
    if (delimiter_ == NoneMark) delimiter_.clear();
    // The characters that make a text quoted, looked up in one pass over
    // it: a delimiter of one character among them.
    for (const char c : {'"', '\r', '\n'}) quoted_by_[static_cast<unsigned char>(c)] = true;
    if (delimiter_.size() == 1) quoted_by_[static_cast<unsigned char>(delimiter_[0])] = true;
  }

  void Null(std::string&) override {}
  void Text(std::string& out, std::string_view stored, const Column& column) override {
    if (!texts_.Converts()) {
      AppendQuoted(out, stored);
      return;
    }
    // Quoting depends on the converted text, so it is made apart first.
    converted_.clear();
    texts_.Append(converted_, stored, RecordOf(record_, column));
    AppendQuoted(out, converted_);
  }
  void Utf8Text(std::string& out, std::string_view utf8, const Column&) override { AppendQuoted(out, utf8); }
  void Binary(std::string& out, std::string_view bytes) override {
    out += "\\x"sv;
    AppendHexDigits(out, bytes);
  }
  void StreamedText(std::string& out, const Column& column) override {
    bool not_utf8;
    const TextScan scan = ScanText(record_, column, texts_, delimiter_, false, not_utf8);
    const bool quoted = scan.Empty() || scan.Is("\\.") || scan.Holds('"') || scan.Holds('\r') ||
                        scan.Holds('\n') || scan.HoldsWatched();
    SpillBeforeValue();
    if (quoted) out += '"';
    WalkText(record_, column, texts_, false, [&](std::string_view text) {
      if (quoted) {
        AppendDoubling(out, text, '"');
      } else {
        out.append(text);
      }
      SpillIfFull(out);
    });
    if (quoted) out += '"';
  }
  void StreamedBinary(std::string& out, const Column& column) override {
    ScanBytes(record_, column);
    SpillBeforeValue();
    out += "\\x"sv;
    WalkBytes(record_, column, false, [&](std::string_view bytes) {
      AppendHexDigits(out, bytes);
      SpillIfFull(out);
    });
  }
  void Boolean(std::string& out, bool value) override { out += value ? "true"sv : "false"sv; }
  void Integer(std::string& out, std::int64_t value) override { AppendInt64(out, value); }
  void UnsignedLarge(std::string& out, std::uint64_t value) override { AppendUnsigned64(out, value); }
  void Float(std::string& out, double value, const Column&) override { AppendRoundTripDouble(out, value); }
  void Currency(std::string& out, double value, const Column&) override { AppendCurrencyAmount(out, value); }
  void Bcd(std::string& out, FieldBytes raw, const Column&) override { out += BcdDigits(raw); }
  void DateTime(std::string& out, const DayMs& parts, const Column& column) override {
    AppendIsoDateTime(out, column.kind, parts);
  }
  void Time(std::string& out, const DayMs& parts, const Column& column) override {
    CountedTime(out, parts, column, record_);
  }

 private:
  // Between double quotes, with inner quotes doubled, when the text holds
  // the delimiter, a double quote, CR or LF, when it is exactly \.
  // (PostgreSQL's end of data), or when it is empty; as it stands otherwise.
  void AppendQuoted(std::string& out, std::string_view text) const;
  bool NeedsQuotes(std::string_view text) const;

  RecordView record_;
  TextConverter& texts_;
  std::string delimiter_;
  std::array<bool, 256> quoted_by_{};
  std::string converted_;
};

bool CsvForm::NeedsQuotes(std::string_view text) const {
  if (text.empty() || text == "\\.") return true;
  for (const char c : text) {
    if (quoted_by_[static_cast<unsigned char>(c)]) return true;
  }
  return delimiter_.size() > 1 && text.find(delimiter_) != std::string_view::npos;
}

void CsvForm::AppendQuoted(std::string& out, std::string_view text) const {
  const bool quoted = NeedsQuotes(text);
  if (!quoted) {
    out.append(text);
    return;
  }
  out += '"';
  AppendDoubling(out, text, '"');
  out += '"';
}

// The literals of a SQL script: texts in UTF-8, checked against what the
// dialect's column takes; a value the database would change is refused with
// the record and the field named.
class SqlForm final : public ValueForm {
 public:
  ValueWriter WriterFor(FieldKind kind) const override { return value_writers::WriterOf<SqlForm>(kind); }
  SqlForm(RecordView record, TextConverter& texts, SqlDialect dialect)
      : record_(record), texts_(texts), sql_(dialect) {}

  void Null(std::string& out) override { sql_.AppendNull(out); }
  void Text(std::string& out, std::string_view stored, const Column& column) override {
    const SqlPlace place = Place(column);
    const std::optional<std::string_view> text = texts_.Utf8(stored, place.record);
    if (!text) RefuseSqlValue(place, std::string("the text ") + kNotUtf8);
    sql_.AppendText(out, SqlKindOf(column.kind), column.string_length, *text, place);
  }
  void Utf8Text(std::string& out, std::string_view utf8, const Column& column) override {
    sql_.AppendText(out, SqlKind::kMemo, 0, utf8, Place(column));
  }
  void Binary(std::string& out, std::string_view bytes) override { sql_.AppendBinary(out, bytes); }
  void Boolean(std::string& out, bool value) override { sql_.AppendBoolean(out, value); }
  void Integer(std::string& out, std::int64_t value) override { sql_.AppendInteger(out, value); }
  void UnsignedLarge(std::string& out, std::uint64_t value) override { sql_.AppendUnsignedLarge(out, value); }
  void Float(std::string& out, double value, const Column& column) override {
    sql_.AppendFloat(out, value, Place(column));
  }
  void Currency(std::string& out, double value, const Column& column) override {
    sql_.AppendCurrency(out, value, Place(column));
  }
  void Bcd(std::string& out, FieldBytes raw, const Column& column) override { sql_.AppendBcd(out, raw, Place(column)); }
  void DateTime(std::string& out, const DayMs& parts, const Column& column) override {
    sql_.AppendDayMs(out, SqlKindOf(column.kind), parts, Place(column));
  }
  void StreamedText(std::string& out, const Column& column) override {
    const SqlPlace place = Place(column);
    bool not_utf8;
    const TextScan scan = ScanText(record_, column, texts_, {}, true, not_utf8);
    if (not_utf8) RefuseSqlValue(place, std::string("the text ") + kNotUtf8);
    const SqlValueWriter::TextWay way = sql_.WayForText(scan.Holds('\0'), scan.Holds('\r'), place);
    SpillBeforeValue();
    sql_.OpenText(out, way);
    WalkText(record_, column, texts_, false, [&](std::string_view text) {
      sql_.AppendTextPiece(out, way, text);
      SpillIfFull(out);
    });
    sql_.CloseText(out, way);
  }
  void StreamedBinary(std::string& out, const Column& column) override {
    ScanBytes(record_, column);
    SpillBeforeValue();
    sql_.OpenBinary(out);
    WalkBytes(record_, column, false, [&](std::string_view bytes) {
      AppendHexDigits(out, bytes);
      SpillIfFull(out);
    });
    sql_.CloseBinary(out);
  }

 private:
  SqlPlace Place(const Column& column) const { return {RecordOf(record_, column), column.name}; }

  RecordView record_;
  TextConverter& texts_;
  SqlValueWriter sql_;
};

// The values of a SQLite database, bound with their storage class rather
// than written as literals (app/database/bound_row.h): what the script of
// the same run gives once SQLite has read it, values it refuses refused alike.
// A number goes in as the double or integer it is, a text as UTF-8, bytes as
// a BLOB; the column's affinity then does what it does to the literal (a
// NUMERIC column keeps a whole currency amount as an integer).
class SqliteBindForm final : public ValueForm {
 public:
  ValueWriter WriterFor(FieldKind kind) const override { return value_writers::WriterOf<SqliteBindForm>(kind); }
  SqliteBindForm(RecordView record, TextConverter& texts)
      : record_(record), texts_(texts), sql_(SqlDialect::kSqlite) {}

  void Null(std::string& out) override { AppendBoundNull(out); }
  void Text(std::string& out, std::string_view stored, const Column& column) override {
    const SqlPlace place = Place(column);
    const std::optional<std::string_view> text = texts_.Utf8(stored, place.record);
    if (!text) RefuseSqlValue(place, std::string("the text ") + kNotUtf8);
    AppendBoundBytes(out, BoundType::kText, *text);
  }
  void Utf8Text(std::string& out, std::string_view utf8, const Column&) override {
    AppendBoundBytes(out, BoundType::kText, utf8);
  }
  void Binary(std::string& out, std::string_view bytes) override { AppendBoundBytes(out, BoundType::kBlob, bytes); }
  void Boolean(std::string& out, bool value) override { AppendBoundInteger(out, value ? 1 : 0); }
  void Integer(std::string& out, std::int64_t value) override { AppendBoundInteger(out, value); }
  void UnsignedLarge(std::string& out, std::uint64_t value) override {
    // A TEXT column keeps every digit of the values above 2^63.
    scratch_.clear();
    AppendUnsigned64(scratch_, value);
    AppendBoundBytes(out, BoundType::kText, scratch_);
  }
  void Float(std::string& out, double value, const Column& column) override {
    sql_.CheckFloat(value, Place(column));
    AppendBoundReal(out, WithoutNegativeZero(value));
  }
  void Currency(std::string& out, double value, const Column& column) override {
    sql_.CheckCurrency(value, Place(column));
    AppendBoundReal(out, WithoutNegativeZero(value));
  }
  void Bcd(std::string& out, FieldBytes raw, const Column&) override {
    // SQLite has no exact decimal: its NUMERIC column makes a number of the
    // exact digits, as it does of the literal in a script.
    AppendBoundBytes(out, BoundType::kText, BcdDigits(raw));
  }
  void DateTime(std::string& out, const DayMs& parts, const Column& column) override {
    const SqlKind kind = SqlKindOf(column.kind);
    sql_.CheckDayMs(kind, parts, Place(column));
    scratch_.clear();
    AppendIsoDateTime(scratch_, column.kind, parts);
    AppendBoundBytes(out, BoundType::kText, scratch_);
  }

 private:
  SqlPlace Place(const Column& column) const { return {RecordOf(record_, column), column.name}; }
  // A script's -0 is the integer 0 to SQLite, which its REAL column keeps as
  // 0.0.
  static double WithoutNegativeZero(double value) { return value == 0 ? 0.0 : value; }

  RecordView record_;
  TextConverter& texts_;
  SqlValueWriter sql_;
  std::string scratch_;
};

// JSON Lines values: NULL as null, texts as JSON strings (UTF-8, so a text
// that is not UTF-8 without a code page ends the run, as in a SQL script),
// every number with all its digits, Booleans as true and false, dates and
// times as strings in CSV's ISO form, bytes as base64 strings.
class JsonForm final : public ValueForm {
 public:
  ValueWriter WriterFor(FieldKind kind) const override { return value_writers::WriterOf<JsonForm>(kind); }
  JsonForm(RecordView record, TextConverter& texts) : record_(record), texts_(texts) {}

  void Null(std::string& out) override { out += "null"sv; }
  void Text(std::string& out, std::string_view stored, const Column& column) override {
    // Refused with the words of a SQL script's refusal, naming the record
    // and the field.
    const std::optional<std::string_view> text = texts_.Utf8(stored, RecordOf(record_, column));
    if (!text) RefuseSqlValue({RecordOf(record_, column), column.name}, std::string("the text ") + kNotUtf8);
    AppendJsonString(out, *text);
  }
  void Utf8Text(std::string& out, std::string_view utf8, const Column&) override { AppendJsonString(out, utf8); }
  void Binary(std::string& out, std::string_view bytes) override { AppendBase64String(out, bytes); }
  void Boolean(std::string& out, bool value) override { out += value ? "true"sv : "false"sv; }
  void Integer(std::string& out, std::int64_t value) override { AppendInt64(out, value); }
  void UnsignedLarge(std::string& out, std::uint64_t value) override { AppendUnsigned64(out, value); }
  void Float(std::string& out, double value, const Column&) override {
    if (!Finite(out, value)) return;
    AppendRoundTripDouble(out, value);
  }
  void Currency(std::string& out, double value, const Column&) override {
    if (!Finite(out, value)) return;
    AppendCurrencyAmount(out, value);
  }
  void Bcd(std::string& out, FieldBytes raw, const Column&) override {
    // A damaged packed decimal may hold a half-byte above 9, which makes no
    // digit: no number either.
    const std::string digits = BcdDigits(raw);
    if (!IsJsonNumber(digits)) return Unwritable(out);
    out += digits;
  }
  void DateTime(std::string& out, const DayMs& parts, const Column& column) override {
    out += '"';
    AppendIsoDateTime(out, column.kind, parts);
    out += '"';
  }
  void Time(std::string& out, const DayMs& parts, const Column& column) override {
    CountedTime(out, parts, column, record_);
  }
  void CountUnwritableNumbersIn(LossCount& count) override { unwritable_ = &count; }
  void StreamedText(std::string& out, const Column& column) override {
    bool not_utf8;
    ScanText(record_, column, texts_, {}, true, not_utf8);
    if (not_utf8) RefuseSqlValue({record_.Number(), column.name}, std::string("the text ") + kNotUtf8);
    SpillBeforeValue();
    out += '"';
    WalkText(record_, column, texts_, false, [&](std::string_view text) {
      AppendJsonEscaped(out, text);
      SpillIfFull(out);
    });
    out += '"';
  }
  void StreamedBinary(std::string& out, const Column& column) override {
    ScanBytes(record_, column);
    SpillBeforeValue();
    out += '"';
    Base64Writer base64;
    WalkBytes(record_, column, false, [&](std::string_view bytes) {
      base64.Append(out, bytes);
      SpillIfFull(out);
    });
    base64.Finish(out);
    out += '"';
  }

 private:
  // NaN and the infinities have no JSON number: null, counted.
  bool Finite(std::string& out, double value) {
    if (std::isfinite(value)) return true;
    Unwritable(out);
    return false;
  }
  void Unwritable(std::string& out) {
    out += "null"sv;
    if (unwritable_ != nullptr) unwritable_->Add(record_.Number());
  }

  RecordView record_;
  TextConverter& texts_;
  LossCount* unwritable_ = nullptr;
};

}  // namespace

std::unique_ptr<ValueForm> MakeValueForm(const RunSettings& settings, RecordView record, TextConverter& texts) {
  if (settings.Db) return std::make_unique<SqliteBindForm>(record, texts);
  if (settings.Sql) return std::make_unique<SqlForm>(record, texts, *settings.Sql);
  if (settings.Json) return std::make_unique<JsonForm>(record, texts);
  if (settings.Csv) return std::make_unique<CsvForm>(record, texts, settings.Delimiter);
  return std::make_unique<TextForm>(record, texts);
}

}  // namespace tabdump
