#include "app/forms/field_writer.h"

#include "app/forms/blob_files.h"
#include "app/forms/json_values.h"
#include "app/forms/text_format.h"
#include "app/forms/value_writers.h"
#include "runtime/ascii_case.h"
#include "runtime/exceptions.h"

namespace tabdump {
namespace {

bool IsSelected(const std::string& field_list, const std::string& name) {
  if (field_list.empty()) return true;
  return (";" + LowerAscii(field_list)).find(";" + LowerAscii(name) + ";") != std::string::npos;
}

// With /blobs=: a value saved as a file, the output holding its path; NULL
// and the empty value stay as they are.
void WriteBlobAsFile(ValueForm& form, std::string& out, const Column& column, const RecordView& record) {
  BlobFiles& files = *column.files;
  files.Start(column.index, record.Number());
  const bool present = record.StreamBlob(column.index, [&files](std::string_view piece) { files.Add(piece); });
  const std::optional<std::string_view> path = files.Finish();
  if (!present) return form.Null(out);
  if (!path) return form.Binary(out, {});
  form.Utf8Text(out, *path, column);
}

// The deleted-record flag.  Like the saved BLOB's path above, written the
// same in every form, through the form's virtual routines.
void WriteDeletedFlag(ValueForm& form, std::string& out, const Column&, const RecordView& record) {
  form.Boolean(out, record.Deleted());
}

}  // namespace

std::vector<Column> SelectColumns(TDBISAM& reader, const std::string& field_list) {
  const std::span<const TDBISAMFieldInfo> fields = reader.FieldInfos();
  std::vector<Column> columns;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!IsSelected(field_list, fields[i].Name())) continue;
    Column column{static_cast<std::int32_t>(i), fields[i], FieldKind::kBytes, {}, 0, false, 1, nullptr};
    column.kind = FieldKindOf(column.info);
    column.name = column.info.Name();
    column.width = FieldWidth(column.info);
    column.right = IsRightAligned(column.info.FieldType());
    column.string_length = SqlStringLength(column.info);
    column.write = value_writers::WriterOf<ValueForm>(column.kind);
    columns.push_back(std::move(column));
  }
  return columns;
}

std::string DeletedFlagName(std::span<const TDBISAMFieldInfo> fields) {
  auto taken = [&](const std::string& name) {
    for (const TDBISAMFieldInfo& field : fields) {
      if (EqualsIgnoreAsciiCase(field.Name(), name)) return true;
    }
    return false;
  };
  std::string name = "_deleted";
  // At most as many names are taken as there are fields, so this ends.
  for (std::size_t n = 2; taken(name); ++n) name = "_deleted" + std::to_string(n);
  return name;
}

Column DeletedFlagColumn(std::span<const TDBISAMFieldInfo> fields) {
  // Its place is past the table's fields, where the record has no field and
  // so nothing that another routine could read as its value.
  Column column{static_cast<std::int32_t>(fields.size()), {}, FieldKind::kBoolean, DeletedFlagName(fields), 0, false,
                1, WriteDeletedFlag};
  // A Boolean's type code, for the type line (/f) and the SQL column.
  column.info.Raw[dbisam_layout::kFieldTypeOffset] = dbisam_layout::kBoolean;
  column.width = static_cast<int>(column.name.size());
  return column;
}

void FieldWriter::ChooseWriters(std::vector<Column>& columns) const {
  for (Column& column : columns) {
    if (column.write == value_writers::WriterOf<ValueForm>(column.kind)) column.write = form_->WriterFor(column.kind);
  }
}

void SaveAsFiles(Column& column, BlobFiles& files) {
  column.files = &files;
  column.write = WriteBlobAsFile;
}

FieldWriter::FieldWriter(const RunSettings& settings, std::optional<CodePage> code_page, RecordView record)
    : record_(record), texts_(std::move(code_page)), form_(MakeValueForm(settings, record, texts_)) {}

void FieldWriter::AppendName(std::string& out, const std::string& name) {
  // A name belongs to no record: what cannot be read there counts as record 0.
  static const Column kNameColumn{-1, {}, FieldKind::kString, {}, 0, false, 1, value_writers::WriteString<ValueForm>};
  form_->Text(out, name, kNameColumn);
}

std::string FieldWriter::NameInUtf8(const std::string& name, std::int32_t number) {
  const std::optional<std::string_view> text = texts_.Utf8(name, 0);
  if (!text) throw EConvertError("The name of field " + std::to_string(number) + " " + kNotUtf8 + ".");
  return std::string(*text);
}

}  // namespace tabdump

namespace tabdump {

std::string FieldWriter::JsonKey(const std::string& name, std::int32_t number) {
  std::string key;
  AppendJsonString(key, NameInUtf8(name, number));
  return key += ':';
}

}  // namespace tabdump
