// Records read in place from blocks of the table file: every record reads as
// written whatever the order of reads, skims and seeks, across the blocks'
// edges, back into a block read before and at a last record cut short; the
// file is read a block at a time, once; encrypted records are decrypted from
// the file's bytes each time they are read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dbisam/table_format.h"
#include "tests/dbisam/reader_harness.h"

namespace tabdump::testing {
namespace {

// A table stream that counts its reads.
class CountingStream : public MemoryStream {
 public:
  using MemoryStream::MemoryStream;
  std::size_t Read(void* buffer, std::size_t count) override {
    ++reads;
    const std::size_t got = MemoryStream::Read(buffer, count);
    bytes += got;
    return got;
  }
  int reads = 0;
  std::size_t bytes = 0;
};

TZelRowStatus StatusOf(std::int64_t i) { return i % 7 == 3 ? rsDeleted : i % 11 == 5 ? rsError : rsNormal; }

// Record i: status by StatusOf, Id i, Tag "t" and i.
TableDef Numbered(std::int64_t records) {
  TableDef def;
  def.fields = {{"Id", kInteger}, {"Tag", kString, 0, 6}};
  for (std::int64_t i = 0; i < records; ++i) {
    const TZelRowStatus status = StatusOf(i);
    def.records.push_back({static_cast<std::uint8_t>(status == rsDeleted ? 1 : status == rsError ? 2 : 0),
                           {Value::Int32(static_cast<std::int32_t>(i)), Value::Str("t" + std::to_string(i))}});
  }
  return def;
}

std::size_t RecordSizeOf(const TableDef& def) {
  LoadedTable probe;
  probe.Load(def);
  return probe.Info().RecordSize();
}

// The current record is record i (counted from 0): its number, status and values.
void ExpectRecord(TDBISAM& reader, std::int64_t i, bool whole = true) {
  SCOPED_TRACE("record " + std::to_string(i));
  EXPECT_EQ(reader.RecordNumber(), i + 1);
  EXPECT_EQ(reader.RecordStatus(), StatusOf(i));
  EXPECT_TRUE(SameValue(reader.ColumnValue(0), static_cast<std::int32_t>(i)));
  if (whole) {
    EXPECT_TRUE(SameValue(reader.ColumnValue(1), Variant("t" + std::to_string(i))));
  }
}

TEST(RecordBlocks, ReadsSkimsAndSeeksAcrossBlocks) {
  const std::size_t record_size = RecordSizeOf(Numbered(1));
  ASSERT_NE(TDBISAM::kBlockBytes % record_size, 0u) << "a record size that does not divide the block";
  const auto per_block = static_cast<std::int64_t>((TDBISAM::kBlockBytes + record_size - 1) / record_size);
  const std::int64_t count = 3 * per_block + 5;
  TableFiles files = BuildTable(Numbered(count));
  // The last record lacks its last 3 bytes: its Id is there, its Tag ends early.
  files.dat.resize(files.dat.size() - 3);
  const std::int64_t data_start = static_cast<std::int64_t>(files.dat.size() + 3 - count * record_size);

  CountingStream stream(files.dat);
  TDBISAM reader;
  reader.ReadOnDemand = true;
  reader.LoadRowStatutes = TZelRowStatuses{rsNormal, rsDeleted, rsError};
  reader.ParseStream(stream);
  ASSERT_EQ(reader.Position(), data_start);
  stream.reads = 0;
  stream.bytes = 0;

  // In order.
  std::int64_t i = 0;
  for (; reader.MoreRecords(); ++i) {
    ASSERT_LT(i, count);
    ASSERT_TRUE(reader.ReadRecord(0, 0));
    ExpectRecord(reader, i, i < count - 1);
    EXPECT_EQ(reader.Position(), std::min<std::int64_t>(data_start + (i + 1) * record_size, stream.Size()));
  }
  EXPECT_EQ(i, count);
  // One read per block, and at most one more for the record cut short (a
  // file that ends inside a record is asked again whether it still does).
  EXPECT_LE(stream.reads, 5);
  EXPECT_LE(stream.bytes, files.dat.size() - static_cast<std::size_t>(data_start) + record_size);
  EXPECT_EQ(reader.LoadReport.Read(), count);
  EXPECT_EQ(reader.LoadReport.PartialRecord, count);
  EXPECT_EQ(reader.LoadReport.PartialRecordBytes, static_cast<std::int64_t>(record_size - 3));

  // Seeks (kStay: none) each followed by a read or a skim of the record there.
  constexpr std::int64_t kStay = -1;
  struct Step {
    std::int64_t seek;
    bool skim;
  };
  const Step steps[] = {
      {per_block, false},          // the first record of the second block
      {per_block - 1, true},       // back across the edge, skimmed
      {kStay, false},              // then on into the next block
      {kStay, true},
      {0, false},                  // back to the start
      {2 * per_block - 1, false},  // the last whole record of a block ...
      {kStay, true},               // ... and the first of the next
      {kStay, false},
      {count - 2, false},          // the end: the last record is cut short
      {kStay, false},
      {1, true},
      {kStay, false},
  };
  std::int64_t expected = 0;
  for (const Step& step : steps) {
    if (step.seek != kStay) {
      reader.SeekRecord(step.seek);
      expected = step.seek;
    }
    SCOPED_TRACE("step at record " + std::to_string(expected) + (step.skim ? ", skimmed" : ", read"));
    ASSERT_TRUE(reader.MoreRecords());
    if (step.skim) {
      EXPECT_EQ(reader.SkimRecord(), StatusOf(expected));
      EXPECT_EQ(reader.RecordNumber(), expected + 1);
    } else {
      ASSERT_TRUE(reader.ReadRecord(0, 0));
      ExpectRecord(reader, expected, expected < count - 1);
    }
    ++expected;
  }
  // Past the end: nothing more, wherever the seek was aimed.
  reader.SeekRecord(count + 10);
  EXPECT_FALSE(reader.MoreRecords());
  EXPECT_EQ(reader.Position(), stream.Size());
}

// Encrypted records are decrypted from the file's bytes each time they are
// read, skimmed or read again, never twice over.  The procedure here is an
// XOR over everything after a legacy header, which a stored password lets in.
TEST(RecordBlocks, EncryptedRecordsDecryptedEachTimeTheyAreRead) {
  constexpr std::uint8_t kKey = 0x5A;
  struct HooksGuard {
    TDBISAMCryptoHooks saved = CryptoHooks();
    ~HooksGuard() { CryptoHooks() = saved; }
  } guard;
  CryptoHooks().DecryptProc = [](TSpreadSheetFile*, std::uint8_t* data, std::size_t size, bool, bool, bool) {
    for (std::size_t i = 0; i < size; ++i) data[i] ^= kKey;
  };
  constexpr std::int64_t kCount = 12;
  TableDef def = Numbered(kCount);
  def.version = 4;
  def.encrypted = 1;
  def.stored_password = "Secret";
  TableFiles files = BuildTable(def);
  for (std::size_t i = dbisam_layout::kLegacyHeaderSize; i < files.dat.size(); ++i) files.dat[i] ^= kKey;

  LoadedTable t;
  t.reader.LoadRowStatutes = TZelRowStatuses{rsNormal, rsDeleted, rsError};
  t.reader.OnPassword = [](TSpreadSheetFile*, std::string& password, bool&) {
    password = "Secret";
    for (char& c : password) c = static_cast<char>(c ^ kKey);  // the stored text, decrypted
  };
  t.Load(files);
  for (std::int64_t i = 0; i < kCount; ++i) {
    ASSERT_TRUE(t.reader.MoreRecords());
    if (i % 4 == 1) {
      EXPECT_EQ(t.reader.SkimRecord(), StatusOf(i)) << i;
    } else {
      ASSERT_TRUE(t.Read());
      ExpectRecord(t.reader, i);
    }
  }
  EXPECT_FALSE(t.reader.MoreRecords());
  for (const std::int64_t again : {std::int64_t{2}, std::int64_t{2}, std::int64_t{0}, kCount - 1}) {
    t.reader.SeekRecord(again);
    ASSERT_TRUE(t.Read());
    ExpectRecord(t.reader, again);
  }
}

}  // namespace
}  // namespace tabdump::testing
