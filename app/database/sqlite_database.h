// A SQLite database file as the target of a run, and the loading of one
// table into it.  Each table is one transaction: it is there whole after its
// commit, or not at all, also when the run is killed midway (SQLite's
// rollback journal puts the file back as it was when it is next opened).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/database/sqlite_library.h"

namespace tabdump {

class SqliteDatabase {
 public:
  // Opens `file` (UTF-8), making a new database where there is no file.  A
  // file that exists and is no SQLite database is refused (EFCreateError)
  // before the library opens it, so that it is left as it is; EConvertError
  // where the system has no SQLite library.
  explicit SqliteDatabase(const std::string& file);
  // What the constructor refuses before it opens anything: no library, or a
  // file that is no SQLite database.
  static void RefuseUnusable(const std::string& file);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  const std::string& File() const { return file_; }
  // Whether the database has a table of this name (UTF-8), in any letter
  // case of its ASCII letters, as SQLite compares names.
  bool HasTable(std::string_view name);
  // Runs SQL statements; EWriteError with SQLite's words when they fail.
  void Execute(const std::string& sql);
  // The rows of a table, named as SQL quotes it.
  std::int64_t CountRows(const std::string& quoted_table);

  // EWriteError naming the database, what was being done and SQLite's words.
  [[noreturn]] void Fail(const char* doing) const;

  const sqlite::Api& api;
  sqlite3* handle = nullptr;

 private:
  std::string file_;
};

// One table going into the database: created in a transaction of its own,
// filled a row at a time through one prepared INSERT, then committed; a load
// that is not committed is rolled back when it ends.
class SqliteTableLoad {
 public:
  // Begins the transaction, drops the table first with `replace`, creates it
  // with `create` and prepares `insert` (with a parameter a column).
  SqliteTableLoad(SqliteDatabase& database, const std::string& quoted_table, bool replace,
                  const std::string& create, const std::string& insert);
  ~SqliteTableLoad();
  SqliteTableLoad(const SqliteTableLoad&) = delete;
  SqliteTableLoad& operator=(const SqliteTableLoad&) = delete;

  // Inserts a row made of bound values (app/database/bound_row.h).
  void Put(std::string_view row);
  void Commit();

 private:
  void Bind(int index, const struct BoundValue& value);

  SqliteDatabase& database_;
  const sqlite::Api& api_;
  sqlite3_stmt* insert_ = nullptr;
  bool open_ = false;  // the transaction is begun and neither committed nor rolled back
};

}  // namespace tabdump
