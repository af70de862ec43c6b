// The record loop: read a record, let the filter judge it, make its line (a
// text line, a JSON line or a row of a SQL script) and put the line out.  The same loop
// serves the single pass and the chunks that worker threads convert
// (app/driver/chunked_export.h); only where the lines go differs.
#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/driver/table_access.h"
#include "app/forms/field_writer.h"
#include "app/forms/sql_script.h"
#include "app/forms/streamed_values.h"
#include "app/forms/text_format.h"
#include "app/report/run_summary.h"

namespace tabdump {

// Where finished lines go: the target, a script, or a chunk's buffer.
class LineOut {
 public:
  virtual ~LineOut() = default;
  virtual void Put(std::string_view line) = 0;
  // The start of a line whose value is streamed (app/forms/streamed_values.h):
  // parts, then Put with the rest.  Only the targets of the single pass take
  // them.
  virtual void PutPart(std::string_view) { throw std::logic_error("These lines are put whole."); }
  // Lines made elsewhere: `bytes` holds them one after the other, each ending
  // at the next of `ends`.
  virtual void PutAll(std::string_view bytes, const std::vector<std::size_t>& ends) {
    std::size_t start = 0;
    for (const std::size_t end : ends) {
      Put(bytes.substr(start, end - start));
      start = end;
    }
  }
};

// The lines of the text and CSV output.
struct TextRows {
  LineBuilder& builder;
  FieldWriter& writer;
  const std::vector<Column>& columns;
  const std::string& separator;
  LineOut& out;

  void Make() {
    builder.Begin();
    if (builder.Plain()) return MakePlain();
    for (const Column& column : columns) {
      writer.AppendValue(builder.StartField(), column);
      builder.FinishField(column.width, column.right);
    }
    builder.Line() += separator;
  }
  // The usual line: the values straight into it, a delimiter between them.
  void MakePlain() {
    std::string& line = builder.Line();
    const char delimiter = builder.PlainDelimiter();
    const Column* const end = columns.data() + columns.size();
    for (const Column* column = columns.data(); column != end; ++column) {
      if (column != columns.data() && delimiter != '\0') line += delimiter;
      writer.AppendValue(line, *column);
    }
    line += separator;
  }
  void Put() { out.Put(builder.Line()); }
  // Called within a field whose value is streamed.
  void SpillLine() {
    builder.SpillField();
    PutLineSoFar();
  }
  // After a failure: the line as far as its fields are whole.
  void PutLineSoFar() {
    out.PutPart(builder.Line());
    builder.Line().clear();
  }
};

// The rows of a SQL script.
struct SqlRows {
  SqlDialect dialect;
  FieldWriter& writer;
  const std::vector<Column>& columns;
  LineOut& out;
  std::string row;

  void Make() {
    SqlScript::StartRow(dialect, row);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i != 0) SqlScript::Separate(dialect, row);
      writer.AppendValue(row, columns[i]);
    }
    SqlScript::EndRow(dialect, row);
  }
  void Put() { out.Put(row); }
  void SpillLine() {
    out.PutPart(row);
    row.clear();
  }
};

// The rows of a database: each column's value bound with its storage class
// (app/database/bound_row.h), one after the other.
struct BoundRows {
  FieldWriter& writer;
  const std::vector<Column>& columns;
  LineOut& out;
  std::string row;

  void Make() {
    row.clear();
    for (const Column& column : columns) writer.AppendValue(row, column);
  }
  void Put() { out.Put(row); }
};

// The lines of JSON Lines: an object a record, its keys the fields' names
// (made once, each a JSON string and a colon), each line ended by LF.
struct JsonRows {
  FieldWriter& writer;
  const std::vector<Column>& columns;
  const std::vector<std::string>& keys;  // one per column, with the brace or comma before it
  LineOut& out;
  std::string line;

  void Make() {
    line.clear();
    if (columns.empty()) line += '{';
    for (std::size_t i = 0; i < columns.size(); ++i) {
      line += keys[i];
      writer.AppendValue(line, columns[i]);
    }
    line += "}\n";
  }
  void Put() { out.Put(line); }
  void SpillLine() {
    out.PutPart(line);
    line.clear();
  }
};

// Why the loop stopped.
enum class LoopEnd : std::uint8_t {
  kLineCount,    // as many lines written as it was to write
  kRecordLimit,  // as many records read as it was to read
  kFileEnd,      // the table file holds no further record
};

inline constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

// How far one run of the loop goes: until `lines` more lines are written or
// `records` records read, or the file ends.
struct LoopLimits {
  std::int64_t lines = kNoLimit;
  std::int64_t records = kNoLimit;
};

// What one run of the loop works with: a reading of the table, where it
// counts, and whether a loss ends the run (/strict).
struct LoopReading {
  TA& table;
  RunTally& tally;
  const std::string& table_name;  // in the messages of /strict
  bool strict;
  // What a value too large to hold does: streamed where the rows can put a
  // line out in parts (held in a database's row), handed over in a worker
  // thread's chunk.
  LargeValues large_values = LargeValues::kStream;
};

// The rows' line handed on in parts while a value is streamed.  Before each
// part, what the record lost so far is checked (under /strict a loss ends
// the run there); a line that fails after a part went out is put out as far
// as it was made, so that a SQL script's Abort ends it where a value ends.
template <class Rows>
class RowsSpill final : public LineSpill {
 public:
  RowsSpill(Rows& rows, const LoopReading& reading)
      : rows_(rows),
        report_(reading.table.Reader().LoadReport),
        tally_(reading.tally),
        table_name_(reading.table_name),
        strict_(reading.strict) {}
  void Spill() override {
    if (strict_) RefuseLoss(report_, tally_, table_name_);
    if constexpr (kCanSpill) rows_.SpillLine();
    spilled_ = true;
  }
  void LineDone() { spilled_ = false; }
  // After a failure: the line being made, when part of it went out already.
  void PutWhatIsMade() {
    if constexpr (kCanSpill) {
      if (!spilled_) return;
      if constexpr (requires(Rows& rows) { rows.PutLineSoFar(); }) {
        rows_.PutLineSoFar();
      } else {
        rows_.SpillLine();
      }
    }
  }
  static constexpr bool kCanSpill = requires(Rows& rows) { rows.SpillLine(); };

 private:
  Rows& rows_;
  const TDBISAMLoadReport& report_;
  const RunTally& tally_;
  const std::string& table_name_;
  bool strict_;
  bool spilled_ = false;
};

// Converts records from the reader's position on.  The tally gains the
// lines written, the records the filter rejected and those skipped by their
// status.  Inlined into its caller, where the rows' columns and writer are
// known objects: the per-record work then keeps them in registers.
template <class Rows>
[[gnu::always_inline]] inline LoopEnd ConvertRecords(LoopReading reading, Rows& rows, LoopLimits limits) {
  TA& table = reading.table;
  TDBISAM& reader = table.Reader();
  RunTally& tally = reading.tally;
  auto refuse_loss = [&] {
    if (reading.strict) RefuseLoss(reader.LoadReport, tally, reading.table_name);
  };
  RowsSpill spill(rows, reading);
  LargeValues large_values = reading.large_values;
  if (large_values == LargeValues::kStream && !spill.kCanSpill) large_values = LargeValues::kHold;
  rows.writer.HandleLargeValues(large_values, &spill);
  struct HoldAgain {  // the spill lives no longer than this loop
    FieldWriter& writer;
    ~HoldAgain() { writer.HandleLargeValues(LargeValues::kHold); }
  } hold_again{rows.writer};
  std::int64_t lines = 0;
  try {
    for (std::int64_t records = 0;; ++records) {
      // Three ends: the lines asked for written (the header's count of
      // records, less what was written before; deleted and filtered records do
      // not count, so this end may never come), the records asked for read, or
      // the table file exhausted.
      if (lines >= limits.lines) return LoopEnd::kLineCount;
      if (records >= limits.records) return LoopEnd::kRecordLimit;
      if (!reader.MoreRecords()) {
        refuse_loss();
        return LoopEnd::kFileEnd;
      }
      // The progress line counts the lines written.
      const bool accepted = table.ReadRecord(static_cast<std::int32_t>(tally.written));
      refuse_loss();
      if (!accepted) [[unlikely]] {
        tally.CountSkipped(reader.RecordStatus());
        continue;
      }
      if (table.HasFilter() && !table.FilterAccepts()) {
        ++tally.rejected;
        continue;
      }
      rows.Make();
      // Making the line reads the BLOBs it writes, and converts texts: either
      // may lose something.
      refuse_loss();
      rows.Put();
      spill.LineDone();
      ++lines;
      ++tally.written;
    }
  } catch (...) {
    try {
      spill.PutWhatIsMade();
    } catch (...) {  // the target failed: the first failure is the one told
    }
    throw;
  }
}

// Accounts for the records after the loop stopped at the header's count:
// each is looked at only for its status.  A live one is a loss (its line is
// not written); a deleted one counts as skipped.  Under /strict the loss
// ends the run once all of them are counted.
inline void SkimRecordsPastTheCount(LoopReading reading) {
  TDBISAM& reader = reading.table.Reader();
  while (reader.MoreRecords()) {
    const TZelRowStatus status = reader.SkimRecord();
    if (status == rsNormal) reading.tally.past_count.Add(reader.RecordNumber());
    if (status == rsDeleted) ++reading.tally.skipped_deleted;
  }
  if (reading.strict) RefuseLoss(reader.LoadReport, reading.tally, reading.table_name);
}

}  // namespace tabdump
