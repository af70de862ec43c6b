#include "app/driver/conversion.h"

#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "runtime/ascii_case.h"
#include "runtime/console.h"
#include "runtime/exceptions.h"
#include "runtime/file_names.h"

namespace tabdump {
namespace {

// The names of /fields= (as typed, each followed by ';') that no field of
// the table has; empty items are no names.
std::vector<std::string> UnknownFieldNames(TDBISAM& reader, const std::string& field_list) {
  std::unordered_set<std::string> fields;
  for (const TDBISAMFieldInfo& field : reader.FieldInfos()) fields.insert(LowerAscii(field.Name()));
  std::vector<std::string> unknown;
  for (std::size_t at = 0; at < field_list.size();) {
    const std::size_t end = field_list.find(';', at);
    const std::string name = field_list.substr(at, end - at);
    at = end == std::string::npos ? field_list.size() : end + 1;
    if (!name.empty() && !fields.contains(LowerAscii(name))) unknown.push_back(name);
  }
  return unknown;
}

// The keys of the JSON objects, one per column.  A JSON object whose key
// occurs twice is read differently by different readers (most keep the last
// value), so a name that occurs twice once in UTF-8 is refused; names that
// differ in letter case are different keys.
std::vector<std::string> JsonKeys(const std::vector<Column>& columns, FieldWriter& writer) {
  std::vector<std::string> keys;
  std::unordered_map<std::string, std::int32_t> first_of;  // key -> the field (from 1) that has it
  for (const Column& column : columns) {
    std::string key = writer.JsonKey(column.name, column.index + 1);
    const auto [first, added] = first_of.emplace(key, column.index + 1);
    if (!added) {
      const std::string name = key.substr(0, key.size() - 1);
      throw EConvertError("Fields " + std::to_string(first->second) + " and " + std::to_string(column.index + 1) +
                          " are both named " + name + ", which a JSON object cannot hold twice.");
    }
    // What goes before the key in the line: the object's brace, or the
    // comma after the value before; one piece to append a field.
    keys.push_back((keys.empty() ? "{" : ",") + key);
  }
  return keys;
}

// The folder of the target, where the paths of saved BLOBs start; the
// current folder for standard output.
std::string TargetFolder(const std::string& target) {
  if (target == kStandardOutputName) return {};
  const std::size_t end = target.find_last_of(kPathSeparators);
  return end == std::string::npos ? std::string() : target.substr(0, end + 1);
}

// With /blobs=: each binary BLOB column's values saved as files, in a folder
// of the table's name; refused before the target is touched where the folder
// cannot be one or two fields would share a folder.
std::unique_ptr<BlobFiles> SaveBlobsAsFiles(const RunSettings& settings, TDBISAM& reader, std::vector<Column>& columns,
                                            FieldWriter& writer) {
  std::error_code error;
  const auto status = std::filesystem::status(SystemPath(settings.BlobsFolder), error);
  if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
    throw EFCreateError("/blobs= names " + settings.BlobsFolder + ", which is a file, not a folder.");
  }
  auto files = std::make_unique<BlobFiles>(settings.BlobsFolder,
                                           ChangeFileExtension(ExtractFileName(settings.SourceFile), ""),
                                           TargetFolder(settings.TargetFile));
  files->Protect(settings.SourceFile);
  files->Protect(reader.BlobFilePath());
  for (Column& column : columns) {
    if (column.kind != FieldKind::kBinaryBlob) continue;
    files->AddField(column.index, writer.NameInUtf8(column.name, column.index + 1));
    SaveAsFiles(column, *files);
  }
  return files;
}

}  // namespace

TZelRowStatuses StatusesConverted(const RunSettings& settings) {
  switch (settings.Deleted) {
    case DeletedRecords::kSkip: return TZelRowStatuses{rsNormal};
    case DeletedRecords::kInclude: return TZelRowStatuses{rsNormal, rsDeleted};
    case DeletedRecords::kOnly: return TZelRowStatuses{rsDeleted};
  }
  return TZelRowStatuses{rsNormal};
}

std::vector<TA::EveryRecordBlob> BlobsOfEveryRecord(TDBISAM& reader, const std::vector<Column>& columns,
                                                     const std::string& filter_text) {
  const std::string filter = UpperAscii(filter_text);
  std::vector<bool> written(columns.empty() ? 0 : static_cast<std::size_t>(columns.back().index) + 1, false);
  for (const Column& column : columns) written[static_cast<std::size_t>(column.index)] = true;
  const std::span<const TDBISAMFieldInfo> infos = reader.FieldInfos();
  std::vector<TA::EveryRecordBlob> blobs;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(infos.size()); ++i) {
    const TDBISAMFieldInfo& field = infos[static_cast<std::size_t>(i)];
    const FieldKind kind = FieldKindOf(field);
    if (kind != FieldKind::kMemo && kind != FieldKind::kBinaryBlob) continue;
    const bool is_written = static_cast<std::size_t>(i) < written.size() && written[static_cast<std::size_t>(i)];
    const bool named = filter.find(UpperAscii(field.Name())) != std::string::npos;
    if (!is_written || named) blobs.push_back({i, named});
  }
  return blobs;
}

Conversion::Conversion(const RunSettings& run_settings, const std::optional<CodePage>& texts_code_page,
                       TA& reading)
    : settings(run_settings),
      code_page(texts_code_page),
      table(reading),
      table_name(ExtractFileName(settings.SourceFile)),
      columns(SelectColumns(table.Reader(), settings.FieldList)),
      writer(settings, code_page, table.Record()) {
  TDBISAM& reader = table.Reader();
  table.TakeStatuses(StatusesConverted(settings));
  writer.CountReplacedIn(tally.replaced);
  writer.CountUnwritableNumbersIn(tally.unwritable_numbers);
  writer.CountTimesBeyondDayIn(tally.times_beyond_day);
  TDBISAMTableInfo info;
  reader.GetTableInfo(info);
  tally.header_count = info.RecordCount();
  if (code_page) tally.code_page = code_page->number();
  tally.unknown_fields = UnknownFieldNames(reader, settings.FieldList);
  if (columns.empty() && !settings.FieldList.empty()) {
    throw EConvertError("None of the fields in /fields= is in the table.");
  }
  writer.ChooseWriters(columns);
  if (settings.Deleted != DeletedRecords::kSkip) columns.push_back(DeletedFlagColumn(reader.FieldInfos()));
  if (!settings.BlobsFolder.empty()) blob_files = SaveBlobsAsFiles(settings, reader, columns, writer);
  if (settings.Strict) RefuseLoss(reader.LoadReport, tally, table_name);
  table.ReadBlobsOfEveryRecord(BlobsOfEveryRecord(reader, columns, settings.FilterText));
  if (table.HasFilter()) table.CompileFilter();
  if (settings.Sql) {
    script.emplace(*settings.Sql, SqlTableName(settings.SourceFile),
                   ScriptColumns(reader, *settings.Sql, columns, writer, table_name, notes));
  }
  if (settings.Json && !settings.Sql) json_keys = JsonKeys(columns, writer);
  if (progress.Enabled()) {
    reader.OnLoadProgress = [this](TCustomSpreadSheetFile*, std::int64_t position, std::int64_t total) {
      progress.Update(position, total);
    };
  }
}

}  // namespace tabdump
