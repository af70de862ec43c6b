// /blobs=DIR: every non-empty value of a binary BLOB field saved as a file of
// its own, DIR/<table>/<field>/<record>.<ext>, and the output holding that
// file's path relative to the target's folder.  The expected lines are worked
// out from the table below; the files are compared byte for byte, and a
// loader reads them back by the paths it was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/end_to_end_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/sqlite_shell.h"

namespace tabdump {
namespace {

using namespace tabdump::testing;
namespace fs = std::filesystem;

const std::string kPng("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x01", 20);
const std::string kJpeg("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11);
const std::string kPdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n";
const std::string kZip("PK\x03\x04\x14\0\0\0\x08\0", 10);
const std::string kRaw("\0\x01raw\xFF", 6);

// Photo and Scan are binary BLOBs, Notes a memo, which stays text.
TableDef Pictures() {
  TableDef t;
  t.fields = {{"Id", kInteger}, {"Photo", kBlob, kSubBinary}, {"Notes", kBlob, kSubMemo}, {"Scan", kBlob, kSubGraphic}};
  t.records = {
      {0, {Value::Int32(1), Value::Blob(kPng), Value::Blob("a cat"), Value::Null()}},
      {0, {Value::Int32(2), Value::Blob(kJpeg), Value::Null(), Value::Blob(kPdf)}},
      {1, {Value::Int32(9), Value::Blob(kPng), Value::Null(), Value::Null()}},  // deleted: no file
      {0, {Value::Int32(3), Value::Blob(kZip), Value::Null(), Value::Null()}},
      {0, {Value::Int32(4), Value::Blob(kRaw), Value::Null(), Value::Null()}},
      {0, {Value::Int32(5), Value::Null(), Value::Null(), Value::Null()}},
      {0, {Value::Int32(6), Value::Blob(""), Value::Null(), Value::Null()}},
  };
  return t;
}

class BlobFilesRun : public EndToEnd {
 protected:
  // The files under `folder` (relative names with '/'), each with its bytes.
  std::vector<std::pair<std::string, std::string>> FilesUnder(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(Path(folder))) {
      if (!entry.is_regular_file()) continue;
      files.emplace_back(entry.path().lexically_relative(Path(folder)).generic_string(), ReadFile(entry.path().string()));
    }
    std::sort(files.begin(), files.end());
    return files;
  }
};

TEST_F(BlobFilesRun, EachValueAFileItsPathInTheOutput) {
  Write(Pictures());
  fs::create_directories(Path("out"));
  const RunResult r = Run({Arg("t.dat"), Arg("out/t.csv"), "/csv", "/blobs=" + Arg("out/blobs")}, "out/t.csv");
  ASSERT_EQ(r.status, 0) << r.output << r.errors;
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.target,
            "Id,Photo,Notes,Scan\r\n"
            "1,blobs/t/Photo/1.png,a cat,\r\n"
            "2,blobs/t/Photo/2.jpg,,blobs/t/Scan/2.pdf\r\n"
            "3,blobs/t/Photo/4.zip,,\r\n"
            "4,blobs/t/Photo/5.bin,,\r\n"
            "5,,,\r\n"
            "6,\\x,,\r\n");
  using Files = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(FilesUnder("out/blobs"), (Files{{"t/Photo/1.png", kPng},
                                            {"t/Photo/2.jpg", kJpeg},
                                            {"t/Photo/4.zip", kZip},
                                            {"t/Photo/5.bin", kRaw},
                                            {"t/Scan/2.pdf", kPdf}}));

  // A loader given the CSV finds every file by its path.
  if (kUnderWine) return;
  if (SqliteProgram().empty()) TABDUMP_MISSING_TOOL("no sqlite3 here");
  const CommandResult loaded = RunCommand(
      "cd " + QuoteForShell(Path("out")) + " && " + QuoteForShell(SqliteProgram()) +
      " -batch -bail :memory: '.import --csv t.csv t' "
      "\"SELECT group_concat(Id || '=' || length(readfile(Photo)), ' ') FROM t WHERE Photo LIKE 'blobs/%';\" "
      "\"SELECT length(readfile(Scan)), hex(readfile(Photo)) FROM t WHERE Id = '1' OR Id = '2' ORDER BY Id;\"");
  EXPECT_EQ(loaded.output, "1=20 2=11 3=10 4=6\n|89504E470D0A1A0A0000000D4948445200000001\n" +
                               std::to_string(kPdf.size()) + "|FFD8FFE000104A46494600\n")
      << loaded.errors;
}

// The path is a text in every form: a string in JSON, a text column in SQL.
TEST_F(BlobFilesRun, PathIsATextInEveryForm) {
  Write(Pictures());
  const std::string blobs = "/blobs=" + Arg("files");
  const RunResult json = Run({Arg("t.dat"), Arg("t.jsonl"), "/json", "/fields=Id;Photo", blobs}, "t.jsonl");
  ASSERT_EQ(json.status, 0) << json.output;
  EXPECT_EQ(json.target.substr(0, json.target.find('\n')), "{\"Id\":1,\"Photo\":\"files/t/Photo/1.png\"}");

  const RunResult sql = Run({Arg("t.dat"), Arg("t.sql"), "/sql=postgres", "/fields=Id;Photo", blobs}, "t.sql");
  ASSERT_EQ(sql.status, 0) << sql.output;
  EXPECT_NE(sql.target.find("CREATE TABLE \"t\" (\n  \"Id\" INTEGER,\n  \"Photo\" TEXT\n);"), std::string::npos)
      << sql.target;
  EXPECT_NE(sql.target.find("\n1\tfiles/t/Photo/1.png\n2\tfiles/t/Photo/2.jpg\n"), std::string::npos) << sql.target;

  if (!kUnderWine && !SqliteProgram().empty()) {
    const RunResult db = Run({Arg("t.dat"), Arg("t.db"), "/db=sqlite", "/fields=Photo", blobs}, "t.db");
    ASSERT_EQ(db.status, 0) << db.output;
    const SqliteRows rows = RunSqlite(Path("t.db"), "SELECT typeof(Photo), Photo FROM t LIMIT 1;");
    EXPECT_EQ(rows.rows, (std::vector<std::vector<std::string>>{{"text", "files/t/Photo/1.png"}})) << rows.errors;
  }

  // A target in another folder than the files: the path climbs out of it.
  fs::create_directories(Path("out"));
  const RunResult text = Run({Arg("t.dat"), Arg("out/t.txt"), "/fields=Photo", "/where=Id = 1", blobs}, "out/t.txt");
  ASSERT_EQ(text.status, 0) << text.output;
  EXPECT_EQ(text.target, "../files/t/Photo/1.png\r\n");
}

TEST_F(BlobFilesRun, FolderSourcePutsEachTableUnderItsName) {
  fs::create_directories(Path("shop"));
  TableDef one;
  one.fields = {{"Photo", kBlob, kSubBinary}};
  one.records = {{0, {Value::Blob(kPng)}}};
  WriteTable(one, Path("shop/cats.dat"));
  one.records = {{0, {Value::Blob(kJpeg)}}};
  WriteTable(one, Path("shop/dogs.dat"));
  const RunResult r = Run({Arg("shop"), Arg("out"), "/blobs=" + Arg("out/blobs")}, "out/cats.txt");
  ASSERT_EQ(r.status, 0) << r.output << r.errors;
  EXPECT_EQ(r.target, "blobs/cats/Photo/1.png\r\n");
  EXPECT_EQ(ReadFile(Path("out/dogs.txt")), "blobs/dogs/Photo/1.jpg\r\n");
  EXPECT_EQ(ReadFile(Path("out/blobs/dogs/Photo/1.jpg")), kJpeg);
}

// A large BLOB saved as a file, or not written at all, is never held: the
// run's peak memory is that of a table whose BLOB is 1 MB.  The tables come
// from make_table, so that this process, whose memory a child it starts
// counts until it runs the program, stays small.
TEST_F(BlobFilesRun, LargeBlobIsNeverHeld) {
  if (kUnderWine) GTEST_SKIP() << "the native program's memory";
  for (const char* table : {"big", "small"}) {
    const std::string megabytes = std::string(table) == "big" ? "32" : "1";
    ASSERT_EQ(RunProgram({MAKE_TABLE_EXE, "bigblob", megabytes, Path(std::string(table) + ".dat"), "binary"}, 120)
                  .exit_status,
              0);
  }
  auto peak_kb = [&](const std::string& table_file, const std::string& switch_text) {
    const ChildResult run = RunProgram({TABDUMP_EXE, Path(table_file), Path("out.txt"), switch_text, "/threads=1"}, 120);
    EXPECT_EQ(run.exit_status, 0) << table_file << " " << switch_text;
    return run.peak_rss_kb;
  };
  const long small = peak_kb("small.dat", "/blobs=" + Path("small-files"));
  const long saved = peak_kb("big.dat", "/blobs=" + Path("files"));
  const long left_out = peak_kb("big.dat", "/fields=Id");
  EXPECT_LT(saved, small + 8 * 1024) << "saving a 32 MB BLOB";
  EXPECT_LT(left_out, small + 8 * 1024) << "a 32 MB BLOB that no column writes";
  // The file holds the BLOB's bytes: a PNG's signature, then lines of text
  // up to 32 MB.
  const std::string file = ReadFile(Path("files/big/Data/1.png"));
  EXPECT_EQ(file.size(), 32u << 20);
  EXPECT_EQ(file.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
  EXPECT_EQ(ReadFile(Path("out.txt")), "1\r\n");
}

// A BLOB's file is never a file the run reads, even through a link planted
// where the file goes.
TEST_F(BlobFilesRun, FileThatIsTheBlobFileIsRefused) {
  if (kUnderWine) GTEST_SKIP() << "a symbolic link of the native file system";
  Write(Pictures());
  const std::string blb = ReadFile(Path("t.blb"));
  fs::create_directories(Path("files/t/Photo"));
  fs::create_symlink(Path("t.blb"), Path("files/t/Photo/1.png"));
  const RunResult r = Run({Arg("t.dat"), Arg("out.txt"), "/blobs=" + Arg("files")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("The BLOB's file " + Arg("files/t/Photo/1.png") + " is a file the run reads."),
            std::string::npos)
      << r.output;
  EXPECT_EQ(ReadFile(Path("t.blb")), blb);
}

// A folder that cannot be one is refused before the target is touched.
TEST_F(BlobFilesRun, FolderThatIsAFileIsRefused) {
  Write(Pictures());
  std::ofstream(Path("taken"), std::ios::binary) << "a file";
  std::ofstream(Path("out.txt"), std::ios::binary) << "before";
  const RunResult r = Run({Arg("t.dat"), Arg("out.txt"), "/blobs=" + Arg("taken")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("/blobs= names " + Arg("taken") + ", which is a file, not a folder."), std::string::npos)
      << r.output;
  EXPECT_EQ(r.target, "before");
}

}  // namespace
}  // namespace tabdump
