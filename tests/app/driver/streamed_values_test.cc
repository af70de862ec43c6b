// A BLOB value too large to hold is streamed: walked twice a block at a time,
// the line handed on in parts.  Streaming must change nothing but memory: each
// form, run once holding every value and once streaming the large ones, must
// give the same lines, count the same losses and fail alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/driver/conversion.h"
#include "app/driver/export_table.h"
#include "app/driver/record_loop.h"
#include "tests/support/table_writer.h"

namespace tabdump {
namespace {

using testing::BlobShape;
using testing::FieldDef;
using testing::TableDef;
using testing::Value;

// A line as its target gets it: the parts and the rest, joined.
class CollectedLines : public LineOut {
 public:
  void Put(std::string_view line) override {
    lines.push_back(pending + std::string(line));
    pending.clear();
  }
  void PutPart(std::string_view part) override {
    pending += part;
    ++parts;
  }
  std::vector<std::string> lines;
  std::string pending;  // parts of a line that never ended
  int parts = 0;
};

struct Outcome {
  std::vector<std::string> lines;
  std::string cut_line;
  std::string error;
  int parts = 0;
  RunTally tally;
  TDBISAMLoadReport report;
};

Outcome Convert(const std::string& table, RunSettings settings, LargeValues large_values) {
  settings.SourceFile = table;
  settings.TargetFile = table + ".out";
  const std::optional<CodePage> code_page = ChosenCodePage(settings.CodePage);
  TA reading(table, settings.FilterText);
  Conversion run(settings, code_page, reading);
  CollectedLines out;
  const LoopReading loop{reading, run.tally, run.table_name, settings.Strict, large_values};
  Outcome outcome;
  try {
    if (settings.Sql) {
      SqlRows rows{*settings.Sql, run.writer, run.columns, out, {}};
      ConvertRecords(loop, rows, {});
    } else if (settings.Json) {
      JsonRows rows{run.writer, run.columns, run.json_keys, out, {}};
      ConvertRecords(loop, rows, {});
    } else {
      LineBuilder builder(settings.Delimiter, settings.Qualifier, settings.FixedWidth, code_page.has_value());
      TextRows rows{builder, run.writer, run.columns, settings.RecordSeparator, out};
      ConvertRecords(loop, rows, {});
    }
  } catch (const std::exception& e) {
    outcome.error = e.what();
  }
  outcome.lines = out.lines;
  outcome.cut_line = out.pending;
  outcome.parts = out.parts;
  outcome.tally = run.tally;
  outcome.report = reading.Reader().LoadReport;
  return outcome;
}

std::string Repeat(std::string_view unit, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += unit;
  return text;
}

// Values of every size on either side of the limit, a damaged chain, and two
// large values in one record, one of them of 3 MB.  `text` makes a memo's text of about that many
// bytes; its characters of several bytes fall across the blocks' ends.
TableDef BlobTable(const std::function<std::string(std::size_t)>& text) {
  TableDef t;
  t.fields = {{"Id", testing::kInteger}, {"Memo", testing::kBlob, testing::kSubMemo},
              {"Pic", testing::kBlob, testing::kSubBinary}, {"Tail", testing::kString, 0, 10}};
  std::string bytes;
  for (int i = 0; i < 400'001; ++i) bytes += static_cast<char>(i * 7 % 256);
  const std::size_t large = 2 * kHeldValueLimit + 1001;
  BlobShape short_chain;
  short_chain.total_length = static_cast<std::int32_t>(large + 300'000);
  auto record = [](int id, Value memo, Value pic) {
    return testing::RecordDef{0, {Value::Int32(id), std::move(memo), std::move(pic), Value::Str("end")}};
  };
  t.records = {
      record(1, Value::Blob(""), Value::Null()),
      record(2, Value::Blob(text(100)), Value::Blob("\x89PNG")),
      record(3, Value::Blob(text(100'000)), Value::Null()),
      record(4, Value::Blob(text(large)), Value::Blob(bytes.substr(0, 5))),
      record(5, Value::Blob(text(large), short_chain), Value::Null()),
      record(6, Value::Null(), Value::Blob(bytes)),
      record(7, Value::Blob(text(3 << 20)), Value::Blob(bytes.substr(1))),
  };
  return t;
}

// UTF-8 with every character the forms escape or quote, and characters of
// two, three and four bytes after an odd start.
std::string Utf8Text(std::size_t bytes) {
  return "x" + Repeat("\xE2\x82\xAC \"q\" 'a' \\ \t\r\n||<>\x1A \xC3\xA4\xF0\x9D\x84\x9E,", bytes);
}

// Shift-JIS (code page 932): pairs, a pair whose trail byte is a backslash,
// and a lead byte whose pair is broken by a space.
std::string ShiftJisText(std::size_t bytes) {
  return "y" + Repeat("\x82\xA0\x95\x5C \"a\"\r\n\x81 ok,", bytes);
}

class StreamedValues : public ::testing::Test {
 protected:
  std::string Write(const TableDef& def) {
    const auto dir = std::filesystem::path(TABDUMP_TEST_TMP) / "streamed" /
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "t.dat").string();
    testing::WriteTable(def, path);
    return path;
  }

  // The same run holding and streaming: the same lines, losses and failure.
  static void ExpectSameBothWays(const std::string& table, const RunSettings& settings, const std::string& what) {
    const Outcome held = Convert(table, settings, LargeValues::kHold);
    const Outcome streamed = Convert(table, settings, LargeValues::kStream);
    EXPECT_EQ(held.parts, 0) << what;
    EXPECT_GT(streamed.parts, 0) << what << ": nothing was streamed";
    EXPECT_EQ(held.error, streamed.error) << what;
    ASSERT_EQ(held.lines.size(), streamed.lines.size()) << what;
    for (std::size_t i = 0; i < held.lines.size(); ++i) {
      EXPECT_TRUE(held.lines[i] == streamed.lines[i]) << what << ": line " << i + 1 << " differs";
    }
    EXPECT_EQ(held.tally.written, streamed.tally.written) << what;
    EXPECT_EQ(held.tally.replaced.Count, streamed.tally.replaced.Count) << what;
    EXPECT_EQ(held.tally.replaced.FirstRecord, streamed.tally.replaced.FirstRecord) << what;
    EXPECT_EQ(held.report.BlobDamaged.Count, streamed.report.BlobDamaged.Count) << what;
    EXPECT_EQ(held.report.BlobDamaged.FirstRecord, streamed.report.BlobDamaged.FirstRecord) << what;
  }
};

RunSettings Text() { return {}; }
RunSettings Qualified(std::string qualifier, bool fixed) {
  RunSettings s;
  s.Qualifier = std::move(qualifier);
  s.FixedWidth = fixed;
  return s;
}
RunSettings Csv(std::string delimiter) {
  RunSettings s;
  s.Csv = true;
  s.Delimiter = std::move(delimiter);
  s.RecordSeparator = "\n";
  return s;
}
RunSettings Sql(SqlDialect dialect) {
  RunSettings s;
  s.Sql = dialect;
  return s;
}
RunSettings Json() {
  RunSettings s;
  s.Json = true;
  return s;
}
RunSettings WithCodePage(RunSettings s, std::string code_page) {
  s.CodePage = std::move(code_page);
  return s;
}

TEST_F(StreamedValues, EveryFormWritesAStreamedValueAsItWritesItHeld) {
  const std::string table = Write(BlobTable(Utf8Text));
  const std::pair<const char*, RunSettings> forms[] = {
      {"text", Text()},
      {"text qualified, fixed width", Qualified("\"", true)},
      {"text with a qualifier of two characters", Qualified("<>", false)},
      {"CSV", Csv(",")},
      {"CSV with a delimiter of two characters", Csv("||")},
      {"SQLite", Sql(SqlDialect::kSqlite)},
      {"PostgreSQL", Sql(SqlDialect::kPostgres)},
      {"MySQL", Sql(SqlDialect::kMysql)},
      {"JSON", Json()},
      {"JSON, UTF-8 read as a code page", WithCodePage(Json(), "65001")},
  };
  for (const auto& [what, settings] : forms) ExpectSameBothWays(table, settings, what);
}

TEST_F(StreamedValues, ACodePagesCharactersCutBetweenBlocksConvertWhole) {
  const std::string table = Write(BlobTable(ShiftJisText));
  const std::pair<const char*, RunSettings> forms[] = {
      {"text", WithCodePage(Text(), "932")},
      {"text qualified, fixed width", WithCodePage(Qualified("'", true), "932")},
      {"CSV", WithCodePage(Csv(","), "932")},
      {"SQLite", WithCodePage(Sql(SqlDialect::kSqlite), "932")},
      {"JSON", WithCodePage(Json(), "932")},
  };
  for (const auto& [what, settings] : forms) ExpectSameBothWays(table, settings, what);
  // The broken pairs are counted once a value, from the first record with one.
  const Outcome streamed = Convert(table, WithCodePage(Text(), "932"), LargeValues::kStream);
  EXPECT_EQ(streamed.tally.replaced.FirstRecord, 2);
  EXPECT_EQ(streamed.report.BlobDamaged.Count, 1);
  EXPECT_EQ(streamed.report.BlobDamaged.FirstRecord, 5);
}

TEST_F(StreamedValues, AValueTheFilterReadsIsStreamedFromWhereItIsHeld) {
  const std::string table = Write(BlobTable(Utf8Text));
  RunSettings settings = Csv(",");
  settings.FilterText = "(ISNULL([Memo]) OR (1 = 1)) AND (ISNULL([Pic]) OR (1 = 1))";
  ExpectSameBothWays(table, settings, "CSV, filtered");
}

// Values that a form refuses, or a loss under /strict, end the run at the
// same record; a line that had begun going out ends where a value ends.
TEST_F(StreamedValues, RefusalsComeAtTheSameRecord) {
  TableDef t = BlobTable(Utf8Text);
  t.records.resize(4);
  t.records.push_back(testing::RecordDef{
      0, {Value::Int32(8), Value::Blob(Utf8Text(kHeldValueLimit + 10)),
          Value::Null(), Value::Str("end")}});
  t.records.back().values[1] = Value::Blob(Utf8Text(kHeldValueLimit + 10) + std::string("\0\xFF", 2));
  const std::string table = Write(t);
  for (const SqlDialect dialect : {SqlDialect::kPostgres, SqlDialect::kSqlite, SqlDialect::kMysql}) {
    ExpectSameBothWays(table, Sql(dialect), "refused in SQL");
  }
  ExpectSameBothWays(table, Json(), "refused in JSON");
  RunSettings strict = WithCodePage(Text(), "65001");
  strict.Strict = true;
  ExpectSameBothWays(table, strict, "strict");
  const Outcome refused = Convert(table, Sql(SqlDialect::kPostgres), LargeValues::kStream);
  EXPECT_EQ(refused.error.rfind("Record 5, field \"Memo\": the text ", 0), 0u) << refused.error;
  EXPECT_EQ(refused.cut_line, "") << "the refused record's line never began";
}

}  // namespace
}  // namespace tabdump
