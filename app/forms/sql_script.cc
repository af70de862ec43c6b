/*
 * Builds the SQL load script of one table. The constructor makes all the fixed text: the settings,
 * CREATE TABLE, the start of the transaction, the COPY head for PostgreSQL and the INSERT head for
 * the others. Begin sets the target stream and writes the head. Rows made by StartRow, Separate
 * and EndRow then go through WriteRow, which WriteRowPart may precede for a streamed value. End
 * commits and Abort rolls back. rows_in_statement_, bytes_in_statement_, row_begun_ and
 * row_part_bytes_ carry the state of the open INSERT from one call to the next. Write goes through
 * target_, so Begin must come before any row or End. ScriptColumns renames the columns whose names
 * clash in dialects without letter case.
 */
#include "app/forms/sql_script.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "runtime/code_page.h"
#include "runtime/console.h"
#include "runtime/exceptions.h"

namespace tabdump {
namespace {

// The names of the columns, quoted and between parentheses.
std::string ColumnList(SqlDialect dialect, const std::vector<SqlColumn>& columns) {
  // For two columns A and B this gives (A, B), with each name quoted by AppendSqlIdentifier.
  std::string list = "(";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i != 0) list += ", ";
    AppendSqlIdentifier(list, dialect, columns[i].name);
  }
  return list + ")";
}

std::string CreateTable(SqlDialect dialect, std::string_view table, const std::vector<SqlColumn>& columns) {
  // Worked out once over all the columns, since whether any String becomes LONGTEXT depends on the
  // row size of the whole table.
  const bool long_strings = NeedsLongStrings(dialect, columns);
  std::string text = "CREATE TABLE ";
  AppendSqlIdentifier(text, dialect, table);
  text += " (";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    text += i == 0 ? "\n  " : ",\n  ";
    AppendSqlIdentifier(text, dialect, columns[i].name);
    text += ' ';
    text += SqlColumnType(dialect, columns[i].kind, columns[i].string_length, long_strings);
  }
  text += "\n)";
  if (dialect == SqlDialect::kMysql) text += " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
  return text + ";\n";
}

}  // namespace

// MySQL limits what the columns of a row take together; Strings that would
// pass the limit as VARCHAR become LONGTEXT, which counts only its reference.
bool NeedsLongStrings(SqlDialect dialect, const std::vector<SqlColumn>& columns) {
  if (dialect != SqlDialect::kMysql) return false;
  // For example, 9 columns take (9 + 7) / 8 = 2 bytes of null bits.
  std::size_t bytes = (columns.size() + 7) / 8;  // one bit a nullable column
  for (const SqlColumn& column : columns) bytes += MysqlRowBytes(column.kind, column.string_length);
  return bytes > kMysqlRowLimit;
}

SqlScript::SqlScript(SqlDialect dialect, std::string_view table, const std::vector<SqlColumn>& columns)
    : dialect_(dialect), create_(CreateTable(dialect, table, columns)), columns_(columns.size()) {
  const std::string& create = create_;
  AppendSqlIdentifier(quoted_table_, dialect_, table);
  const std::string& quoted_table = quoted_table_;
  const std::string column_list = ColumnList(dialect_, columns);
  switch (dialect_) {
    case SqlDialect::kSqlite:
      // Here the transaction begins before CREATE TABLE, so the table's creation rolls back
      // together with its rows.
      head_ = "BEGIN TRANSACTION;\n" + create;
      break;
    case SqlDialect::kPostgres:
      // The head ends with COPY ... FROM stdin;, so everything written after it is data lines
      // until End or Abort writes \. .
      head_ = "SET client_encoding = 'UTF8';\nBEGIN;\n" + create + "COPY " + quoted_table + " " + column_list +
              " FROM stdin;\n";
      break;
    case SqlDialect::kMysql:
      // Strict: a value the column cannot hold is an error, never cut or
      // clamped; and backslashes escape, whatever the server's default.
      head_ = "SET NAMES utf8mb4;\nSET SESSION sql_mode = 'STRICT_ALL_TABLES,NO_ENGINE_SUBSTITUTION';\n" + create +
              "START TRANSACTION;\n";
      break;
  }
  // This ends in "VALUES\n" and opens every INSERT statement of the script.
  insert_head_ = "INSERT INTO " + quoted_table + " " + column_list + " VALUES\n";
}

std::string SqlScript::InsertWithParameters() const {
  std::string insert = insert_head_;
  // Turns the trailing newline into a space, so the parameters follow on the same line: "...
  // VALUES (?, ?, ?)" for three columns.
  insert.back() = ' ';
  insert += '(';
  for (std::size_t i = 0; i < columns_; ++i) insert += i == 0 ? "?" : ", ?";
  return insert + ")";
}

void SqlScript::Begin(Stream& target) {
  target_ = &target;
  Write(head_);
}

std::string SqlTableName(const std::string& source_file) {
  const std::string name = ChangeFileExtension(ExtractFileName(source_file), "");
  std::string checked;
  static const CodePage utf8 = *CodePage::Find(65001);
  // A nonzero result from AppendUtf8 is taken as a name that is not UTF-8. The converted copy
  // serves only as the check, and the name is returned as it stands.
  if (utf8.AppendUtf8(name, checked) != 0) {
    throw EConvertError("The table's file name is not valid UTF-8, which a SQL script needs: rename the file.");
  }
  return name;
}

std::vector<SqlColumn> ScriptColumns(TDBISAM& reader, SqlDialect dialect, const std::vector<Column>& columns,
                                  FieldWriter& writer, const std::string& table, std::string& notes) {
  std::vector<SqlColumn> sql_columns;
  for (const Column& column : columns) {
    // A BLOB saved as files holds the text of its path.
    const SqlKind kind = column.files != nullptr ? SqlKind::kMemo : SqlKindOf(column.kind);
    // The field's number, counted from 1, is used in NameInUtf8's error message.
    sql_columns.push_back({writer.NameInUtf8(column.name, column.index + 1), kind, column.string_length});
  }
  // Dialects that keep letter case take the names as they are.
  if (!SqlNamesIgnoreCase(dialect)) return sql_columns;
  // Every field's name is taken, selected or not, so that a new name clashes
  // with none of them.
  std::unordered_set<std::string> taken;
  for (const TDBISAMFieldInfo& field : reader.FieldInfos()) taken.insert(SqlNameKey(dialect, field.Name()));
  std::unordered_map<std::string, std::size_t> first_of;  // key -> the column that has it
  for (std::size_t i = 0; i < sql_columns.size(); ++i) {
    SqlColumn& column = sql_columns[i];
    // first_of keeps the first column of each key. A later column with the same key is not added
    // and gets a new name instead.
    const auto [first, added] = first_of.emplace(SqlNameKey(dialect, column.name), i);
    if (added) continue;
    std::string name;
    // Tries NAME_2, NAME_3 and so on until the key is not in taken. With the selected fields Id
    // and ID, the second becomes ID_2, or ID_3 when some field's key matches id_2. Inserting the
    // new key keeps a later rename from picking the same name.
    for (int n = 2;; ++n) {
      name = column.name + "_" + std::to_string(n);
      if (taken.insert(SqlNameKey(dialect, name)).second) break;
    }
    notes += table + ": field " + std::to_string(columns[i].index + 1) + " \"" + column.name +
             "\" becomes the column \"" + name + "\", since " + SqlDialectTitle(dialect) +
             " takes it for field " + std::to_string(columns[first->second].index + 1) + " \"" +
             sql_columns[first->second].name + "\" (names that differ only in letter case are one name there).";
    notes += kMessageLineEnd;
    column.name = name;
    // The new name is recorded too, so a later field whose own name matches it is renamed rather
    // than kept.
    first_of.emplace(SqlNameKey(dialect, name), i);
  }
  return sql_columns;
}

void SqlScript::StartRow(SqlDialect dialect, std::string& row) {
  row.clear();
  // COPY text rows have no parentheses; INSERT rows are written as (v1,v2).
  if (dialect != SqlDialect::kPostgres) row += '(';
}

void SqlScript::EndRow(SqlDialect dialect, std::string& row) { row += dialect == SqlDialect::kPostgres ? '\n' : ')'; }

void SqlScript::WriteRowPart(std::string_view part) {
  if (!row_begun_ && dialect_ != SqlDialect::kPostgres) {
    // A streamed row's first part opens the INSERT or writes the comma after the previous row,
    // just as WriteRow would have.
    Write(rows_in_statement_ == 0 ? std::string_view(insert_head_) : std::string_view(",\n"));
  }
  row_begun_ = true;
  Write(part);
  row_part_bytes_ += part.size();
}

void SqlScript::WriteRow(std::string_view row) {
  // Both are reset for the next row; begun tells whether WriteRowPart already wrote the opener, so
  // it is not written twice.
  const bool begun = std::exchange(row_begun_, false);
  const std::size_t part_bytes = std::exchange(row_part_bytes_, 0);
  if (dialect_ == SqlDialect::kPostgres) {
    Write(row);
    return;
  }
  if (!begun) Write(rows_in_statement_ == 0 ? std::string_view(insert_head_) : std::string_view(",\n"));
  Write(row);
  ++rows_in_statement_;
  // The count includes the bytes WriteRowPart already wrote, so a row with a large streamed value
  // still brings the statement to its bound.
  bytes_in_statement_ += part_bytes + row.size();
  // The statement closes after the row that reaches 500 rows or 1 << 20 = 1048576 bytes, so it can
  // pass the byte bound by up to one row; the next row then starts a new INSERT.
  if (rows_in_statement_ >= kRowsPerInsert || bytes_in_statement_ >= kBytesPerInsert) {
    Write(";\n");
    rows_in_statement_ = 0;
    bytes_in_statement_ = 0;
  }
}

void SqlScript::End() {
  // The last INSERT is closed only if it has rows; after exactly 500 rows it is already closed.
  if (rows_in_statement_ != 0) Write(";\n");
  rows_in_statement_ = 0;
  bytes_in_statement_ = 0;
  if (dialect_ == SqlDialect::kPostgres) Write("\\.\n");
  Write("COMMIT;\n");
}

void SqlScript::Abort() {
  if (target_ == nullptr) return;
  // A row cut short ends where a value ends (the record loop sees to it):
  // the statement it is in fails, and nothing after it is read as its data.
  const bool row_begun = std::exchange(row_begun_, false);
  if (dialect_ == SqlDialect::kPostgres) {
    // A partial COPY line is ended, so the \. below stands on a line of its own.
    if (row_begun) Write("\n");
  } else if (rows_in_statement_ != 0 || row_begun) {
    Write(";\n");
  }
  rows_in_statement_ = 0;
  bytes_in_statement_ = 0;
  if (dialect_ == SqlDialect::kPostgres) Write("\\.\n");
  Write("ROLLBACK;\n");
}

}  // namespace tabdump
