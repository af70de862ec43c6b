// Records: every field type with its value, alignment and cell type, nulls,
// status bytes and the statuses the caller asks for.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "runtime/format_settings.h"
#include "tests/dbisam/reader_harness.h"

namespace tabdump::testing {
namespace {

// One value for one field, with the cell the reader should report for it. EachFieldType builds a
// table with just this field and one record holding `value`, then checks the single OnCellValue
// against `expected`, `alignment` and `cell_type`.
struct DecodeCase {
  const char* label;
  FieldDef field;
  Value value;
  Variant expected;
  TAlignment alignment;
  TZelCellType cell_type;
};

// Sets physical_size apart from the declared size, so that cases can give a type an unusual width:
// a 2-byte date or integer, an 8-byte date, a 5-byte packed decimal, or a boolean or BLOB with no
// value bytes at all.
FieldDef Sized(std::uint8_t type, std::uint16_t physical_size, std::uint16_t size = 0) {
  FieldDef f("F", type, 0, size);
  f.physical_size = physical_size;
  return f;
}

// Builds an expected string Variant. It is used where the reader hands over raw bytes or decimal
// text instead of a number.
Variant Text(const std::string& bytes) { return Variant(bytes); }

// Each value in a one-field table of version 6.  Expected values follow from
// the byte layout by hand: a Date counts days from 0001-01-01 = 1 (1899-12-30
// is 693594 and the date-time 0), Time counts milliseconds of the day, Time
// Stamp milliseconds from day 0, currency ten-thousandths.
std::vector<DecodeCase> DecodeCases() {
  // Every absent or out-of-range value below comes back as this null, always left-justified and
  // typed ictEmpty.
  const Variant null = Variant::Null();
  // A Time Stamp holding NaN must read as null, not as a date-time.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::int32_t leap_day = DayNumber(2024, 2, 29);  // date-time 45351
  // Worked numbers: the 8-byte date's first four bytes, little-endian, are 0x000A955B = 693595,
  // one day past 693594, so date-time 1; the trailing 0xFF bytes are ignored. Day 693593 at 06:00
  // gives -1 - 0.25 = -1.25, not -0.75. A half millisecond rounds to even: 0.5 to 0 and 1.5 to 2.
  // For packed decimals, .123456 becomes 1235, .12345 stays 1234 and 12.34567 becomes 123457.
  // Unsigned 2^31 leaves int32 for Int64, and 2^63 leaves int64 for decimal text.
  return {
      // Strings: up to the first zero byte, nothing trimmed.
      {"string cut at zero", {"F", kString, 0, 5}, Value::Raw({'A', 'B', 0, 'C', 'D'}), "AB", taLeftJustify, ictString},
      {"string filling its width", {"F", kString, 0, 3}, Value::Str(" ab "), " ab ", taLeftJustify, ictString},
      {"empty string", {"F", kString, 0, 3}, Value::Str(""), "", taLeftJustify, ictString},

      // Dates: day numbers at midnight; 0 and days outside 0001..9999 are null.
      {"date 1899-12-30", {"F", kDate}, Value::Date(693594), Variant::DateTime(0), taLeftJustify, ictDateTime},
      {"date 0001-01-01", {"F", kDate}, Value::Date(1), Variant::DateTime(-693593), taLeftJustify, ictDateTime},
      {"date 2024-02-29", {"F", kDate}, Value::Date(leap_day), Variant::DateTime(45351), taLeftJustify, ictDateTime},
      {"date 9999-12-31", {"F", kDate}, Value::Date(3652059), Variant::DateTime(2958465), taLeftJustify,
       ictDateTime},
      {"date 0", {"F", kDate}, Value::Date(0), null, taLeftJustify, ictEmpty},
      {"date after 9999", {"F", kDate}, Value::Date(3652060), null, taLeftJustify, ictEmpty},
      {"negative date", {"F", kDate}, Value::Date(-5), null, taLeftJustify, ictEmpty},
      {"2-byte date", Sized(kDate, 2), Value::Int16(32767), Variant::DateTime(32767 - 693594), taLeftJustify,
       ictDateTime},
      {"2-byte date is signed", Sized(kDate, 2), Value::Int16(-2), null, taLeftJustify, ictEmpty},
      {"8-byte date uses 4", Sized(kDate, 8), Value::Raw({0x5B, 0x95, 0x0A, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}),
       Variant::DateTime(1), taLeftJustify, ictDateTime},

      // Time: unsigned milliseconds of the day.
      {"time noon", {"F", kTime}, Value::Time(43'200'000), Variant::DateTime(0.5), taLeftJustify, ictDateTime},
      {"time midnight", {"F", kTime}, Value::Time(0), Variant::DateTime(0), taLeftJustify, ictDateTime},
      {"time is unsigned", {"F", kTime}, Value::Time(0xFFFFFFFFu), Variant::DateTime(4294967295.0 / 86400000.0),
       taLeftJustify, ictDateTime},

      // Time Stamp: before 1899-12-30 the time of day keeps its magnitude.
      {"stamp 1899-12-29 06:00", {"F", kTimeStamp}, Value::TimeStamp(StampMs(693593, 21'600'000)),
       Variant::DateTime(-1.25), taLeftJustify, ictDateTime},
      {"stamp 2024-02-29 12:30", {"F", kTimeStamp}, Value::TimeStamp(StampMs(leap_day, 45'000'000)),
       Variant::DateTime(45351 + 12.5 / 24), taLeftJustify, ictDateTime},
      {"stamp half rounds to even, down", {"F", kTimeStamp}, Value::TimeStamp(StampMs(693594, 0) + 0.5),
       Variant::DateTime(0), taLeftJustify, ictDateTime},
      {"stamp half rounds to even, up", {"F", kTimeStamp}, Value::TimeStamp(StampMs(693594, 0) + 1.5),
       Variant::DateTime(2.0 / 86400000), taLeftJustify, ictDateTime},
      {"negative stamp", {"F", kTimeStamp}, Value::TimeStamp(-1), null, taLeftJustify, ictEmpty},
      {"stamp on day 0", {"F", kTimeStamp}, Value::TimeStamp(StampMs(0, 3'600'000)), null, taLeftJustify, ictEmpty},
      {"stamp after 9999", {"F", kTimeStamp}, Value::TimeStamp(StampMs(3652060, 0)), null, taLeftJustify, ictEmpty},
      {"stamp not a number", {"F", kTimeStamp}, Value::TimeStamp(nan), null, taLeftJustify, ictEmpty},

      // Boolean: the first byte.
      {"boolean 2", {"F", kBoolean}, Value::Raw({2, 0}), true, taLeftJustify, ictBoolean},
      {"boolean 0", {"F", kBoolean}, Value::Bool(false), false, taLeftJustify, ictBoolean},
      {"boolean without bytes", Sized(kBoolean, 0), Value::Raw({}), null, taLeftJustify, ictEmpty},

      // Integers: exact, 32-bit when they fit, else 64-bit; right-justified.
      {"short", {"F", kShortInt}, Value::Int16(-2), -2, taRightJustify, ictInteger},
      {"integer", {"F", kInteger}, Value::Int32(INT32_MIN), INT32_MIN, taRightJustify, ictInteger},
      {"2-byte integer is zero-extended", Sized(kInteger, 2), Value::UInt16(0xFFFF), 65535, taRightJustify,
       ictInteger},
      {"unsigned short", {"F", kUShortInt}, Value::UInt16(65535), 65535, taRightJustify, ictInteger},
      {"unsigned 2^31-1", {"F", kUInteger, 0, 4}, Value::UInt32(2147483647u), 2147483647, taRightJustify,
       ictInteger},
      {"unsigned 2^31", {"F", kUInteger, 0, 4}, Value::UInt32(2147483648u), Variant::Int64(2147483648LL),
       taRightJustify, ictInteger},
      {"unsigned 2^32-1", {"F", kUInteger, 0, 4}, Value::UInt32(4294967295u), Variant::Int64(4294967295LL),
       taRightJustify, ictInteger},
      {"large 2^32+5", {"F", kLargeInt}, Value::Int64(4294967301LL), Variant::Int64(4294967301LL), taRightJustify,
       ictInteger},
      {"large -5", {"F", kLargeInt}, Value::Int64(-5), -5, taRightJustify, ictInteger},
      {"large -2^31-1", {"F", kLargeInt}, Value::Int64(-2147483649LL), Variant::Int64(-2147483649LL),
       taRightJustify, ictInteger},
      {"large minimum", {"F", kLargeInt}, Value::Int64(INT64_MIN), Variant::Int64(INT64_MIN), taRightJustify,
       ictInteger},
      {"unsigned large 7", {"F", kULargeInt, 0, 8}, Value::UInt64(7), 7, taRightJustify, ictInteger},
      {"unsigned large 2^63-1", {"F", kULargeInt, 0, 8}, Value::UInt64(INT64_MAX), Variant::Int64(INT64_MAX),
       taRightJustify, ictInteger},
      {"unsigned large 2^63", {"F", kULargeInt, 0, 8}, Value::UInt64(9223372036854775808ULL),
       Text("9223372036854775808"), taRightJustify, ictInteger},
      {"unsigned large 2^64-1", {"F", kULargeInt, 0, 8}, Value::UInt64(UINT64_MAX), Text("18446744073709551615"),
       taRightJustify, ictInteger},

      // Floating point.
      {"float", {"F", kFloat}, Value::Float(-1.5), -1.5, taRightJustify, ictDecimal},
      {"currency float", {"F", kFloat, kSubCurrency}, Value::Float(12.34), 12.34, taRightJustify, ictDecimal},
      {"8-byte double", {"F", kDouble, 0, 8}, Value::Float(2.25), 2.25, taRightJustify, ictDecimal},
      {"4-byte double stays bytes", {"F", kDouble, 0, 4}, Value::Raw({1, 2, 3, 4}), Text("\x01\x02\x03\x04"),
       taLeftJustify, ictString},

      // Packed decimals: four decimals kept; the fifth rounds the magnitude
      // up when above 5, or 5 followed by more digits.
      {"bcd 123.45", {"F", kBcd}, Value::Bcd("123.45", 5, 2), Currency{1234500}, taLeftJustify, ictDecimal},
      {"bcd -123.45", {"F", kBcd}, Value::Bcd("-123.45", 5, 2), Currency{-1234500}, taLeftJustify, ictDecimal},
      {"bcd 0.123456", {"F", kBcd}, Value::Bcd(".123456", 6, 6), Currency{1235}, taLeftJustify, ictDecimal},
      {"bcd 0.12345", {"F", kBcd}, Value::Bcd(".12345", 5, 5), Currency{1234}, taLeftJustify, ictDecimal},
      {"bcd 12.34567", {"F", kBcd}, Value::Bcd("12.34567", 7, 5), Currency{123457}, taLeftJustify, ictDecimal},
      {"bcd -0.00005", {"F", kBcd}, Value::Bcd("-0.00005", 6, 5), Currency{0}, taLeftJustify, ictDecimal},
      {"bcd currency maximum", {"F", kBcd}, Value::Bcd("922337203685477.5807", 19, 4), Currency{INT64_MAX},
       taLeftJustify, ictDecimal},
      {"bcd currency minimum", {"F", kBcd}, Value::Bcd("-922337203685477.5808", 19, 4), Currency{INT64_MIN},
       taLeftJustify, ictDecimal},
      {"bcd just beyond currency", {"F", kBcd}, Value::Bcd("922337203685477.5808", 19, 4),
       Text("922337203685477.5808"), taLeftJustify, ictDecimal},
      {"bcd of 20 digits", {"F", kBcd}, Value::Bcd("-12345678901234567890", 20, 0), Text("-12345678901234567890"),
       taLeftJustify, ictDecimal},
      {"bcd in 5 bytes", Sized(kBcd, 5), Value::Bcd("123.45", 5, 2), Currency{1234500}, taLeftJustify, ictDecimal},

      // Everything else: the bytes as they are.
      {"bytes", {"F", kBytes, 0, 3}, Value::Raw({0, 'a', 0}), Text(std::string("\0a\0", 3)), taLeftJustify,
       ictString},
      {"var bytes", {"F", kVarBytes, 0, 2}, Value::Raw({0xFF, 0x01}), Text("\xFF\x01"), taLeftJustify, ictString},
      {"type 0", {"F", 0, 0, 1}, Value::Raw({7}), Text("\x07"), taLeftJustify, ictString},
      {"type 24", {"F", 24, 0, 2}, Value::Raw({'h', 'i'}), Text("hi"), taLeftJustify, ictString},

      // BLOB fields whose reference is absent.
      {"blob without bytes", Sized(kBlob, 0), Value::Raw({}), null, taLeftJustify, ictEmpty},
      {"blob 0", {"F", kBlob}, Value::BlobRef(0), null, taLeftJustify, ictEmpty},
  };
}

// Each case gets a fresh table and reader, so one case's state cannot leak into the next.
TEST(RecordDecoding, EachFieldType) {
  // Fixes the regional settings so that decimal text such as "922337203685477.5808" always uses
  // '.', whatever the machine's locale.
  const ScopedSettings iso(FormatSettings::Iso());
  for (const DecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.label);
    TableDef def;
    def.fields = {c.field};
    def.records = {{0, {c.value}}};
    LoadedTable t;
    t.Load(def);
    // Index 3 and row 8 are distinct and non-zero. The checks below then show that the cell's row
    // is the row passed in, and that sheet, column and format index do not follow the index.
    ASSERT_TRUE(t.Read(3, 8));
    ASSERT_EQ(t.cells.size(), 1u);
    const CellCall& cell = t.cells[0];
    // Goes through SameValue, so doubles and date-times such as 45351 + 12.5 / 24 may differ from
    // the decimal literal in their last bits.
    EXPECT_TRUE(SameValue(cell.value, c.expected));
    EXPECT_EQ(cell.alignment, c.alignment);
    EXPECT_EQ(cell.cell_type, c.cell_type);
    EXPECT_EQ(cell.sheet_no, 0);
    EXPECT_EQ(cell.row, 8);
    EXPECT_EQ(cell.column, 0);
    EXPECT_EQ(cell.format_index, 0);
  }
}

// Out-of-range packed decimals become text with the regional decimal
// separator, as amounts in range do when they are written out.
TEST(RecordDecoding, BcdTextUsesTheDecimalSeparator) {
  // Only the decimal separator changes from ISO, so the comma in the expected text can only come
  // from the settings.
  FormatSettings comma = FormatSettings::Iso();
  comma.decimal_separator = ',';
  const ScopedSettings scoped(comma);
  TableDef def;
  def.fields = {{"F", kBcd}};
  // 22 digits put the value beyond the currency range, so it comes back as text rather than a
  // Currency.
  def.records = {{0, {Value::Bcd("-12345678901234567.25", 22, 4)}}};
  LoadedTable t;
  t.Load(def);
  ASSERT_TRUE(t.Read());
  EXPECT_TRUE(SameValue(t.Only().value, Text("-12345678901234567,25")));
}

// The presence byte alone decides null, whatever the value bytes hold, except
// for auto-increment fields.
TEST(RecordDecoding, NullsAndTheAutoIncrementException) {
  // One field of each kind that has a null form, with the auto-increment field first. Column i
  // below is therefore def.fields[i].
  TableDef def;
  def.fields = {{"Auto", kInteger, kSubAutoInc}, {"Int", kInteger}, {"Str", kString, 0, 3},
                 {"Flt", kFloat},                  {"Bool", kBoolean}, {"Date", kDate},
                 {"Blob", kBlob},                  {"Bcd", kBcd}};
  // Every record carries real value bytes (5, "abc", 1.0, true, a date, BLOB 3, packed 1). Only
  // the presence byte varies, taking the values 0, 2 and 255.
  for (const std::uint8_t presence : std::initializer_list<std::uint8_t>{0, 2, 255}) {
    def.records.push_back({0,
                            {Value::Int32(5).WithPresence(presence), Value::Int32(5).WithPresence(presence),
                             Value::Str("abc").WithPresence(presence), Value::Float(1).WithPresence(presence),
                             Value::Bool(true).WithPresence(presence), Value::Date(693595).WithPresence(presence),
                             Value::BlobRef(3).WithPresence(presence),
                             Value::Bcd("1", 1, 0).WithPresence(presence)}});
  }
  LoadedTable t;
  t.Load(def);
  // Records are read back in the order they were written, so this loop walks the same presence
  // bytes as the one above.
  for (const int presence : {0, 2, 255}) {
    SCOPED_TRACE("presence byte " + std::to_string(presence));
    ASSERT_TRUE(t.Read());
    ASSERT_EQ(t.cells.size(), 8u);
    // The auto-increment field reports its value whatever its presence byte holds.
    EXPECT_TRUE(SameValue(t.cells[0].value, 5));
    EXPECT_EQ(t.cells[0].alignment, taRightJustify);
    EXPECT_EQ(t.cells[0].cell_type, ictInteger);
    // Each other field reports null in its own column: a null field is still reported, not
    // skipped.
    for (std::size_t i = 1; i < 8; ++i) {
      EXPECT_TRUE(SameValue(t.cells[i].value, Variant::Null())) << def.fields[i].name;
      EXPECT_EQ(t.cells[i].alignment, taLeftJustify) << def.fields[i].name;
      EXPECT_EQ(t.cells[i].cell_type, ictEmpty) << def.fields[i].name;
      EXPECT_EQ(t.cells[i].column, static_cast<std::int32_t>(i));
    }
  }
}

// Status 1 is deleted and 2 damaged; every other byte is a normal record.
// A skipped record is still consumed, so the next call reads the next one.
TEST(RecordDecoding, StatusBytes) {
  // Bytes 0, 1 and 2 have their own meanings. Bytes 3 and 255 show that any other byte counts as
  // normal.
  const std::uint8_t statuses[] = {0, 1, 2, 3, 255};
  TableDef def;
  def.fields = {{"N", kInteger}};
  for (std::size_t i = 0; i < std::size(statuses); ++i) {
    def.records.push_back({statuses[i], {Value::Int32(static_cast<std::int32_t>(100 + i))}});
  }

  // accepted[i] says whether record i passes the `wanted` filter, judged by the meaning of its
  // status byte.
  struct Case {
    const char* label;
    TZelRowStatuses wanted;
    bool accepted[5];
  };
  const Case cases[] = {
      {"normal only", {rsNormal}, {true, false, false, true, true}},
      {"all", {rsNormal, rsDeleted, rsError}, {true, true, true, true, true}},
      {"deleted only", {rsDeleted}, {false, true, false, false, false}},
      {"none", {}, {false, false, false, false, false}},
  };
  // The status each record's byte stands for. It is the status OnRecordStatusChanged should report
  // for an accepted record.
  const TZelRowStatus meaning[] = {rsNormal, rsDeleted, rsError, rsNormal, rsNormal};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedTable t;
    t.reader.LoadRowStatutes = c.wanted;
    std::vector<std::pair<std::int32_t, TZelRowStatus>> status_events;
    t.reader.OnRecordStatusChanged = [&](TCustomSpreadSheetFile*, std::int32_t sheet_no, std::int32_t row,
                                         TZelRowStatus status) {
      EXPECT_EQ(sheet_no, 0);
      status_events.emplace_back(row, status);
    };
    // The handler is set before Load, since the reader takes the event from its fields when it
    // reports.
    t.Load(def);
    // The reader's position after loading is where the first record starts.
    const std::int64_t first_record = t.Position();
    std::vector<std::pair<std::int32_t, TZelRowStatus>> expected_events;
    for (std::int32_t i = 0; i < 5; ++i) {
      SCOPED_TRACE("record " + std::to_string(i));
      EXPECT_EQ(t.Read(i, 10 + i), c.accepted[i]);
      // A record here is 6 bytes: the status byte, then the presence byte and 4 value bytes of N.
      // The position moves on by one record whether the record is accepted or not.
      EXPECT_EQ(t.Position(), first_record + 6 * (i + 1));
      if (c.accepted[i]) {
        ASSERT_EQ(t.cells.size(), 1u);
        EXPECT_TRUE(SameValue(t.cells[0].value, 100 + i));
        EXPECT_EQ(t.cells[0].row, 10 + i);
        expected_events.emplace_back(10 + i, meaning[i]);
      } else {
        // A rejected record reports no cells, and Read returns false for it.
        EXPECT_TRUE(t.cells.empty());
      }
      // CurrentRecord takes the index passed to ReadRecord even when the record is rejected.
      EXPECT_EQ(t.reader.CurrentRecord, i);
    }
    // Status events arrive only for accepted records, carrying the row passed in and the status
    // the byte stands for.
    EXPECT_EQ(status_events, expected_events);
  }
}

// Skimming looks at the status byte alone, yet counts each record, moves
// past it and notes a last partial one exactly as reading it does.
TEST(RecordDecoding, SkimCountsAsReadingDoes) {
  TableDef def;
  def.fields = {{"N", kInteger}};
  // Status bytes 1 appear twice and 2 once, so two records are deleted and one damaged; bytes 0
  // and 3 both count as normal.
  for (const int status : {0, 1, 2, 3, 1, 0}) def.records.push_back({static_cast<std::uint8_t>(status), {Value::Int32(status)}});
  for (const std::size_t cut : {std::size_t{0}, std::size_t{2}, std::size_t{5}}) {
    SCOPED_TRACE("the last record cut after " + std::to_string(cut) + " bytes");
    TableDef table = def;
    // The file size is a 512-byte header, a 768-byte field entry, five whole 6-byte records, then
    // `cut` bytes of the sixth. For example, cut 2 gives 1312 bytes, so the last record holds just
    // its status and presence bytes.
    if (cut != 0) table.dat_size = 512 + 768 + 5 * 6 + cut;
    // Two readers on the same table, one reading and one skimming, are compared after every step.
    LoadedTable read;
    read.Load(table);
    LoadedTable skimmed;
    skimmed.Load(table);
    const TZelRowStatus meaning[] = {rsNormal, rsDeleted, rsError, rsNormal, rsDeleted, rsNormal};
    // The read side decides when to stop, so the skim side must agree on how many records there
    // are.
    for (std::int32_t i = 0; read.reader.MoreRecords(); ++i) {
      ASSERT_TRUE(skimmed.reader.MoreRecords());
      read.Read(i, i);
      EXPECT_EQ(skimmed.reader.SkimRecord(), meaning[i]);
      EXPECT_EQ(read.reader.RecordStatus(), meaning[i]);
      // Skimming reports no cells.
      EXPECT_TRUE(skimmed.cells.empty());
      EXPECT_EQ(skimmed.reader.RecordNumber(), i + 1);
      // Skimming moves past each record exactly as far as reading does.
      EXPECT_EQ(skimmed.Position(), read.Position());
    }
    EXPECT_FALSE(skimmed.reader.MoreRecords());
    const TDBISAMLoadReport& a = read.reader.LoadReport;
    const TDBISAMLoadReport& b = skimmed.reader.LoadReport;
    EXPECT_EQ(b.Normal, a.Normal);
    EXPECT_EQ(b.Deleted, 2);
    EXPECT_EQ(b.Damaged, 1);
    // For each cut tried here, the status byte of the last record is present, so all six records
    // are counted.
    EXPECT_EQ(b.Read(), cut == 0 || cut >= 2 ? 6 : 5);
    // PartialRecord is the 1-based number of the cut-short record (6). PartialRecordBytes is how
    // many of its bytes the file holds.
    EXPECT_EQ(b.PartialRecord, cut == 0 ? 0 : 6);
    EXPECT_EQ(b.PartialRecordBytes, static_cast<std::int64_t>(cut));
    EXPECT_EQ(a.Read(), b.Read());
    EXPECT_EQ(a.PartialRecord, b.PartialRecord);
  }
}

// Nothing is loaded, so the reader has no table stream.
TEST(RecordDecoding, NoTableStreamReadsNothing) {
  LoadedTable t;
  EXPECT_FALSE(t.Read(4, 0));
  EXPECT_TRUE(t.cells.empty());
  // The index is still stored, although nothing is read.
  EXPECT_EQ(t.reader.CurrentRecord, 4);
}

// The file ends inside the last record: the missing bytes are zero, not what
// the previous record left behind.
TEST(RecordDecoding, FinalRecordCutShortReadsAsZeros) {
  TableDef def;
  def.fields = {{"N", kInteger}, {"S", kString, 0, 3}};  // records of 1 + 5 + 5 bytes
  def.records = {{0, {Value::Int32(-1), Value::Str("xyz")}}, {0, {Value::Int32(0x01020304), Value::Str("abc")}}};
  // The file size is a 512-byte header, two 768-byte field entries, the first 11-byte record, then
  // 4 bytes of the second: its status byte, N's presence byte and N's two low value bytes (04 03).
  def.dat_size = 512 + 2 * 768 + 11 + 4;  // status, presence and two value bytes of N
  LoadedTable t;
  t.Load(def);
  ASSERT_TRUE(t.Read());
  ASSERT_TRUE(t.Read());
  ASSERT_EQ(t.cells.size(), 2u);
  // The two missing high bytes of N read as zero, giving 0x0304 = 772. Bytes left over from record
  // one's -1 would have given 0xFFFF0304 instead.
  EXPECT_TRUE(SameValue(t.cells[0].value, 0x0304));
  // S's presence byte is missing, so it reads as zero and the field is null.
  EXPECT_TRUE(SameValue(t.cells[1].value, Variant::Null()));
}

// Without ReadOnDemand, LoadFromFile reads every record into sheet 0 and
// skips the rows of records whose status is not wanted.
TEST(RecordDecoding, WholeLoadStoresCellsInTheSheet) {
  TableDef def;
  def.fields = {{"Id", kInteger}, {"Name", kString, 0, 4}};
  def.records = {{0, {Value::Int32(1), Value::Str("one")}},
                  {1, {Value::Int32(2), Value::Str("two")}},
                  {0, {Value::Int32(3), Value::Null()}}};
  // LoadFromFile opens the table by name, so the files go to this test's scratch folder.
  const std::string path = TempPath("whole.dat");
  WriteFiles(BuildTable(def), path);

  TDBISAM reader;
  reader.ReadOnDemand = false;
  reader.LoadFromFile(path);
  // No stream is kept once the whole load has finished.
  EXPECT_EQ(reader.DataStream, nullptr);
  const TSpreadSheet& sheet = reader.Sheets.SheetAt(0);
  // The sheet's caption is the file name without its folder.
  EXPECT_EQ(sheet.Caption, "whole.dat");
  // The deleted second record is not wanted by default and takes no row, so the third record lands
  // in row 1. GetCellValue takes the column first, then the row.
  EXPECT_EQ(sheet.Cells.Count(), 2);
  EXPECT_TRUE(SameValue(sheet.Cells.GetCellValue(0, 0), 1));
  EXPECT_TRUE(SameValue(sheet.Cells.GetCellValue(1, 0), "one"));
  EXPECT_TRUE(SameValue(sheet.Cells.GetCellValue(0, 1), 3));
  // The null Name of the third record is stored as null.
  EXPECT_TRUE(SameValue(sheet.Cells.GetCellValue(1, 1), Variant::Null()));
  EXPECT_FALSE(reader.ReadRecord(0, 0));  // the file was closed after the load
}

}  // namespace
}  // namespace tabdump::testing
