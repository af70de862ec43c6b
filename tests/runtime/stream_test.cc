/*
 * Tests the buffered file stream and the error reporting around it. Text written and flushed reads
 * back whole, and reads of mixed sizes, within the buffer and past it, return the file's bytes in
 * order and keep the position. Failed opens and creates raise errors naming the path, and
 * FileExists answers false for a directory. Exception reports name the class and module and end
 * the message with exactly one full stop.
 */
#include "runtime/stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "runtime/console.h"
#include "runtime/exceptions.h"

namespace tabdump {
namespace {

// Creates the temporary directory first, so that each test can write its file without other setup.
std::string TempPath(const std::string& name) {
  std::filesystem::create_directories(TABDUMP_TEST_TMP);
  return std::string(TABDUMP_TEST_TMP) + "/" + name;
}

TEST(FileStream, WritesBuffersAndReadsBack) {
  const std::string path = TempPath("stream.bin");
  // The 700,000 bytes plus "head" and "tail" make the expected size 700,008.
  std::string big(700'000, 'x');  // larger than the buffer
  {
    FileStream out(path, FileStream::Mode::kCreate);
    out.WriteText("head");
    out.WriteText(big);
    out.WriteText("tail");
    out.Flush();
    EXPECT_EQ(out.Size(), 700'008);
  }
  FileStream in(path, FileStream::Mode::kOpenRead);
  EXPECT_EQ(in.Size(), 700'008);
  char head[4];
  EXPECT_EQ(in.Read(head, 4), 4u);
  EXPECT_EQ(std::string(head, 4), "head");
  // Seeking to 700,004 leaves only the four bytes of "tail", so a ten-byte read returns 4 and the
  // position ends at the file's size.
  in.SetPosition(700'004);
  char tail[10];
  EXPECT_EQ(in.Read(tail, 10), 4u);  // a short read is not an error
  EXPECT_EQ(std::string(tail, 4), "tail");
  EXPECT_EQ(in.Position(), 700'008);
}

// Reads of every size, some from what the buffer holds and some past it, give
// the file's bytes in order and keep the position.
TEST(FileStream, MixedReadSizesGiveTheFileInOrder) {
  const std::string path = TempPath("pattern.bin");
  std::string bytes(1'000'003, '\0');
  // Each byte depends on both i and i / 251, so a read from a wrong offset shows up as a mismatch
  // rather than matching by chance.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  {
    FileStream out(path, FileStream::Mode::kCreate);
    out.WriteText(bytes);
    out.Flush();
  }
  FileStream in(path, FileStream::Mode::kOpenRead);
  std::string got(bytes.size() + 10, '\0');
  std::size_t at = 0;
  // Small reads fill the buffer; a large one then takes the rest of it and
  // reads past it; so do large reads right after a seek.
  for (const std::size_t size : {std::size_t{100}, std::size_t{300'000}, std::size_t{50}, std::size_t{262'150},
                                 std::size_t{262'144}, std::size_t{1}, std::size_t{400'000}}) {
    const std::size_t n = in.Read(got.data() + at, size);
    // The sizes add up to more than the file, so the last read of 400,000 is cut to the 175,558
    // bytes left after 824,445.
    EXPECT_EQ(n, std::min(size, bytes.size() - at)) << "read of " << size << " at " << at;
    at += n;
    EXPECT_EQ(in.Position(), static_cast<std::int64_t>(at));
  }
  EXPECT_EQ(at, bytes.size());
  EXPECT_TRUE(got.compare(0, at, bytes) == 0);
  in.SetPosition(7);
  ASSERT_EQ(in.Read(got.data(), 300'000), 300'000u);
  EXPECT_TRUE(got.compare(0, 300'000, bytes, 7, 300'000) == 0);
  // After the seek and the 300,000-byte read the position is 300,007, so these 20 bytes must
  // follow on with no gap.
  ASSERT_EQ(in.Read(got.data(), 20), 20u);
  EXPECT_TRUE(got.compare(0, 20, bytes, 300'007, 20) == 0);
}

TEST(FileStream, OpenAndCreateErrorsNameTheFile) {
  try {
    FileStream in(TempPath("no-such-file"), FileStream::Mode::kOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + TempPath("no-such-file"));
  }
  try {
    FileStream out(TempPath("no-such-dir/x.txt"), FileStream::Mode::kCreate);
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file " + TempPath("no-such-dir/x.txt"));
  }
}

TEST(FileStream, FileExistsIgnoresDirectories) {
  // A path that names a directory gives false.
  EXPECT_FALSE(FileExists(TABDUMP_TEST_TMP));
  const std::string path = TempPath("exists.txt");
  std::ofstream(path) << "x";
  EXPECT_TRUE(FileExists(path));
}

TEST(ExceptionReport, NamesClassModuleAndEndsWithAFullStop) {
  const std::string report = FormatExceptionReport(EVariantError("Invalid variant type conversion"), "tabdump");
  EXPECT_TRUE(report.starts_with("Exception EVariantError in module tabdump at ")) << report;
  const std::string end(kMessageLineEnd);
  // The message gets a full stop added, while a message already ending in one, such as
  // "Encrypted.", is not given a second.
  EXPECT_TRUE(report.ends_with("." + end + "Invalid variant type conversion." + end)) << report;
  const std::string already = FormatExceptionReport(EZelCryptException("Encrypted."), "tabdump");
  EXPECT_TRUE(already.ends_with(end + "Encrypted." + end)) << already;
}

TEST(ExceptionReport, FileNameWithoutDirectory) {
  EXPECT_EQ(ExtractFileName("C:\\tools\\TABDUMP.EXE"), "TABDUMP.EXE");
  EXPECT_EQ(ExtractFileName("/usr/bin/tabdump"), "tabdump");
  EXPECT_EQ(ExtractFileName("tabdump"), "tabdump");
}

}  // namespace
}  // namespace tabdump
