/*
 * Turns the reader's report and the driver's RunTally into text for standard error. SummaryLine
 * gives one line per table, TotalLine one line per folder, and Losses a list of Loss items.
 * WarningLines prints that list as warnings. Under /strict, RefuseLoss throws the first Loss
 * instead. The order in which Losses pushes its entries therefore decides which loss /strict
 * names.
 */
#include "app/report/run_summary.h"

#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/exceptions.h"

namespace tabdump {
namespace {

// Pointing at the first record lets the user find an example of a loss that was counted many
// times.
std::string FirstIn(const TDBISAMOccurrences& occurrences) {
  return "the first in record " + GroupedCount(occurrences.FirstRecord);
}

}  // namespace

// Deleted and damaged skips are always named, even at zero. Live skips are named only when
// nonzero, since they occur only under /deleted=only. Each later clause is added only when its
// count is nonzero.
std::string SummaryLine(const std::string& table, const TDBISAMLoadReport& report, const RunTally& tally) {
  std::string line = table + ": " + Counted(report.Read(), "record", "records") + " read, " +
                     GroupedCount(tally.written) + " written, ";
  if (tally.skipped_live != 0) line += GroupedCount(tally.skipped_live) + " live, ";
  line += GroupedCount(tally.skipped_deleted) + " deleted and " + GroupedCount(report.Damaged) + " damaged skipped, " +
          GroupedCount(tally.rejected) + " rejected by the filter";
  if (tally.past_count.Count != 0) {
    line += ", " + GroupedCount(tally.past_count.Count) + " live past the header's count not written";
  }
  if (report.BlobDamaged.Count != 0) line += ", " + Counted(report.BlobDamaged.Count, "BLOB value", "BLOB values") + " damaged";
  if (report.BlobMissing.Count != 0) line += ", " + Counted(report.BlobMissing.Count, "BLOB value", "BLOB values") + " missing";
  if (tally.replaced.Count != 0) {
    line += ", " + Counted(tally.replaced.Count, "character", "characters") + " replaced";
  }
  if (report.PartialRecord != 0) line += ", a final partial record";
  return line;
}

// Converted is worked out as tables minus failed. For example, 3 tables with 1 failed gives "2
// converted, 1 failed".
std::string TotalLine(const FolderTotals& totals) {
  return Counted(totals.tables, "table", "tables") + ": " + GroupedCount(totals.tables - totals.failed) +
         " converted, " + GroupedCount(totals.failed) + " failed; " + Counted(totals.read, "record", "records") +
         " read, " + GroupedCount(totals.written) + " written";
}

// Each check adds at most one Loss, in a fixed order with unknown /fields= names first. RefuseLoss
// reports only the first entry, so reordering these checks changes the /strict message.
std::vector<Loss> Losses(const std::string& table, const TDBISAMLoadReport& report, const RunTally& tally) {
  std::vector<Loss> losses;
  if (!tally.unknown_fields.empty()) {
    std::string names;
    // Each name is quoted and names after the first get a leading comma. For example, {"a", "b"}
    // becomes "\"a\", \"b\"".
    for (const std::string& name : tally.unknown_fields) names += (names.empty() ? "\"" : ", \"") + name + "\"";
    losses.push_back({table + ": /fields= names " + names + ", which the table does not have",
                      tally.unknown_fields.size() == 1 ? "it is left out" : "they are left out"});
  }
  // The BLOB file's name is derived from the table name here, so the warning can name the file
  // that was not found.
  if (report.BlobMissing.Count != 0) {
    losses.push_back({table + ": the table has BLOB fields but its BLOB file " +
                          ExtractFileName(TDBISAM::BlobFileName(table)) + " is missing (" +
                          Counted(report.BlobMissing.Count, "value", "values") + ", " +
                          FirstIn(report.BlobMissing) + ")",
                      "memo and BLOB fields are written empty"});
  }
  if (report.BlobDamaged.Count != 0) {
    losses.push_back({table + ": " + Counted(report.BlobDamaged.Count, "BLOB value is", "BLOB values are") +
                          " damaged (" + FirstIn(report.BlobDamaged) +
                          "): the chain of blocks ends early, returns to a block or points beyond the BLOB file",
                      "what could be read is written"});
  }
  // PartialRecord holds the number of the cut record, and zero means none. The consequence is left
  // empty, so WarningLines adds no "; " part.
  if (report.PartialRecord != 0) {
    losses.push_back({table + ": the file ends inside its last record, record " +
                          GroupedCount(report.PartialRecord) + ", of which it holds only " +
                          Counted(report.PartialRecordBytes, "byte", "bytes"),
                      ""});
  }
  if (tally.past_count.Count != 0) {
    losses.push_back({table + ": " + Counted(tally.past_count.Count, "live record lies", "live records lie") +
                          " past the " + Counted(tally.header_count, "record", "records") +
                          " the header counts (" + FirstIn(tally.past_count) + ")",
                      tally.past_count.Count == 1 ? "it is not written; /allrecords writes it"
                                                  : "they are not written; /allrecords writes them"});
  }
  // The consequence names each output form, because each one writes such a Time differently.
  if (tally.times_beyond_day.Count != 0) {
    losses.push_back({table + ": " + Counted(tally.times_beyond_day.Count, "Time value is", "Time values are") +
                          " damaged: 24 hours or more, which a time of day cannot show (" +
                          FirstIn(tally.times_beyond_day) + ")",
                      "CSV and JSON write the time of day without the whole days, the text output a date and time "
                      "counted from 1899-12-30"});
  }
  if (tally.replaced.Count != 0) {
    losses.push_back({table + ": " +
                          Counted(tally.replaced.Count, "byte sequence is", "byte sequences are") +
                          " not text in code page " + std::to_string(tally.code_page) + " (" +
                          FirstIn(tally.replaced) + ")",
                      "each is written as U+FFFD"});
  }
  if (tally.unwritable_numbers.Count != 0) {
    losses.push_back({table + ": " +
                          Counted(tally.unwritable_numbers.Count, "number is", "numbers are") +
                          " NaN, infinite or no number at all, which JSON cannot hold (" +
                          FirstIn(tally.unwritable_numbers) + ")",
                      "each is written as null"});
  }
  return losses;
}

// Each loss becomes a line of the form "Warning: what; consequence.". The consequence and its
// separator are left out when the consequence is empty.
std::string WarningLines(const std::vector<Loss>& losses) {
  std::string text;
  for (const Loss& loss : losses) {
    text.append("Warning: ").append(loss.what);
    if (!loss.consequence.empty()) text.append("; ").append(loss.consequence);
    // Lines end with kMessageLineEnd, the same ending as the program's other messages.
    text.append(".").append(kMessageLineEnd);
  }
  return text;
}

std::string StrictMessage(const Loss& loss) { return loss.what + "; /strict ends the run."; }

// Builds the full list of losses but throws only for its front entry. An empty list returns
// without effect.
void RefuseLoss(const TDBISAMLoadReport& report, const RunTally& tally, const std::string& table) {
  const std::vector<Loss> losses = Losses(table, report, tally);
  if (!losses.empty()) throw EDataLoss(StrictMessage(losses.front()));
}

}  // namespace tabdump
