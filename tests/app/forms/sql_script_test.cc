#include "app/forms/sql_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/stream.h"

namespace tabdump {
namespace {

std::string Text(const MemoryStream& stream) { return std::string(stream.Data().begin(), stream.Data().end()); }

// A script of rows of these sizes (some over the statement's byte bound),
// each written whole or, with `cut`, as two parts and the rest.
std::string Script(SqlDialect dialect, bool cut, bool abort_in_a_row) {
  const std::vector<SqlColumn> columns = {{"a", SqlKind::kMemo, 0}};
  SqlScript script(dialect, "t", columns);
  MemoryStream target;
  script.Begin(target);
  for (const std::size_t size : {10u, 700'000u, 500'000u, 3u, 1'100'000u, 7u}) {
    std::string row;
    SqlScript::StartRow(dialect, row);
    row += std::string(size, 'v');
    SqlScript::EndRow(dialect, row);
    if (!cut) {
      script.WriteRow(row);
      continue;
    }
    const std::size_t third = row.size() / 3;
    script.WriteRowPart(std::string_view(row).substr(0, third));
    script.WriteRowPart(std::string_view(row).substr(third, third));
    script.WriteRow(std::string_view(row).substr(2 * third));
  }
  if (abort_in_a_row) {
    script.WriteRowPart(dialect == SqlDialect::kPostgres ? "1\t" : "(1,");
    script.Abort();
  } else {
    script.End();
  }
  return Text(target);
}

// A row handed on in parts frames as the whole row does: the same INSERT
// statements, closed at the same byte bound.
TEST(SqlScriptRows, PartsFrameAsTheWholeRow) {
  for (const SqlDialect dialect : {SqlDialect::kSqlite, SqlDialect::kPostgres, SqlDialect::kMysql}) {
    const std::string whole = Script(dialect, false, false);
    EXPECT_TRUE(whole == Script(dialect, true, false)) << static_cast<int>(dialect);
  }
  // A statement closes once its rows pass 1 MiB: rows 1-3, rows 4-5, row 6.
  const std::string script = Script(SqlDialect::kSqlite, true, false);
  std::size_t statements = 0;
  for (std::size_t at = 0; (at = script.find("INSERT INTO", at)) != std::string::npos; ++at) ++statements;
  EXPECT_EQ(statements, 3u);
}

// A script that fails inside a row whose start went out ends that row so
// that no later statement is read as its data: COPY's line is ended before
// \., an INSERT is closed (its cut row makes it fail) before ROLLBACK.
TEST(SqlScriptRows, AbortEndsARowCutShort) {
  auto ends_with = [](const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  };
  const std::string postgres = Script(SqlDialect::kPostgres, false, true);
  EXPECT_TRUE(ends_with(postgres, "v\n1\t\n\\.\nROLLBACK;\n")) << postgres.substr(postgres.size() - 30);
  const std::string sqlite = Script(SqlDialect::kSqlite, false, true);
  EXPECT_TRUE(ends_with(sqlite, "v),\n(1,;\nROLLBACK;\n")) << sqlite.substr(sqlite.size() - 30);
}

}  // namespace
}  // namespace tabdump
