#include "app/database/sqlite_database.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/database/bound_row.h"
#include "runtime/exceptions.h"
#include "runtime/file_names.h"

namespace tabdump {
namespace {

// Every SQLite database file starts with these 16 bytes.
constexpr char kSqliteMagic[] = "SQLite format 3";  // and its terminating zero
static_assert(sizeof kSqliteMagic == 16);

// An existing file that SQLite would not take as a database: refused before
// the library opens it.  An empty file is a database without tables to
// SQLite, and a missing one becomes a new database.
void RefuseNoDatabase(const std::string& file) {
  std::error_code error;
  const std::filesystem::path path = SystemPath(file);
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) return;
  if (std::filesystem::is_directory(status)) {
    throw EFCreateError("The target " + file + " is a folder; /db=sqlite writes a database file.");
  }
  std::ifstream in(path, std::ios::binary);
  char head[sizeof kSqliteMagic] = {};
  in.read(head, sizeof head);
  const std::streamsize got = in.gcount();
  if (!in && !in.eof()) throw EFOpenError("Cannot read the target " + file + ".");
  if (got == 0) return;
  if (got < static_cast<std::streamsize>(sizeof head) || std::memcmp(head, kSqliteMagic, sizeof head) != 0) {
    throw EFCreateError("The target " + file +
                        " is no SQLite database; it is left as it is. /db=sqlite adds tables to a SQLite database "
                        "or makes a new one: name another file.");
  }
}

}  // namespace

void SqliteDatabase::RefuseUnusable(const std::string& file) {
  sqlite::Library();
  RefuseNoDatabase(file);
}

SqliteDatabase::SqliteDatabase(const std::string& file) : api(sqlite::Library()), file_(file) {
  RefuseNoDatabase(file);
  // One thread at a time uses the connection (the one that puts the rows
  // out), so the library's own locking of it can go.
  const int status = api.open_v2(file.c_str(), &handle,
                                 sqlite::kOpenReadWrite | sqlite::kOpenCreate | sqlite::kOpenNoMutex, nullptr);
  if (status != sqlite::kOk) {
    const std::string why = handle != nullptr ? api.errmsg(handle) : "out of memory";
    api.close_v2(handle);
    handle = nullptr;
    throw EFCreateError("Cannot open the database " + file + ": " + why + ".");
  }
  // Another program using the database may hold it for a moment.  Each
  // commit reaches the disk before the next table begins, so that a machine
  // that loses power keeps every table committed; the journal mode stays the
  // database's own.
  Execute("PRAGMA busy_timeout = 5000; PRAGMA synchronous = FULL;");
}

SqliteDatabase::~SqliteDatabase() {
  if (handle != nullptr) api.close_v2(handle);
}

void SqliteDatabase::Fail(const char* doing) const {
  throw EWriteError("The database " + file_ + " failed while " + doing + ": " + api.errmsg(handle) + ".");
}

void SqliteDatabase::Execute(const std::string& sql) {
  if (api.exec(handle, sql.c_str(), nullptr, nullptr, nullptr) != sqlite::kOk) Fail("running SQL");
}

bool SqliteDatabase::HasTable(std::string_view name) {
  static constexpr char kQuery[] = "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE";
  sqlite3_stmt* query = nullptr;
  if (api.prepare_v2(handle, kQuery, -1, &query, nullptr) != sqlite::kOk) Fail("reading its tables");
  api.bind_text64(query, 1, name.empty() ? "" : name.data(), name.size(), sqlite::kTransient, sqlite::kUtf8);
  const bool found = api.step(query) == sqlite::kRow && api.column_int64(query, 0) != 0;
  api.finalize(query);
  return found;
}

std::int64_t SqliteDatabase::CountRows(const std::string& quoted_table) {
  const std::string sql = "SELECT count(*) FROM " + quoted_table;
  sqlite3_stmt* query = nullptr;
  if (api.prepare_v2(handle, sql.c_str(), -1, &query, nullptr) != sqlite::kOk) Fail("counting rows");
  const bool row = api.step(query) == sqlite::kRow;
  const std::int64_t rows = row ? api.column_int64(query, 0) : 0;
  api.finalize(query);
  if (!row) Fail("counting rows");
  return rows;
}

SqliteTableLoad::SqliteTableLoad(SqliteDatabase& database, const std::string& quoted_table, bool replace,
                                 const std::string& create, const std::string& insert)
    : database_(database), api_(database.api) {
  // IMMEDIATE takes the right to write at once, so that a database another
  // program is writing fails here rather than after the rows.
  database_.Execute("BEGIN IMMEDIATE;");
  open_ = true;
  if (replace) database_.Execute("DROP TABLE IF EXISTS " + quoted_table + ";");
  database_.Execute(create);
  if (api_.prepare_v2(database_.handle, insert.c_str(), -1, &insert_, nullptr) != sqlite::kOk) {
    database_.Fail("preparing the rows' insert");
  }
}

SqliteTableLoad::~SqliteTableLoad() {
  if (insert_ != nullptr) api_.finalize(insert_);
  if (open_) api_.exec(database_.handle, "ROLLBACK;", nullptr, nullptr, nullptr);
}

void SqliteTableLoad::Bind(int index, const BoundValue& value) {
  // Texts and BLOBs are used where they lie in the row, which lasts until
  // the row is inserted; Put unbinds them before it returns.
  int status = sqlite::kOk;
  switch (value.type) {
    case BoundType::kNull: status = api_.bind_null(insert_, index); break;
    case BoundType::kInteger: status = api_.bind_int64(insert_, index, value.integer); break;
    case BoundType::kReal: status = api_.bind_double(insert_, index, value.real); break;
    case BoundType::kText:
      // A null pointer would bind NULL, not the empty text.
      status = api_.bind_text64(insert_, index, value.bytes.empty() ? "" : value.bytes.data(), value.bytes.size(),
                                sqlite::kStatic, sqlite::kUtf8);
      break;
    case BoundType::kBlob:
      status = value.bytes.empty() ? api_.bind_zeroblob(insert_, index, 0)
                                   : api_.bind_blob64(insert_, index, value.bytes.data(), value.bytes.size(),
                                                      sqlite::kStatic);
      break;
  }
  if (status != sqlite::kOk) database_.Fail("taking a value");
}

void SqliteTableLoad::Put(std::string_view row) {
  BoundRowReader values(row);
  BoundValue value;
  for (int index = 1; values.Next(value); ++index) Bind(index, value);
  if (api_.step(insert_) != sqlite::kDone) database_.Fail("inserting a row");
  api_.reset(insert_);
  api_.clear_bindings(insert_);
}

void SqliteTableLoad::Commit() {
  api_.finalize(insert_);
  insert_ = nullptr;
  database_.Execute("COMMIT;");
  open_ = false;
}

}  // namespace tabdump
