// /threads=N changes nothing that a user can see: a table of 200,000 records
// with memos, deleted and damaged records and a header that counts fewer
// records than the file holds, converted with 1, 2 and 7 threads, gives the
// same target, the same standard output and error and the same exit status
// — with a filter that fails at a late record, with the header's count
// reached in the middle of the file (the rest accounted for, /allrecords,
// /strict), with /strict meeting a damaged BLOB late,
// and with a SQL script whose INSERT statements run across the chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/end_to_end_fixture.h"

namespace tabdump {
namespace {

using namespace tabdump::testing;

constexpr int kRecords = 200'000;

// Record i (from 1): Amount is positive for two in three; every 97th record
// is deleted and every 101st damaged; one in 50 has a memo, and record
// 180,001 one whose BLOB chain ends before its total length; past record
// 150,000, one in 1,000 has a Time of more than 24 hours.
bool IsNormal(int i) { return i % 97 != 0 && i % 101 != 0; }

TableDef Big() {
  TableDef t;
  t.fields = {{"Id", kInteger}, {"Name", kString, 0, 12}, {"Amount", kFloat}, {"Notes", kBlob, kSubMemo},
              {"Clock", kTime}};
  t.records.reserve(kRecords);
  for (int i = 1; i <= kRecords; ++i) {
    const std::uint8_t status = i % 97 == 0 ? 1 : i % 101 == 0 ? 2 : 0;
    Value notes = i % 50 != 1 ? Value::Null() : Value::Blob("memo " + std::to_string(i) + (i % 7 == 0 ? "\r\nline" : ""));
    if (i == 180'001) {
      notes = Value::Blob(std::string(1200, 'm'));
      notes.blob_shape.total_length = 5000;  // the chain ends before its total
    }
    t.records.push_back({status, {Value::Int32(i), Value::Str("n" + std::to_string(i)),
                                  Value::Float(i % 3 == 0 ? -0.5 * i : 0.25 * i), notes,
                                  Value::Time(static_cast<std::uint32_t>(i > 150'000 && i % 1000 == 500
                                                                             ? kMsPerDay + i
                                                                             : i * 10))}});
  }
  t.record_count = 190'000;  // fewer than the normal records the file holds
  return t;
}

class Threads : public EndToEnd {};

TEST_F(Threads, EveryThreadCountGivesTheSameRun) {
  Write(Big());
  struct Case {
    const char* name;
    std::vector<std::string> switches;
    int status;  // expected with one thread: a sanity check of the case
  };
  const std::vector<Case> cases = {
      // A text that is no Boolean ends the run at record 170,000.
      {"late filter error", {"/where=IIF(Id < 170000, Amount > 0, Name)", "/summary"}, 1},
      // 190,000 lines are more than the records left after deleting, damaging
      // and filtering, so the file ends first here; 20,000 are reached early.
      {"header count", {"/h", "/where=Amount > 0", "/summary"}, 0},
      {"no filter", {"/csv", "/summary"}, 0},
      {"strict", {"/strict", "/fields=Id;Notes"}, 1},
      {"sql", {"/sql=mysql", "/fields=id;name;amount", "/summary"}, 0},
      {"random on one thread", {"/where=RANDOM(10) > 4", "/fields=Id"}, 0},
      // The whole file, deleted records among the live ones, a filter.
      {"deleted", {"/deleted=include", "/where=Amount > 0", "/summary"}, 0},
      {"deleted only, JSON", {"/deleted=only", "/json", "/fields=Id;Name;Clock", "/summary"}, 0},
      {"all records", {"/allrecords", "/summary"}, 0},
      {"a long Time under /strict", {"/allrecords", "/strict", "/fields=Id;Clock"}, 1},
  };
  for (const Case& c : cases) {
    RunResult first;
    for (const int threads : {1, 2, 7}) {
      std::vector<std::string> args{Arg("t.dat"), Arg("out.txt"), "/threads=" + std::to_string(threads)};
      args.insert(args.end(), c.switches.begin(), c.switches.end());
      const RunResult r = Run(args, "out.txt");
      if (threads == 1) {
        first = r;
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.output << r.errors;
        EXPECT_GT(r.target.size(), 100'000u) << c.name;
        continue;
      }
      EXPECT_EQ(r.status, first.status) << c.name << ", " << threads << " threads";
      EXPECT_EQ(r.output, first.output) << c.name << ", " << threads << " threads";
      EXPECT_EQ(r.errors, first.errors) << c.name << ", " << threads << " threads";
      EXPECT_TRUE(r.target == first.target) << c.name << ", " << threads << " threads: the targets differ ("
                                            << r.target.size() << " and " << first.target.size() << " bytes)";
    }
  }
}

// Values too large to hold in a chunk's buffer: the workers hand the chunks
// that hold them to the thread that writes, which streams them.  Record i
// (from 1) of 60,000 has a small memo when i is a multiple of 10; records 3,
// 20,000, 20,001 and 45,000 a memo of 300 KB, record 30,000 binary bytes of
// 300 KB, and record 50,000 a memo of 300 KB whose chain ends early.  The
// header counts 45,000 records: the count is reached inside a handed-over
// chunk.
TEST_F(Threads, LargeValuesGiveTheSameRun) {
  TableDef t;
  t.fields = {{"Id", kInteger}, {"Notes", kBlob, kSubMemo}, {"Pic", kBlob, kSubBinary}};
  std::string large;
  while (large.size() < 300'000) large += "a \"long\" memo,\r\nline \xE2\x82\xAC\t\\ ";
  std::string bytes;
  for (int i = 0; i < 300'001; ++i) bytes += static_cast<char>(i % 251);
  for (int i = 1; i <= 60'000; ++i) {
    Value notes = i % 10 == 0 ? Value::Blob("memo " + std::to_string(i)) : Value::Null();
    if (i == 3 || i == 20'000 || i == 20'001 || i == 45'000) notes = Value::Blob(std::to_string(i) + large);
    if (i == 50'000) {
      notes = Value::Blob(large);
      notes.blob_shape.total_length = 400'000;
    }
    t.records.push_back({0, {Value::Int32(i), notes, i == 30'000 ? Value::Blob(bytes) : Value::Null()}});
  }
  t.record_count = 45'000;
  Write(t);
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"text", {"/summary"}},
      {"all records", {"/allrecords", "/summary"}},
      {"CSV", {"/csv", "/allrecords"}},
      {"SQL", {"/sql=sqlite", "/allrecords"}},
      {"JSON", {"/json", "/where=Id > 2", "/summary"}},
      {"strict", {"/strict", "/allrecords"}},
  };
  for (const auto& [name, switches] : cases) {
    RunResult first;
    for (const int threads : {1, 2, 4}) {
      std::vector<std::string> args{Arg("t.dat"), Arg("out.txt"), "/threads=" + std::to_string(threads)};
      args.insert(args.end(), switches.begin(), switches.end());
      const RunResult r = Run(args, "out.txt");
      if (threads == 1) {
        first = r;
        const bool strict = std::string(name) == "strict";
        EXPECT_EQ(r.status, strict ? 1 : 0) << name << "\n" << r.errors;
        EXPECT_GT(r.target.size(), 1'500'000u) << name << ": the large values are written";
        if (strict) {
          EXPECT_NE((r.output + r.errors).find("record 50,000"), std::string::npos) << r.output << r.errors;
        }
        continue;
      }
      EXPECT_EQ(r.status, first.status) << name << ", " << threads << " threads";
      EXPECT_EQ(r.output, first.output) << name << ", " << threads << " threads";
      EXPECT_EQ(r.errors, first.errors) << name << ", " << threads << " threads";
      EXPECT_TRUE(r.target == first.target) << name << ", " << threads << " threads: the targets differ ("
                                            << r.target.size() << " and " << first.target.size() << " bytes)";
    }
  }
}

TEST_F(Threads, HeaderCountReachedInTheMiddle) {
  TableDef t = Big();
  t.record_count = 20'000;
  Write(t);
  // The 20,000th normal record is the last one read and written.
  int last = 0;
  for (int normal = 0; normal < 20'000;) normal += IsNormal(++last);
  ASSERT_EQ(last, 20'410);  // 210 multiples of 97, 202 of 101, 2 of both
  // The rest of the file is accounted for: 2,061 multiples of 97 deleted,
  // 1,980 multiples of 101 less the 20 of 9,797 damaged, and of the 195,979
  // live records the 175,979 after record 20,410 not written.
  const std::string summary =
      "t.dat: 200,000 records read, 20,000 written, 2,061 deleted and 1,960 damaged skipped, 0 rejected by the "
      "filter, 175,979 live past the header's count not written" + kLineEnd;
  const std::string warning =
      "Warning: t.dat: 175,979 live records lie past the 20,000 records the header counts (the first in record "
      "20,411); they are not written; /allrecords writes them." + kLineEnd;
  std::string first;
  for (const int threads : {1, 2, 7}) {
    const RunResult r = Run({Arg("t.dat"), Arg("out.txt"), "/threads=" + std::to_string(threads), "/summary"});
    ASSERT_EQ(r.status, 0) << r.output << r.errors;
    EXPECT_EQ(r.errors, warning + summary) << threads << " threads";
    const std::size_t last_line = r.target.rfind("\r\n", r.target.size() - 3);
    EXPECT_EQ(r.target.substr(last_line + 2, 6), "20410\t") << threads << " threads";
    if (threads == 1) first = r.target;
    EXPECT_TRUE(r.target == first) << threads << " threads";
  }
  // /allrecords writes every live record, /strict refuses the stale count
  // once the lines up to it are written, whatever the threads.
  for (const int threads : {1, 2, 7}) {
    const std::string n = "/threads=" + std::to_string(threads);
    const RunResult all = Run({Arg("t.dat"), Arg("out.txt"), n, "/summary", "/allrecords", "/fields=Id"});
    ASSERT_EQ(all.status, 0) << all.output << all.errors;
    // (The damaged memo of record 180,001 is read, and told, though not written.)
    EXPECT_TRUE(all.errors.ends_with(
        "t.dat: 200,000 records read, 195,979 written, 2,061 deleted and 1,960 damaged skipped, 0 rejected by "
        "the filter, 1 BLOB value damaged" + kLineEnd)) << threads << " threads\n" << all.errors;
    EXPECT_TRUE(all.target.ends_with("\r\n199999\r\n200000\r\n")) << threads << " threads";
    const RunResult strict = Run({Arg("t.dat"), Arg("out.txt"), n, "/strict", "/fields=Id"});
    EXPECT_EQ(strict.status, 1) << threads << " threads";
    EXPECT_TRUE(strict.output.ends_with(
        "175,979 live records lie past the 20,000 records the header counts (the first in record 20,411); "
        "/strict ends the run." + kLineEnd)) << strict.output;
    EXPECT_TRUE(strict.target.ends_with("\r\n20410\r\n")) << threads << " threads";
  }
}

// Bytes that the code page cannot read, in a field name (the header line,
// written before any chunk) and in the records, are counted once each
// however many threads convert them.
TEST_F(Threads, ReplacedBytesAreCountedAcrossChunks) {
  TableDef t;
  t.fields = {{"Id", kInteger}, {"Name\x81", kString, 0, 8}};
  for (int i = 1; i <= 40'000; ++i) {
    t.records.push_back({0, {Value::Int32(i), Value::Str(i % 1000 == 0 ? "bad\x81" : "ok")}});
  }
  Write(t);
  for (const int threads : {1, 2, 7}) {
    const RunResult r = Run({Arg("t.dat"), Arg("out.txt"), "/threads=" + std::to_string(threads), "/h",
                             "/codepage=932", "/summary"});
    ASSERT_EQ(r.status, 0) << r.output << r.errors;
    // The name's lead byte and 40 values' lead bytes, each at the end of its text.
    EXPECT_NE(r.errors.find(", 41 characters replaced"), std::string::npos) << threads << " threads\n" << r.errors;
    EXPECT_NE(r.errors.find("the first in record 0"), std::string::npos) << threads << " threads\n" << r.errors;
  }
}

TEST_F(Threads, CountOutsideItsRangeIsRefusedBeforeTheTarget) {
  for (const char* count : {"0", "65", "two", ""}) {
    const RunResult r = Convert(IdName(), {std::string("/threads=") + count});
    EXPECT_EQ(r.status, 1) << count;
    EXPECT_EQ(r.target, "<none>") << count;
    EXPECT_NE(r.output.find(kLineEnd + "The number of threads must be from 1 to 64: /threads=" + count + "." + kLineEnd),
              std::string::npos)
        << r.output;
  }
}

}  // namespace
}  // namespace tabdump
