#include "app/driver/table_folder.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "app/database/sqlite_database.h"
#include "app/driver/export_table.h"
#include "app/forms/sql_script.h"
#include "app/forms/sql_values.h"
#include "app/report/run_summary.h"
#include "runtime/ascii_case.h"
#include "runtime/console.h"
#include "runtime/exceptions.h"
#include "runtime/file_names.h"

namespace tabdump {
namespace fs = std::filesystem;

std::vector<std::string> TablesInFolder(const std::string& folder) {
  std::vector<std::string> names;
  const std::optional<std::vector<std::string>> files = FilesInFolder(folder);
  if (!files) throw EFOpenError("Cannot read the folder " + folder);
  for (const std::string& name : *files) {
    if (name.size() > 4 && LowerAscii(name.substr(name.size() - 4)) == ".dat") names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string la = LowerAscii(a), lb = LowerAscii(b);
    return la != lb ? la < lb : a < b;
  });
  return names;
}

std::vector<SourceFile> FilesTheRunReads(const std::string& folder) {
  std::vector<SourceFile> files;
  for (const std::string& name : FilesInFolder(folder).value_or(std::vector<std::string>())) {
    const std::string extension = name.size() > 4 ? LowerAscii(name.substr(name.size() - 4)) : std::string();
    if (extension != ".dat" && extension != ".blb") continue;
    const std::string path = PathInFolder(folder, name);
    if (const std::optional<FileIdentity> identity = IdentityOf(path)) files.push_back({*identity, path});
  }
  return files;
}

namespace {

// Where each table goes, and the tables that would go to one place where
// letter case is ignored: to one file (a.dat and a.DAT, or A.dat and a.dat
// on a USB stick or a Windows share), or to one table of a database that
// takes names differing only in letter case for one name.  Those are refused
// by name, all of them, for converting one would destroy the other.
struct TargetPlan {
  std::vector<std::string> targets;   // one per table, in the same order: a file, or a table's name
  std::vector<std::string> refusals;  // one per table: empty, or why it is refused
};

// `target_of` gives a table's target, `key_of` the form under which two
// targets are one, `clash` the words for such a target.
template <class TargetOf, class KeyOf, class Clash>
TargetPlan PlanTargets(const std::vector<std::string>& tables, TargetOf target_of, KeyOf key_of, Clash clash) {
  TargetPlan plan;
  std::unordered_map<std::string, std::vector<std::size_t>> by_key;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    plan.targets.push_back(target_of(tables[i]));
    by_key[key_of(plan.targets.back())].push_back(i);
  }
  plan.refusals.resize(tables.size());
  for (const auto& [key, same] : by_key) {
    if (same.size() < 2) continue;
    std::string names;
    for (const std::size_t i : same) names += (names.empty() ? "" : " and ") + tables[i];
    for (const std::size_t i : same) {
      plan.refusals[i] = "The tables " + names + " would be written to " + clash(plan.targets[i]) +
                         "; neither is converted: rename one of them.";
    }
  }
  return plan;
}

// Each table to a file of the target folder.
TargetPlan PlanFiles(const std::vector<std::string>& tables, const std::string& extension) {
  return PlanTargets(
      tables, [&](const std::string& table) { return table.substr(0, table.size() - 4) + extension; }, FoldedName,
      [](const std::string& file) { return "the same file " + file + " where letter case is ignored"; });
}

// Each table to a table of one database, or of one stream of scripts: a
// name the dialect takes for one is one table.
TargetPlan PlanTables(const std::vector<std::string>& tables, SqlDialect dialect) {
  return PlanTargets(
      tables, [](const std::string& table) { return ChangeFileExtension(table, ""); },
      [dialect](const std::string& name) { return SqlNameKey(dialect, name); },
      [dialect](const std::string& name) {
        return "the same table \"" + name + "\", since " + SqlDialectTitle(dialect) +
               " takes names that differ only in letter case for one";
      });
}

void ReportTableFailure(const std::string& table, const std::string& report) {
  WriteStderr(table + ":" + std::string(kMessageLineEnd) + report);
}

}  // namespace

int ConvertFolder(const RunSettings& settings) {
  // Scripts may follow one another on standard output, to be piped into a
  // database's client; files of other forms need a folder.
  const bool stream = settings.TargetFile == kStandardOutputName;
  if (stream && !settings.Sql) {
    throw EConvertError(
        "A folder of tables cannot go to standard output: name a target folder, or write SQL scripts with /sql=, "
        "which go to standard output one after the other.");
  }
  const std::vector<std::string> tables = TablesInFolder(settings.SourceFile);
  if (tables.empty()) throw EFOpenError("No tables (.dat files) in folder " + settings.SourceFile + ".");
  const std::string extension = settings.Sql    ? ".sql"
                                : settings.Json ? ".jsonl"
                                : settings.Csv  ? ".csv"
                                                : ".txt";
  const bool into_one = stream || settings.Db;  // every table into one target
  const TargetPlan plan = into_one ? PlanTables(tables, *settings.Sql) : PlanFiles(tables, extension);
  const std::vector<SourceFile> read_files = FilesTheRunReads(settings.SourceFile);
  const bool any_to_convert = std::any_of(plan.refusals.begin(), plan.refusals.end(),
                                          [](const std::string& refusal) { return refusal.empty(); });
  if (settings.Db) {
    SqliteDatabase::RefuseUnusable(settings.TargetFile);
  } else if (any_to_convert && !stream) {
    std::error_code error;
    fs::create_directories(SystemPath(settings.TargetFile), error);
    if (error || !fs::is_directory(SystemPath(settings.TargetFile), error)) {
      throw EFCreateError("Cannot create the folder " + settings.TargetFile);
    }
  }
  DatabaseTarget database(settings.TargetFile);
  const std::string program = ExtractFileName(ProgramPath());
  FolderTotals totals;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const std::string& name = tables[i];
    ++totals.tables;
    if (!plan.refusals[i].empty()) {
      ++totals.failed;
      ReportTableFailure(name, FormatExceptionReport(EFCreateError(plan.refusals[i]), program));
      continue;
    }
    RunSettings one = settings;
    one.SourceFile = PathInFolder(settings.SourceFile, name);
    if (!into_one) one.TargetFile = PathInFolder(settings.TargetFile, plan.targets[i]);
    try {
      if (!ExportTable(one, &totals, &read_files, &database)) {
        ++totals.failed;
        ReportTableFailure(name, std::string(kTableNotFound).append(kMessageLineEnd));
      }
    } catch (const EBrokenPipe&) {
      throw;  // the reader of the stream wants no more tables
    } catch (const std::exception& failure) {
      ++totals.failed;
      ReportTableFailure(name, FormatExceptionReport(failure, program));
    }
  }
  if (settings.Summary || StderrIsTerminal()) WriteStderr(TotalLine(totals) + std::string(kMessageLineEnd));
  return totals.failed == 0 ? 0 : 1;
}

}  // namespace tabdump
