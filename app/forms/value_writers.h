// The routine of each kind of field: reads the value from the record (or a
// BLOB's chain) and hands it to the form.  Written once for every form: each
// form class instantiates them (value_forms.cc), so that the form's routines
// are called directly and can be inlined; instantiated for ValueForm itself,
// they call through the form's virtual routines.
#pragma once

#include <optional>
#include <string>

#include "app/forms/field_writer.h"
#include "app/forms/value_forms.h"
#include "dbisam/field_decoding.h"
#include "dbisam/record_view.h"

namespace tabdump::value_writers {

// The routines of each kind: the value read from the record, NULL where the
// field has none.

template <class Form>
void WriteString(ValueForm& any_form, std::string& out, const Column& column, const RecordView& record) {
  Form& form = static_cast<Form&>(any_form);
  const TDBISAM::FieldSlice field = record.Field(column.index);
  if (!field.present) return form.Null(out);
  form.Text(out, StringBytes(field.bytes), column);
}

// A BLOB's value comes from its chain in the BLOB file: NULL without one,
// empty when the file is missing.
template <class Form>
void WriteMemo(ValueForm& any_form, std::string& out, const Column& column, const RecordView& record) {
  Form& form = static_cast<Form&>(any_form);
  if (form.Streams(record, column)) return form.StreamedText(out, column);
  const Variant& value = record.Value(column.index);
  if (!value.IsString()) return form.Null(out);
  form.Text(out, value.AsString(), column);
}

template <class Form>
void WriteBinaryBlob(ValueForm& any_form, std::string& out, const Column& column, const RecordView& record) {
  Form& form = static_cast<Form&>(any_form);
  if (form.Streams(record, column)) return form.StreamedBinary(out, column);
  const Variant& value = record.Value(column.index);
  if (!value.IsString()) return form.Null(out);
  form.Binary(out, value.AsString());
}


template <class Form>
void WriteBytes(ValueForm& any_form, std::string& out, const Column& column, const RecordView& record) {
  Form& form = static_cast<Form&>(any_form);
  const TDBISAM::FieldSlice field = record.Field(column.index);
  if (!field.present) return form.Null(out);
  form.Binary(out, std::string_view(reinterpret_cast<const char*>(field.bytes.data()), field.bytes.size()));
}

template <class Form>
void WriteBoolean(ValueForm& any_form, std::string& out, const Column& column, const RecordView& record) {
  Form& form = static_cast<Form&>(any_form);
  const TDBISAM::FieldSlice field = record.Field(column.index);
  if (!field.present || field.bytes.empty()) return form.Null(out);
  form.Boolean(out, field.bytes[0] != 0);
}

template <class Form>
void WriteInteger(ValueForm& any_form, std::string& out, const Column& column, const RecordView& record) {
  Form& form = static_cast<Form&>(any_form);
  const TDBISAM::FieldSlice field = record.Field(column.index);
  if (!field.present) return form.Null(out);
  form.Integer(out, IntegerValue(field.kind, field.bytes));
}

template <class Form>
void WriteUnsignedLarge(ValueForm& any_form, std::string& out, const Column& column, const RecordView& record) {
  Form& form = static_cast<Form&>(any_form);
  const TDBISAM::FieldSlice field = record.Field(column.index);
  if (!field.present) return form.Null(out);
  form.UnsignedLarge(out, static_cast<std::uint64_t>(IntegerValue(field.kind, field.bytes)));
}

template <class Form>
void WriteFloat(ValueForm& any_form, std::string& out, const Column& column, const RecordView& record) {
  Form& form = static_cast<Form&>(any_form);
  const TDBISAM::FieldSlice field = record.Field(column.index);
  if (!field.present) return form.Null(out);
  form.Float(out, FloatValue(field.bytes), column);
}

template <class Form>
void WriteCurrency(ValueForm& any_form, std::string& out, const Column& column, const RecordView& record) {
  Form& form = static_cast<Form&>(any_form);
  const TDBISAM::FieldSlice field = record.Field(column.index);
  if (!field.present) return form.Null(out);
  form.Currency(out, FloatValue(field.bytes), column);
}

template <class Form>
void WriteBcd(ValueForm& any_form, std::string& out, const Column& column, const RecordView& record) {
  Form& form = static_cast<Form&>(any_form);
  const TDBISAM::FieldSlice field = record.Field(column.index);
  if (!field.present) return form.Null(out);
  form.Bcd(out, field.bytes, column);
}

// Dates, times and time stamps outside the calendar have no value.
template <class Form, std::optional<DayMs> (*Parts)(FieldBytes)>
void WriteDateTime(ValueForm& any_form, std::string& out, const Column& column, const RecordView& record) {
  Form& form = static_cast<Form&>(any_form);
  const TDBISAM::FieldSlice field = record.Field(column.index);
  const std::optional<DayMs> parts = field.present ? Parts(field.bytes) : std::nullopt;
  if (!parts) return form.Null(out);
  form.DateTime(out, *parts, column);
}


// A Time may lie a day or more after midnight, which not every form can
// show: the form is told it is a Time.
template <class Form>
void WriteTime(ValueForm& any_form, std::string& out, const Column& column, const RecordView& record) {
  Form& form = static_cast<Form&>(any_form);
  const TDBISAM::FieldSlice field = record.Field(column.index);
  const std::optional<DayMs> parts = field.present ? TimeValue(field.bytes) : std::nullopt;
  if (!parts) return form.Null(out);
  form.Time(out, *parts, column);
}

// The routine for a field of `kind` written in a `Form`.
template <class Form>
ValueWriter WriterOf(FieldKind kind) {
  switch (kind) {
    case FieldKind::kString: return WriteString<Form>;
    case FieldKind::kMemo: return WriteMemo<Form>;
    case FieldKind::kBinaryBlob: return WriteBinaryBlob<Form>;
    case FieldKind::kBytes: return WriteBytes<Form>;
    case FieldKind::kBoolean: return WriteBoolean<Form>;
    case FieldKind::kShortInteger: case FieldKind::kInteger: case FieldKind::kAutoInc:
    case FieldKind::kUnsignedShortInteger: case FieldKind::kUnsignedInteger: case FieldKind::kLargeInteger:
      return WriteInteger<Form>;
    case FieldKind::kUnsignedLargeInteger: return WriteUnsignedLarge<Form>;
    case FieldKind::kFloat: return WriteFloat<Form>;
    case FieldKind::kCurrency: return WriteCurrency<Form>;
    case FieldKind::kBcd: return WriteBcd<Form>;
    case FieldKind::kDate: return WriteDateTime<Form, DateValue>;
    case FieldKind::kTime: return WriteTime<Form>;
    case FieldKind::kTimeStamp: return WriteDateTime<Form, TimeStampValue>;
  }
  return WriteBytes<Form>;
}

}  // namespace tabdump::value_writers
