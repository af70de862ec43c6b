// /db=sqlite: tables written straight into a SQLite database file, read
// back with the sqlite3 shell, an independent reader.  The database must hold
// what loading the /sql=sqlite script of the same run into sqlite3 gives:
// `.dump` of both is compared, and the storage class of every kind of value
// is checked against SQLite's affinity rules by hand.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/end_to_end_fixture.h"
#include "tests/app/every_type_table.h"
#include "tests/support/sqlite_shell.h"

extern char** environ;

namespace tabdump {
namespace {

using namespace tabdump::testing;
namespace fs = std::filesystem;

class Database : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    if (SqliteProgram().empty()) TABDUMP_MISSING_TOOL("no sqlite3 here");
  }

  // The sqlite3 shell's .dump of a database file.
  std::string Dump(const std::string& db) {
    const CommandResult r = RunCommand(QuoteForShell(SqliteProgram()) + " -batch " + QuoteForShell(Path(db)) + " .dump");
    EXPECT_EQ(r.status, 0) << r.errors;
    return r.output;
  }

  // Loads scripts with sqlite3, one after the other, into a new database.
  void LoadScripts(const std::vector<std::string>& scripts, const std::string& db) {
    fs::remove(Path(db));
    for (const std::string& script : scripts) {
      const CommandResult r = RunCommand(QuoteForShell(SqliteProgram()) + " -batch -bail " + QuoteForShell(Path(db)) +
                                         " <" + QuoteForShell(Path(script)));
      ASSERT_EQ(r.status, 0) << script << ": " << r.errors;
      ASSERT_EQ(r.errors, "") << script;
    }
  }

  // Rows of a query on a database file of the test's folder.
  std::vector<std::vector<std::string>> Query(const std::string& db, const std::string& sql) {
    const SqliteRows rows = RunSqlite(Path(db), sql);
    EXPECT_TRUE(rows.ok) << rows.errors;
    return rows.rows;
  }

  static std::vector<std::vector<std::string>> Rows(std::vector<std::vector<std::string>> rows) { return rows; }
};

// Names (a text each) of a table with `count` records: 1, 2, 3 ...
TableDef Numbered(int count, const std::string& field = "N") {
  TableDef t;
  t.fields = {{field, kInteger}, {"Label", kString, 0, 12}};
  for (int i = 1; i <= count; ++i) t.records.push_back({0, {Value::Int32(i), Value::Str("row " + std::to_string(i))}});
  return t;
}

TEST_F(Database, EveryValueAsTheScriptGivesIt) {
  Write(EveryType());
  const RunResult db = Run({Arg("t.dat"), Arg("t.db"), "/db=sqlite", "/codepage=1252"}, "t.db");
  ASSERT_EQ(db.status, 0) << db.errors;
  EXPECT_EQ(db.errors, "");
  const RunResult script = Run({Arg("t.dat"), Arg("t.sql"), "/sql=sqlite", "/codepage=1252"}, "t.sql");
  ASSERT_EQ(script.status, 0) << script.errors;
  LoadScripts({"t.sql"}, "script.db");
  EXPECT_EQ(Dump("t.db"), Dump("script.db"));

  // The storage classes by SQLite's rules: INTEGER columns hold integers,
  // REAL ones reals, NUMERIC turns a fractional amount into a real, TEXT
  // keeps texts (the unsigned 64-bit digits among them), bytes are BLOBs.
  std::string select = "SELECT ";
  for (const char* column : {"Id", "Order", "User", "count of", "Big", "Huge", "Serial", "Ratio", "Price", "Exact",
                             "Date", "Clock", "Seen", "Ok", "Name", "Notes", "Styled", "Data", "Raw"}) {
    select += std::string(select.size() > 7 ? ", " : "") + "typeof(\"" + column + "\")";
  }
  EXPECT_EQ(Query("t.db", select + " FROM t WHERE Id IN (1, 2, 3) ORDER BY Id;"),
            Rows({{"integer", "integer", "integer", "integer", "integer", "text", "integer", "real", "real", "real",
                   "text", "text", "text", "integer", "text", "text", "text", "blob", "blob"},
                  {"integer", "integer", "integer", "integer", "integer", "text", "integer", "real", "real", "real",
                   "text", "text", "text", "integer", "text", "text", "text", "blob", "blob"},
                  {"integer", "null", "null", "null", "null", "null", "integer", "null", "null", "null", "null",
                   "null", "null", "null", "null", "null", "null", "null", "null"}}));
  EXPECT_EQ(Query("t.db",
                  "SELECT Big, Huge, Ratio = 0.1, Date, Clock, Seen, Ok, Name, Styled, hex(Data), "
                  "hex(Raw) FROM t WHERE Id = 1;"),
            Rows({{"9223372036854775807", "18446744073709551615", "1", "0001-01-01",
                   "00:00:00.001", "9999-12-31 23:59:59.999", "1", "O'Hara \"Dee\" \\ 1",
                   "{\\rtf1 M\xC3\xBCller \xE2\x82\xAC}", "0001FEFF", "4100FF"}}));
  // An empty BLOB is a BLOB of no bytes, an empty text a text.
  EXPECT_EQ(Query("t.db", "SELECT typeof(Price), printf('%.4f', Price), length(Data), typeof(Name), length(Name) "
                          "FROM t WHERE Id = 4 OR Id = 2 ORDER BY Id;"),
            Rows({{"real", "-0.0001", "0", "text", "0"}, {"real", "922337203685477.5000", "", "text", "6"}}));

  // A whole amount in a NUMERIC column is an integer, a whole Float in a
  // REAL column a real, and -0 is 0 as the script's literal -0 is.
  TableDef whole;
  whole.fields = {{"Price", kFloat, kSubCurrency}, {"Ratio", kFloat}};
  whole.records = {{0, {Value::Float(300), Value::Float(3)}}, {0, {Value::Float(-0.0), Value::Float(-0.0)}}};
  Write(whole, "w.dat");
  ASSERT_EQ(Run({Arg("w.dat"), Arg("w.db"), "/db=sqlite"}, "w.db").status, 0);
  ASSERT_EQ(Run({Arg("w.dat"), Arg("w.sql"), "/sql=sqlite"}, "w.sql").status, 0);
  LoadScripts({"w.sql"}, "w-script.db");
  EXPECT_EQ(Dump("w.db"), Dump("w-script.db"));
  EXPECT_EQ(Query("w.db", "SELECT typeof(Price), Price, typeof(Ratio), Ratio, 1 / Ratio FROM w;"),
            Rows({{"integer", "300", "real", "3.0", "0.333333333333333"}, {"integer", "0", "real", "0.0", ""}}));
}

TEST_F(Database, FolderOfTablesAsTheirScriptsGiveThem) {
  fs::create_directories(Path("shop"));
  WriteTable(Numbered(3, "Order"), Path("shop/Order Items.dat"));
  WriteTable(Numbered(2), Path("shop/select.dat"));
  TableDef mixed = EveryType();
  mixed.records.resize(2);
  WriteTable(mixed, Path("shop/MixedCase.DAT"));
  const RunResult db = Run({Arg("shop"), Arg("shop.db"), "/db=sqlite", "/codepage=1252", "/summary"}, "shop.db");
  ASSERT_EQ(db.status, 0) << db.errors;
  EXPECT_EQ(db.errors,
            "MixedCase.DAT: 2 records read, 2 written, 0 deleted and 0 damaged skipped, 0 rejected by the filter; "
            "2 rows in the table \"MixedCase\" of " + Arg("shop.db") + kLineEnd +
            "Order Items.dat: 3 records read, 3 written, 0 deleted and 0 damaged skipped, 0 rejected by the filter; "
            "3 rows in the table \"Order Items\" of " + Arg("shop.db") + kLineEnd +
            "select.dat: 2 records read, 2 written, 0 deleted and 0 damaged skipped, 0 rejected by the filter; "
            "2 rows in the table \"select\" of " + Arg("shop.db") + kLineEnd +
            "3 tables: 3 converted, 0 failed; 7 records read, 7 written" + kLineEnd);
  const RunResult scripts = Run({Arg("shop"), Arg("scripts"), "/sql=sqlite", "/codepage=1252"}, "none");
  ASSERT_EQ(scripts.status, 0) << scripts.errors;
  LoadScripts({"scripts/MixedCase.sql", "scripts/Order Items.sql", "scripts/select.sql"}, "script.db");
  EXPECT_EQ(Dump("shop.db"), Dump("script.db"));
  EXPECT_EQ(Query("shop.db", "SELECT \"Order\", Label FROM \"Order Items\" ORDER BY 1;"),
            Rows({{"1", "row 1"}, {"2", "row 2"}, {"3", "row 3"}}));
}

TEST_F(Database, FiltersFieldListsAndThreadsApply) {
  Write(Numbered(5000));
  const RunResult r = Run({Arg("t.dat"), Arg("t.db"), "/db=sqlite", "/where=N > 4990", "/fields=Label",
                           "/threads=4"}, "t.db");
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(Query("t.db", "SELECT group_concat(Label, '|') FROM t;"),
            Rows({{"row 4991|row 4992|row 4993|row 4994|row 4995|row 4996|row 4997|row 4998|row 4999|row 5000"}}));
}

TEST_F(Database, DeletedRecordsWithTheirFlagAsTheScriptGivesThem) {
  TableDef t = Numbered(3);
  t.records[1].status = 1;
  Write(t);
  ASSERT_EQ(Run({Arg("t.dat"), Arg("t.db"), "/db=sqlite", "/deleted=include"}, "t.db").status, 0);
  ASSERT_EQ(Run({Arg("t.dat"), Arg("t.sql"), "/sql=sqlite", "/deleted=include"}, "t.sql").status, 0);
  LoadScripts({"t.sql"}, "script.db");
  EXPECT_EQ(Dump("t.db"), Dump("script.db"));
  EXPECT_EQ(Query("t.db", "SELECT N, _deleted, typeof(_deleted) FROM t ORDER BY N;"),
            Rows({{"1", "0", "integer"}, {"2", "1", "integer"}, {"3", "0", "integer"}}));
}

TEST_F(Database, ExistingTableIsRefusedUnlessReplaced) {
  Write(Numbered(2));
  ASSERT_EQ(Run({Arg("t.dat"), Arg("t.db"), "/db=sqlite"}, "t.db").status, 0);
  const std::string before = ReadFile(Path("t.db"));
  Write(Numbered(3));
  const RunResult refused = Run({Arg("t.dat"), Arg("t.db"), "/db=sqlite"}, "t.db");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find("The database " + Arg("t.db") +
                                " has a table named \"t\" already: add /replace to replace it, or name another "
                                "database."),
            std::string::npos)
      << refused.output;
  EXPECT_EQ(ReadFile(Path("t.db")), before);

  // Another letter case is the same table to SQLite.
  fs::copy_file(Path("t.dat"), Path("T.dat"));
  EXPECT_EQ(Run({Arg("T.dat"), Arg("t.db"), "/db=sqlite"}, "t.db").status, 1);

  const RunResult replaced = Run({Arg("t.dat"), Arg("t.db"), "/db=sqlite", "/replace"}, "t.db");
  ASSERT_EQ(replaced.status, 0) << replaced.errors;
  EXPECT_EQ(Query("t.db", "SELECT count(*) FROM t;"), Rows({{"3"}}));
  EXPECT_EQ(Query("t.db", "PRAGMA integrity_check;"), Rows({{"ok"}}));
}

// Whatever refuses the run before its first record leaves the target as it
// was: a file that is no database, or no file at all.
TEST_F(Database, RefusalsLeaveTheTargetAsItWas) {
  Write(Numbered(2));
  std::ofstream(Path("notes.txt"), std::ios::binary) << "my notes, not a database\n";
  const RunResult no_database = Run({Arg("t.dat"), Arg("notes.txt"), "/db=sqlite"}, "notes.txt");
  EXPECT_EQ(no_database.status, 1);
  EXPECT_NE(no_database.output.find("The target " + Arg("notes.txt") +
                                    " is no SQLite database; it is left as it is."),
            std::string::npos)
      << no_database.output;
  EXPECT_EQ(no_database.target, "my notes, not a database\n");

  struct Case {
    std::vector<std::string> switches;
    std::string message;
  };
  const Case cases[] = {
      {{"/where=(N >"}, ""},
      {{"/fields=Nothing"}, "None of the fields in /fields= is in the table."},
      {{"/db=postgres"}, "Unknown database \"postgres\": /db= writes into a SQLite database (/db=sqlite)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{Arg("t.dat"), Arg("new.db"), "/db=sqlite"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    const RunResult r = Run(args, "new.db");
    EXPECT_EQ(r.status, 1) << c.switches[0];
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(Path("new.db"))) << c.switches[0];
  }
  // SQLite's own refusal, in its words, leaves the database as it was.
  ASSERT_TRUE(RunSqlite(Path("other.db"), "CREATE TABLE x (a); CREATE INDEX t ON x (a);").ok);
  const std::string before = Dump("other.db");
  const RunResult clash = Run({Arg("t.dat"), Arg("other.db"), "/db=sqlite"}, "other.db");
  EXPECT_EQ(clash.status, 1);
  EXPECT_NE(clash.output.find("The database " + Arg("other.db") +
                              " failed while running SQL: there is already an index named t."),
            std::string::npos)
      << clash.output;
  EXPECT_EQ(Dump("other.db"), before);

  const RunResult to_stdout = Run({Arg("t.dat"), "-", "/db=sqlite"}, "none");
  EXPECT_EQ(to_stdout.status, 1);
  EXPECT_EQ(to_stdout.output, "");
}

// A table that fails midway is rolled back whole; the tables before and after
// it are in the database.  A failed /replace keeps the table it would have
// replaced.
TEST_F(Database, TableThatFailsIsRolledBackAndTheOthersGoOn) {
  fs::create_directories(Path("shop"));
  WriteTable(Numbered(3), Path("shop/a.dat"));
  TableDef bad = Numbered(3000);
  bad.records[1999].values[1] = Value::Str("M\xFCller");  // not UTF-8, and no /codepage
  WriteTable(bad, Path("shop/b.dat"));
  WriteTable(Numbered(4), Path("shop/c.dat"));
  const RunResult r = Run({Arg("shop"), Arg("shop.db"), "/db=sqlite"}, "shop.db");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("b.dat:" + kLineEnd), std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("Record 2000, field \"Label\": the text is not valid UTF-8"), std::string::npos)
      << r.errors;
  EXPECT_EQ(Query("shop.db", "SELECT name FROM sqlite_master ORDER BY name;"), Rows({{"a"}, {"c"}}));
  EXPECT_EQ(Query("shop.db", "SELECT (SELECT count(*) FROM a), (SELECT count(*) FROM c);"), Rows({{"3", "4"}}));

  WriteTable(Numbered(2), Path("b.dat"));
  ASSERT_EQ(Run({Arg("b.dat"), Arg("shop.db"), "/db=sqlite"}, "shop.db").status, 0);
  const RunResult replace = Run({Arg("shop/b.dat"), Arg("shop.db"), "/db=sqlite", "/replace"}, "shop.db");
  EXPECT_EQ(replace.status, 1);
  EXPECT_EQ(Query("shop.db", "SELECT group_concat(Label, '|') FROM b;"), Rows({{"row 1|row 2"}}));
  EXPECT_EQ(Query("shop.db", "PRAGMA integrity_check;"), Rows({{"ok"}}));
}

// The losses are told as for every other output form, /strict refuses them
// (the table rolled back), and a value SQLite cannot store ends the table
// with the record and the field named.
TEST_F(Database, WarningsStrictAndRefusedValuesAsInTheScript) {
  TableDef memo;
  memo.fields = {{"Id", kInteger}, {"Notes", kBlob, kSubMemo}};
  memo.records = {{0, {Value::Int32(1), Value::Blob("lost")}}};
  Write(memo);
  std::filesystem::remove(Path("t.blb"));
  const RunResult warned = Run({Arg("t.dat"), Arg("t.db"), "/db=sqlite"}, "t.db");
  EXPECT_EQ(warned.status, 0) << warned.output;
  EXPECT_EQ(warned.errors, "Warning: t.dat: the table has BLOB fields but its BLOB file t.blb is missing (1 value, "
                           "the first in record 1); memo and BLOB fields are written empty." + kLineEnd);
  EXPECT_EQ(Query("t.db", "SELECT Id, quote(Notes) FROM t;"), Rows({{"1", "''"}}));
  const RunResult strict = Run({Arg("t.dat"), Arg("strict.db"), "/db=sqlite", "/strict"}, "strict.db");
  EXPECT_EQ(strict.status, 1);
  EXPECT_NE(strict.output.find("t.blb is missing (1 value, the first in record 1); /strict ends the run."),
            std::string::npos)
      << strict.output;
  EXPECT_EQ(Query("strict.db", "SELECT count(*) FROM sqlite_master;"), Rows({{"0"}}));

  TableDef nan;
  nan.fields = {{"Ratio", kFloat}};
  nan.records = {{0, {Value::Float(1.5)}}, {0, {Value::Float(std::numeric_limits<double>::quiet_NaN())}}};
  Write(nan, "nan.dat");
  const RunResult refused = Run({Arg("nan.dat"), Arg("t.db"), "/db=sqlite"}, "t.db");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find("Record 2, field \"Ratio\": NaN (not a number) cannot be stored in SQLite."),
            std::string::npos)
      << refused.output;
  EXPECT_EQ(Query("t.db", "SELECT name FROM sqlite_master;"), Rows({{"t"}}));
}

// A run killed while a large table goes in leaves a database that opens and
// is sound, with the tables committed before and nothing of that one.
TEST_F(Database, KilledRunLeavesTheCommittedTables) {
  if (kUnderWine) GTEST_SKIP() << "the native program only";
  fs::create_directories(Path("shop"));
  WriteTable(Numbered(10), Path("shop/a.dat"));
  TableDef big;
  big.fields = {{"N", kInteger}, {"Text", kString, 0, 200}};
  const std::string filler(180, 'x');
  for (int i = 0; i < 200000; ++i) big.records.push_back({0, {Value::Int32(i), Value::Str(filler)}});
  WriteTable(big, Path("shop/b.dat"));

  const std::string program = TABDUMP_EXE, source = Path("shop"), target = Path("shop.db");
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(source.c_str()),
                          const_cast<char*>(target.c_str()), const_cast<char*>("/db=sqlite"), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  // Once the file has grown by several MB, table b's rows are being written:
  // table a (a page or two) is committed before that table begins.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::error_code error;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto size = fs::file_size(target, error);
    if (!error && size > (8u << 20)) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it could be killed; make table b larger";

  EXPECT_EQ(Query("shop.db", "PRAGMA integrity_check;"), Rows({{"ok"}}));
  EXPECT_EQ(Query("shop.db", "SELECT name FROM sqlite_master;"), Rows({{"a"}}));
  EXPECT_EQ(Query("shop.db", "SELECT count(*), sum(N) FROM a;"), Rows({{"10", "55"}}));
}

}  // namespace
}  // namespace tabdump
