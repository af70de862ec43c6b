// Every record slot of the table file accounted for: the live records past a
// stale header count (warned, refused by /strict, written by /allrecords),
// the summary's counts adding up to the slots read, deleted records written
// on request with a flag column (/deleted=include, /deleted=only) in every
// output form and loaded by the real databases; and the Time values of 24
// hours or more, which the text forms cannot show.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/end_to_end_fixture.h"
#include "tests/support/mariadb_server.h"
#include "tests/support/postgres_server.h"
#include "tests/support/sqlite_shell.h"

namespace tabdump::testing {
namespace {

// Id (Integer) alone: records of 6 bytes (status, presence, 4 value bytes)
// after 512 + 768 bytes of header and descriptor.
TableDef Ids(int count, const std::vector<int>& deleted = {}, const std::vector<int>& damaged = {}) {
  TableDef t;
  t.fields = {{"Id", kInteger}};
  for (int i = 1; i <= count; ++i) {
    std::uint8_t status = 0;
    for (const int d : deleted) status = d == i ? 1 : status;
    for (const int d : damaged) status = d == i ? 2 : status;
    t.records.push_back({status, {Value::Int32(i)}});
  }
  return t;
}

std::string Lines(int from, int to) {
  std::string lines;
  for (int i = from; i <= to; ++i) lines += std::to_string(i) + "\r\n";
  return lines;
}

// A header that counts 6 of 10 live records, as a crash of the writing
// program leaves it.
TEST_F(EndToEnd, LiveRecordsPastAStaleCount) {
  TableDef stale = Ids(10);
  stale.record_count = 6;
  // The same, with record 10 cut after 3 of its 6 bytes: still a live
  // record by its status byte, and a partial one.
  TableDef cut = stale;
  cut.dat_size = 512 + 768 + 9 * 6 + 3;
  // Deleted and damaged records after the count are counted as skipped, not
  // as lost.
  TableDef mixed = Ids(10, {8}, {9});
  mixed.record_count = 6;
  const std::string warning =
      "Warning: t.dat: 4 live records lie past the 6 records the header counts (the first in record 7); they are "
      "not written; /allrecords writes them." + kLineEnd;
  struct Case {
    const char* label;
    TableDef table;
    std::vector<std::string> switches;
    int status;
    std::string target;
    std::string errors;
  };
  const std::vector<Case> cases = {
      {"warned and counted", stale, {"/summary"}, 0, Lines(1, 6),
       warning + "t.dat: 10 records read, 6 written, 0 deleted and 0 damaged skipped, 0 rejected by the filter, 4 live "
                 "past the header's count not written" + kLineEnd},
      {"/allrecords writes them", stale, {"/allrecords", "/summary"}, 0, Lines(1, 10),
       "t.dat: 10 records read, 10 written, 0 deleted and 0 damaged skipped, 0 rejected by the filter" + kLineEnd},
      {"/allrecords under /strict", stale, {"/ALLRECORDS", "/strict"}, 0, Lines(1, 10), ""},
      {"a filter: the count ends the loop at its sixth line", stale, {"/where=Id > 2", "/summary"}, 0, Lines(3, 8),
       "Warning: t.dat: 2 live records lie past the 6 records the header counts (the first in record 9); they are "
       "not written; /allrecords writes them." + kLineEnd +
           "t.dat: 10 records read, 6 written, 0 deleted and 0 damaged skipped, 2 rejected by the filter, 2 live "
           "past the header's count not written" + kLineEnd},
      {"deleted and damaged past the count", mixed, {"/summary"}, 0, Lines(1, 6),
       "Warning: t.dat: 2 live records lie past the 6 records the header counts (the first in record 7); they are "
       "not written; /allrecords writes them." + kLineEnd +
           "t.dat: 10 records read, 6 written, 1 deleted and 1 damaged skipped, 0 rejected by the filter, 2 live "
           "past the header's count not written" + kLineEnd},
      {"a partial record past the count", cut, {"/summary"}, 0, Lines(1, 6),
       "Warning: t.dat: the file ends inside its last record, record 10, of which it holds only 3 bytes." +
           kLineEnd + warning + "t.dat: 10 records read, 6 written, 0 deleted and 0 damaged skipped, 0 rejected by the filter, "
           "4 live past the header's count not written, a final partial record" + kLineEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const RunResult r = Convert(c.table, c.switches);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_EQ(r.target, c.target);
    EXPECT_EQ(r.errors, c.errors);
  }
  // /strict refuses the lost records once the lines up to the count are out.
  const RunResult strict = Convert(stale, {"/strict"});
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(strict.target, Lines(1, 6));
  EXPECT_TRUE(strict.output.starts_with(ReportHead("EDataLoss"))) << strict.output;
  EXPECT_TRUE(strict.output.ends_with("t.dat: 4 live records lie past the 6 records the header counts (the first in "
                                      "record 7); /strict ends the run." + kLineEnd))
      << strict.output;
}

// A sound table whose last slots hold deleted records: every slot is read
// and counted once, by what became of it.
TEST_F(EndToEnd, EverySlotOfASoundTableCounted) {
  // 15 deleted: ten scattered, the last five slots.
  const TableDef t = Ids(1500, {3, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1496, 1497, 1498, 1499, 1500});
  ASSERT_FALSE(t.record_count.has_value());  // the header counts the 1,485 live records
  const RunResult r = Convert(t, {"/summary", "/fields=Id"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "t.dat: 1,500 records read, 1,485 written, 15 deleted and 0 damaged skipped, 0 rejected by the "
                      "filter" + kLineEnd);
  EXPECT_TRUE(r.target.ends_with("\r\n1494\r\n1495\r\n"));
  // The same with a damaged record, under a filter that keeps fewer records
  // than the header counts, so that the file's end stops the loop.
  const TableDef damaged = Ids(1500, {3, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1496, 1497, 1498, 1499}, {1000});
  const RunResult f = Convert(damaged, {"/summary", "/where=Id > 750"});
  EXPECT_EQ(f.status, 0);
  // Written: Ids 751 to 1,500 (750) less the deleted 800, 900, 1,496 to 1,499
  // and the damaged 1,000: 743.  Rejected: Ids 1 to 750 less the deleted 3,
  // 100, ..., 700: 742.  743 + 14 + 1 + 742 = 1,500.
  EXPECT_EQ(f.errors, "t.dat: 1,500 records read, 743 written, 14 deleted and 1 damaged skipped, 742 rejected by the "
                      "filter" + kLineEnd);
}

// Id, Name and Active, with a live record, a deleted one, a damaged one, a
// live one with nulls and another deleted one.  The header counts the two
// live records.
TableDef WithDeleted() {
  TableDef t;
  t.fields = {{"Id", kInteger}, {"Name", kString, 0, 6}, {"Active", kBoolean}};
  t.records = {{0, {Value::Int32(1), Value::Str("ann"), Value::Bool(true)}},
               {1, {Value::Int32(2), Value::Str("bob"), Value::Bool(false)}},
               {2, {Value::Int32(3), Value::Str("cy"), Value::Bool(true)}},
               {0, {Value::Int32(4), Value::Null(), Value::Null()}},
               {1, {Value::Int32(5), Value::Str("d,e"), Value::Bool(true)}}};
  return t;
}

TEST_F(EndToEnd, DeletedRecordsOnRequestInEveryForm) {
  struct Case {
    const char* label;
    std::vector<std::string> switches;
    std::string target;
    std::string errors;
  };
  const std::vector<Case> cases = {
      {"text, include", {"/deleted=include", "/summary"},
       "1\tann\t1\t0\r\n2\tbob\t0\t1\r\n4\t\t\t0\r\n5\td,e\t1\t1\r\n",
       "t.dat: 5 records read, 4 written, 0 deleted and 1 damaged skipped, 0 rejected by the filter" + kLineEnd},
      {"text, only, with the header and type lines", {"/DELETED=Only", "/h", "/f", "/summary"},
       "Id\tName\tActive\t_deleted\r\nI\tS\tB\tB\r\n2\tbob\t0\t1\r\n5\td,e\t1\t1\r\n",
       "t.dat: 5 records read, 2 written, 2 live, 0 deleted and 1 damaged skipped, 0 rejected by the filter" +
           kLineEnd},
      {"text, a field list and a filter", {"/deleted=include", "/fields=Name", "/where=Id > 1", "/summary"},
       "bob\t1\r\n\t0\r\nd,e\t1\r\n",
       "t.dat: 5 records read, 3 written, 0 deleted and 1 damaged skipped, 1 rejected by the filter" + kLineEnd},
      {"fixed width", {"/deleted=include", "/fixed", "/fields=Id", "/delimiter=|"},
       "               1|0       \r\n               2|1       \r\n               4|0       \r\n"
       "               5|1       \r\n",
       ""},
      {"CSV", {"/deleted=include", "/csv"},
       "Id,Name,Active,_deleted\r\n1,ann,true,false\r\n2,bob,false,true\r\n4,,,false\r\n5,\"d,e\",true,true\r\n", ""},
      {"JSON Lines", {"/deleted=only", "/json"},
       "{\"Id\":2,\"Name\":\"bob\",\"Active\":false,\"_deleted\":true}\n"
       "{\"Id\":5,\"Name\":\"d,e\",\"Active\":true,\"_deleted\":true}\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const RunResult r = Convert(WithDeleted(), c.switches);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.target, c.target);
    EXPECT_EQ(r.errors, c.errors);
  }
  // The whole file is read: no stale count stops /deleted.
  TableDef stale = WithDeleted();
  stale.record_count = 1;
  const RunResult r = Convert(stale, {"/deleted=include", "/fields=Id", "/strict"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.target, "1\t0\r\n2\t1\r\n4\t0\r\n5\t1\r\n");

  const RunResult bad = Convert(WithDeleted(), {"/deleted=yes"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_TRUE(bad.output.ends_with("Unknown /deleted= value \"yes\": use /deleted=include or /deleted=only." +
                                   kLineEnd)) << bad.output;
  EXPECT_EQ(bad.target, r.target);  // refused before the target is touched
}

// The deleted records of WithDeleted() and the live ones into the real
// databases: ids with their flag, in the column type each gives a Boolean.
class DeletedRecordsLoad : public EndToEnd {
 protected:
  // recovered.dat into recovered.sql (a table "recovered") with
  // /sql=dialect /deleted=include.
  RunResult Script(const std::string& dialect) {
    Write(WithDeleted(), "recovered.dat");
    return Run({Arg("recovered.dat"), Arg("recovered.sql"), "/sql=" + dialect, "/deleted=include"}, "recovered.sql");
  }
};

TEST_F(DeletedRecordsLoad, IntoSqlite) {
  TABDUMP_NEED_SQLITE();
  const RunResult r = Script("sqlite");
  ASSERT_EQ(r.status, 0) << r.output << r.errors;
  const SqliteRows rows =
      RunSqlite(Path("t.db"), ".read " + Path("recovered.sql") +
                                  "\nSELECT Id, typeof(_deleted) || ':' || _deleted FROM recovered ORDER BY Id;");
  ASSERT_TRUE(rows.ok) << rows.errors << "\n" << r.target;
  EXPECT_EQ(rows.rows, (std::vector<std::vector<std::string>>{
                           {"1", "integer:0"}, {"2", "integer:1"}, {"4", "integer:0"}, {"5", "integer:1"}}));
}

TEST_F(DeletedRecordsLoad, IntoPostgres) {
  TABDUMP_NEED_POSTGRES(server);
  const RunResult r = Script("postgres");
  ASSERT_EQ(r.status, 0) << r.output << r.errors;
  const PgRows rows = server->Query("DROP TABLE IF EXISTS recovered;\n\\i " + Path("recovered.sql") +
                                    "\nSELECT \"Id\", \"_deleted\"::text, pg_typeof(\"_deleted\")::text FROM recovered "
                                    "ORDER BY 1;");
  ASSERT_TRUE(rows.ok) << rows.errors << "\n" << r.target;
  EXPECT_EQ(rows.rows, (std::vector<PgRow>{{"1", "false", "boolean"}, {"2", "true", "boolean"},
                                           {"4", "false", "boolean"}, {"5", "true", "boolean"}}));
  // CSV's true and false go into a boolean column by COPY.
  const RunResult csv = Run({Arg("recovered.dat"), Arg("out.csv"), "/csv", "/deleted=only"}, "out.csv");
  ASSERT_EQ(csv.status, 0) << csv.output << csv.errors;
  const PgRows copied = server->Query(
      "DROP TABLE IF EXISTS recovered_csv;\nCREATE TABLE recovered_csv (\"Id\" integer, \"Name\" text, \"Active\" "
      "boolean, _deleted boolean);\n\\copy recovered_csv FROM '" + Path("out.csv") + "' (FORMAT csv, " +
      server->HeaderOption() + ")\nSELECT \"Id\", \"Name\", \"Active\"::text, _deleted::text FROM recovered_csv ORDER BY 1;");
  ASSERT_TRUE(copied.ok) << copied.errors << "\n" << csv.target;
  EXPECT_EQ(copied.rows, (std::vector<PgRow>{{"2", "bob", "false", "true"}, {"5", "d,e", "true", "true"}}));
}

TEST_F(DeletedRecordsLoad, IntoMariaDb) {
  TABDUMP_NEED_MARIADB(server);
  const RunResult r = Script("mysql");
  ASSERT_EQ(r.status, 0) << r.output << r.errors;
  const std::string database = server->NewDatabase();
  const CommandResult load = server->Sql(r.target, database);
  ASSERT_EQ(load.status, 0) << load.errors << "\n" << r.target;
  // MariaDB's BOOLEAN is TINYINT(1).
  const MariaDbRows rows = server->Query(
      "SELECT `Id`, `_deleted`, COLUMN_TYPE FROM recovered, information_schema.COLUMNS WHERE TABLE_SCHEMA = "
      "DATABASE() AND TABLE_NAME = 'recovered' AND COLUMN_NAME = '_deleted' ORDER BY `Id`;",
      database);
  ASSERT_TRUE(rows.ok) << rows.errors;
  EXPECT_EQ(rows.rows, (std::vector<MariaDbRow>{{"1", "0", "tinyint(1)"}, {"2", "1", "tinyint(1)"},
                                                {"4", "0", "tinyint(1)"}, {"5", "1", "tinyint(1)"}}));
}

// The flag column takes a name no field of the table has in any letter case.
TEST_F(EndToEnd, DeletedFlagNameAvoidsTheTablesFields) {
  struct Case {
    std::vector<std::string> names;
    std::string header;
  };
  const std::vector<Case> cases = {
      {{"Id", "_Deleted"}, "Id\t_Deleted\t_deleted2"},
      {{"_DELETED", "_deleted2", "x"}, "_DELETED\t_deleted2\tx\t_deleted3"},
      {{"_deleted2", "deleted"}, "_deleted2\tdeleted\t_deleted"},
  };
  for (const Case& c : cases) {
    TableDef t;
    std::vector<Value> values;
    for (const std::string& name : c.names) {
      t.fields.push_back({name, kInteger});
      values.push_back(Value::Int32(1));
    }
    t.records = {{1, values}};
    const RunResult r = Convert(t, {"/deleted=only", "/h"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.target.substr(0, r.target.find("\r\n")), c.header);
  }
  // SQLite takes names without letter case: the script loads.
  TABDUMP_NEED_SQLITE();
  TableDef t;
  t.fields = {{"_DELETED", kInteger}};
  t.records = {{1, {Value::Int32(7)}}, {0, {Value::Int32(8)}}};
  const RunResult r = ToSql(t, "sqlite", {"/deleted=include"});
  ASSERT_EQ(r.status, 0) << r.output << r.errors;
  const SqliteRows rows = RunSqlite(Path("t.db"), ".read " + Path("t.sql") +
                                                      "\nSELECT \"_DELETED\", \"_deleted2\" FROM t ORDER BY 1;");
  ASSERT_TRUE(rows.ok) << rows.errors;
  EXPECT_EQ(rows.rows, (std::vector<std::vector<std::string>>{{"7", "1"}, {"8", "0"}}));
}

// A Time of 24 hours or more: the text forms write what they wrote before,
// and say so; /strict refuses it; a SQL script refuses it as before.
TEST_F(EndToEnd, TimeOfADayOrMoreIsWarned) {
  constexpr std::uint32_t kHour = 3'600'000;
  TableDef t;
  t.fields = {{"Id", kInteger}, {"Clock", kTime}};
  t.records = {{0, {Value::Int32(1), Value::Time(kHour)}},
               {0, {Value::Int32(2), Value::Time(25 * kHour)}},
               {0, {Value::Int32(3), Value::Time(24 * kHour - 1)}},
               {0, {Value::Int32(4), Value::Time(48 * kHour + 2000)}}};
  const std::string warning =
      "Warning: t.dat: 2 Time values are damaged: 24 hours or more, which a time of day cannot show (the first in "
      "record 2); CSV and JSON write the time of day without the whole days, the text output a date and time "
      "counted from 1899-12-30." + kLineEnd;
  struct Case {
    const char* label;
    std::vector<std::string> switches;
    std::string target;
  };
  const std::vector<Case> cases = {
      {"text", {}, "1\t01:00:00\r\n2\t1899-12-31 01:00:00\r\n3\t23:59:59\r\n4\t1900-01-01 00:00:02\r\n"},
      {"CSV", {"/csv"}, "Id,Clock\r\n1,01:00:00\r\n2,01:00:00\r\n3,23:59:59.999\r\n4,00:00:02\r\n"},
      {"JSON", {"/json"},
       "{\"Id\":1,\"Clock\":\"01:00:00\"}\n{\"Id\":2,\"Clock\":\"01:00:00\"}\n{\"Id\":3,\"Clock\":\"23:59:59.999\"}\n"
       "{\"Id\":4,\"Clock\":\"00:00:02\"}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const RunResult r = Convert(t, c.switches);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.target, c.target);
    EXPECT_EQ(r.errors, warning);
    std::vector<std::string> strict = c.switches;
    strict.push_back("/strict");
    const RunResult s = Convert(t, strict);
    EXPECT_EQ(s.status, 1);
    EXPECT_TRUE(s.output.ends_with("t.dat: 1 Time value is damaged: 24 hours or more, which a time of day cannot "
                                   "show (the first in record 2); /strict ends the run." + kLineEnd))
        << s.output;
  }
  const RunResult sql = ToSql(t, "postgres");
  EXPECT_EQ(sql.status, 1);
  EXPECT_NE(sql.output.find("90000000 milliseconds after midnight lies beyond the day"), std::string::npos) << sql.output;
}

}  // namespace
}  // namespace tabdump::testing
