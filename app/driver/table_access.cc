/*
 * Ties one table's stream, its reader and a row filter together for a reading. The constructor
 * parses the table from position 0 and converts only records of the statuses taken. The filter is
 * built on first use from the stored text and the reader's record view, and SetFilter drops it.
 * ReadRecord reads one record, then reads or walks every BLOB field listed for every record.
 */
#include "app/driver/table_access.h"

#include "app/filter/row_filter.h"

namespace tabdump {

TA::TA(const std::string& table_file, std::string filter_text)
    : TA(std::make_unique<FileStream>(table_file, FileStream::Mode::kOpenRead), table_file, std::move(filter_text)) {}

TA::TA(std::unique_ptr<Stream> stream, const std::string& table_file, std::string filter_text)
    : stream_(std::move(stream)), filter_text_(std::move(filter_text)) {
  // Records are read one at a time, on demand, and only the live ones are
  // converted.
  reader_.ReadOnDemand = true;
  reader_.FileName = table_file;
  reader_.LoadRowStatutes = TZelRowStatuses{rsNormal};
  // Parsing starts at the header, whatever position a stream handed in was left at.
  stream_->SetPosition(0);
  reader_.ParseStream(*stream_);
}

TA::~TA() = default;

void TA::SetFilter(std::string filter_text) {
  filter_text_ = std::move(filter_text);
  // With the filter dropped, the next Filter() call builds one from the new text, and the old
  // failure no longer applies.
  filter_.reset();
  FilterFailure.reset();
}

RowFilter& TA::Filter() {
  if (!filter_) filter_ = std::make_unique<RowFilter>(filter_text_, Record());
  return *filter_;
}

void TA::CompileFilter() { Filter().Compile(); }

bool TA::FilterAccepts() {
  try {
    return Filter().Accepts();
  } catch (...) {
    // Notes the reader's current record and the filter's first own-text name, then rethrows the
    // same exception unchanged.
    FilterFailure = FilterFailurePlace{reader_.RecordNumber(), filter_->TextName()};
    throw;
  }
}

bool TA::ReadRecord(std::int32_t label) {
  if (!reader_.ReadRecord(label, label)) return false;
  for (const EveryRecordBlob& blob : blobs_of_every_record_) {
    if (blob.held) {
      // A held BLOB is read into the column's value, so the filter and the column share it; any
      // other is streamed into a sink that drops each piece, so its chain is walked without being
      // kept.
      reader_.ColumnValue(blob.field);
    } else {
      reader_.StreamBlob(blob.field, [](std::string_view) {});
    }
  }
  return true;
}

}  // namespace tabdump
