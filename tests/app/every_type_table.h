// A table with a field of every type, for the tests that load the output
// into real databases: names that need quoting (reserved words, a space,
// letter case), texts in Windows-1252 with every character a dialect
// escapes, and the extremes of every kind.
#pragma once

#include <cstdint>

#include "tests/support/table_writer.h"

namespace tabdump::testing {

inline constexpr std::uint8_t kSubFormattedMemo = 24;
inline constexpr std::int64_t kHour = 3'600'000;
inline constexpr std::int64_t kMinute = 60'000;

// Every field type, under names that need quoting (reserved words, a space,
// letter case); texts in Windows-1252 with every character a dialect escapes.
// An AutoInc field is never null: the engine numbers every record, and the
// reader gives 0 where the record holds none.  A packed decimal's text is its
// exact value, so a trailing zero of the fraction is not written.
inline TableDef EveryType() {
  const auto null = Value::Null();
  TableDef t;
  t.fields = {{"Id", kInteger},        {"Order", kShortInt},           {"User", kUShortInt},
              {"count of", kUInteger, 0, 4}, {"Big", kLargeInt},             {"Huge", kULargeInt, 0, 8},
              {"Serial", kInteger, kSubAutoInc}, {"Ratio", kFloat},    {"Price", kFloat, kSubCurrency},
              {"Exact", kBcd},         {"Date", kDate},                {"Clock", kTime},
              {"Seen", kTimeStamp},    {"Ok", kBoolean},               {"Name", kString, 0, 30},
              {"Notes", kBlob, kSubMemo}, {"Styled", kBlob, kSubFormattedMemo}, {"Data", kBlob, kSubBinary},
              {"Raw", kBytes, 0, 3}};
  t.records = {
      {0, {Value::Int32(1), Value::Int16(32767), Value::UInt16(65535), Value::UInt32(4294967295u),
           Value::Int64(INT64_MAX), Value::UInt64(UINT64_MAX), Value::Int32(1), Value::Float(0.1),
           Value::Float(123456789012.3456), Value::Bcd("-12345678901234567890.12345678901234567890", 40, 20),
           Value::Date(DayNumber(1, 1, 1)), Value::Time(1), Value::TimeStamp(StampMs(DayNumber(9999, 12, 31), kMsPerDay - 1)),
           Value::Bool(true), Value::Str("O'Hara \"Dee\" \\ 1"), Value::Blob("line1\r\nline2\ttab\\"),
           Value::Blob("{\\rtf1 M\xFCller \x80}"), Value::Blob(std::string("\x00\x01\xfe\xff", 4)),
           Value::Raw({0x41, 0x00, 0xFF})}},
      {0, {Value::Int32(2), Value::Int16(-32768), Value::UInt16(0), Value::UInt32(0), Value::Int64(INT64_MIN),
           Value::UInt64(0), Value::Int32(2), Value::Float(-2.5e-300), Value::Float(-0.0001), Value::Bcd("0.00001", 5, 5),
           Value::Date(DayNumber(9999, 12, 31)), Value::Time(23 * kHour + 59 * kMinute + 59'999),
           Value::TimeStamp(StampMs(DayNumber(1, 1, 1), 0)), Value::Bool(false), Value::Str(""), Value::Blob(""),
           Value::Blob("M\xFCnchen\r\n"), Value::Blob(""), Value::Raw({0, 0, 0})}},
      {0, {Value::Int32(3), null, null, null, null, null, null, null, null, null, null, null, null, null, null, null,
           null, null, null}},
      {0, {Value::Int32(4), null, null, null, null, null, null, Value::Float(8401000000.0),
           Value::Float(922337203685477.5),
           Value::Bcd("12345678901234567890123456789012345.12345678901234567890123456789", 64, 29),
           Value::Date(DayNumber(999, 12, 31)), null, Value::TimeStamp(StampMs(DayNumber(999, 12, 31), 12 * kHour)),
           null, Value::Str("Stra\xDF" "e"), Value::Blob("apostrophe ' and \"quote\""), null, null, null}},
  };
  return t;
}

}  // namespace tabdump::testing
