#include "app/driver/chunked_export.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "app/forms/text_format.h"

namespace tabdump {
namespace {

struct Chunk {
  std::int64_t number = -1;  // which chunk the slot holds
  bool ready = false;        // converted, not yet put out
  bool needs_single_pass = false;
  bool handed_over = false;  // holds a value too large to hold: the calling thread converts it
  BufferedLines lines;
  TDBISAMLoadReport report;
  RunTally tally;
};

// One thread's reading of the table.
class ChunkWorker {
 public:
  explicit ChunkWorker(const Conversion& run)
      : settings_(run.settings),
        strict_(run.settings.Strict),
        table_name_(run.table_name),
        columns_(run.columns),
        json_keys_(run.json_keys),
        table_(settings_.SourceFile, settings_.FilterText),
        writer_(settings_, run.code_page, table_.Record()),
        builder_(settings_.Delimiter, settings_.Qualifier, settings_.FixedWidth, run.code_page.has_value()) {
    table_.TakeStatuses(StatusesConverted(settings_));
    table_.ReadBlobsOfEveryRecord(BlobsOfEveryRecord(table_.Reader(), columns_, settings_.FilterText));
  }

  void Convert(Chunk& chunk, std::int64_t first_record, std::int64_t records) {
    TDBISAM& reader = table_.Reader();
    chunk.lines.Clear();
    chunk.tally = RunTally{};
    chunk.needs_single_pass = false;
    chunk.handed_over = false;
    reader.LoadReport = TDBISAMLoadReport{};
    writer_.CountReplacedIn(chunk.tally.replaced);
    writer_.CountUnwritableNumbersIn(chunk.tally.unwritable_numbers);
    writer_.CountTimesBeyondDayIn(chunk.tally.times_beyond_day);
    // A worker never ends the run: what would end it sends the chunk to the
    // single pass, which meets the same failure at the same record and
    // reports it after the lines before it.
    const LoopReading reading{table_, chunk.tally, table_name_, false, LargeValues::kHandOver};
    LoopEnd end = LoopEnd::kFileEnd;
    try {
      reader.SeekRecord(first_record);
      if (settings_.Db) {
        BoundRows rows{writer_, columns_, chunk.lines, {}};
        end = ConvertRecords(reading, rows, LoopLimits{kNoLimit, records});
      } else if (settings_.Sql) {
        SqlRows rows{*settings_.Sql, writer_, columns_, chunk.lines, {}};
        end = ConvertRecords(reading, rows, LoopLimits{kNoLimit, records});
      } else if (settings_.Json) {
        JsonRows rows{writer_, columns_, json_keys_, chunk.lines, {}};
        end = ConvertRecords(reading, rows, LoopLimits{kNoLimit, records});
      } else {
        TextRows rows{builder_, writer_, columns_, settings_.RecordSeparator, chunk.lines};
        end = ConvertRecords(reading, rows, LoopLimits{kNoLimit, records});
      }
    } catch (const LargeValueHandOver&) {
      chunk.handed_over = true;
      return;
    } catch (...) {
      chunk.needs_single_pass = true;
    }
    chunk.report = reader.LoadReport;
    if (end == LoopEnd::kFileEnd) chunk.needs_single_pass = true;
    if (strict_ && (chunk.report.AnyLoss() || chunk.tally.AnyLoss())) chunk.needs_single_pass = true;
  }

 private:
  const RunSettings& settings_;
  bool strict_;
  const std::string& table_name_;
  const std::vector<Column>& columns_;
  const std::vector<std::string>& json_keys_;
  TA table_;
  FieldWriter writer_;
  LineBuilder builder_;
};

void AddChunk(Conversion& run, const Chunk& chunk) {
  run.table.Reader().LoadReport.Add(chunk.report);
  run.tally.Add(chunk.tally);
}

// The records of a handed-over chunk, converted by the calling thread; the
// first record the single pass converts when the loop stopped inside the
// chunk, else -1.
std::int64_t ConvertHandedOver(Conversion& run, std::int64_t first_record, std::int64_t records,
                               std::int64_t line_limit, const ConvertHere& convert_here) {
  TDBISAM& reader = run.table.Reader();
  reader.SeekRecord(first_record);
  const LoopReading reading{run.table, run.tally, run.table_name, run.settings.Strict};
  const LoopEnd end = convert_here(reading, LoopLimits{line_limit - run.tally.written, records});
  return end == LoopEnd::kRecordLimit ? -1 : reader.NextRecord();
}

}  // namespace

std::int64_t RecordsPerChunk(std::size_t record_size) {
  const std::int64_t records = static_cast<std::int64_t>((256u << 10) / std::max<std::size_t>(record_size, 1));
  return std::clamp<std::int64_t>(records, 16, 8192);
}

std::int64_t ConvertChunks(Conversion& run, int threads, std::int64_t line_limit, LineOut& out,
                           const ConvertHere& convert_here) {
  TDBISAMTableInfo info;
  run.table.Reader().GetTableInfo(info);
  const std::int64_t per_chunk = RecordsPerChunk(info.RecordSize());
  const auto window = static_cast<std::int64_t>(2 * threads);  // chunks in flight
  std::vector<Chunk> slots(static_cast<std::size_t>(window));
  // Each worker opens its reading here, so that a table that cannot be read
  // fails before any thread starts.
  std::vector<std::unique_ptr<ChunkWorker>> workers;
  for (int i = 0; i < threads; ++i) workers.push_back(std::make_unique<ChunkWorker>(run));

  std::mutex mutex;
  std::condition_variable changed;
  std::int64_t next_chunk = 0;  // the next chunk a worker takes
  std::int64_t put_out = 0;     // chunks put out; their slots are free again
  bool stop = false;
  auto work = [&](ChunkWorker& worker) {
    for (;;) {
      std::int64_t number;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stop || next_chunk < put_out + window; });
        if (stop) return;
        number = next_chunk++;
      }
      Chunk& chunk = slots[static_cast<std::size_t>(number % window)];
      worker.Convert(chunk, number * per_chunk, per_chunk);
      {
        std::lock_guard lock(mutex);
        chunk.number = number;
        chunk.ready = true;
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> pool;
  // However the writing below ends, the workers stop and are joined first.
  struct Joiner {
    std::mutex& mutex;
    std::condition_variable& changed;
    bool& stop;
    std::vector<std::thread>& pool;
    ~Joiner() {
      {
        std::lock_guard lock(mutex);
        stop = true;
      }
      changed.notify_all();
      for (std::thread& thread : pool) thread.join();
    }
  } joiner{mutex, changed, stop, pool};
  for (auto& worker : workers) pool.emplace_back(work, std::ref(*worker));

  for (std::int64_t number = 0;; ++number) {
    Chunk& chunk = slots[static_cast<std::size_t>(number % window)];
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return chunk.ready && chunk.number == number; });
    }
    const std::int64_t first_record = number * per_chunk;
    if (chunk.needs_single_pass) return first_record;
    if (chunk.handed_over) {
      const std::int64_t stopped_at = ConvertHandedOver(run, first_record, per_chunk, line_limit, convert_here);
      if (stopped_at >= 0) return stopped_at;
    } else {
      if (run.tally.written + chunk.tally.written >= line_limit) return first_record;
      out.PutAll(chunk.lines.bytes, chunk.lines.ends);
      AddChunk(run, chunk);
    }
    if (run.progress.Enabled()) run.progress.Update(run.tally.written, run.tally.header_count);
    {
      std::lock_guard lock(mutex);
      chunk.ready = false;
      put_out = number + 1;
    }
    changed.notify_all();
  }
}

}  // namespace tabdump
