// The extension a saved BLOB's file gets from its first bytes, and a field's
// name as a folder's.
#include "app/forms/blob_files.h"

#include <gtest/gtest.h>

#include <string>

namespace tabdump {
namespace {

TEST(BlobFileExtension, FromTheContentsSignature) {
  const std::string bitmap = std::string("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0", 16);
  struct Case {
    std::string bytes;
    const char* extension;
  };
  const Case cases[] = {
      {std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "png"},
      {std::string("\x89PNG\r\n", 6), "bin"},  // cut short
      {std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), "jpg"},
      {"GIF89a\x01\x00", "gif"},
      {"GIF87a", "gif"},
      {bitmap, "bmp"},
      {"BM and then some text", "bin"},  // "BM" without a bitmap's header
      {std::string("BM\x46\0\0\0\0\0\0\0\x02\0\0\0", 14), "bin"},  // pixels inside the header
      {std::string("II*\0\x08\0\0\0", 8), "tif"},
      {std::string("MM\0*\0\0\0\x08", 8), "tif"},
      {"%PDF-1.7\n", "pdf"},
      {std::string("PK\x03\x04\x14\0", 6), "zip"},
      {std::string("PK\x05\x06", 4), "zip"},
      {"{\\rtf1\\ansi", "rtf"},
      {"plain bytes", "bin"},
      {"", "bin"},
  };
  for (const Case& c : cases) EXPECT_EQ(BlobFileExtension(c.bytes), c.extension) << c.bytes;
}

TEST(FolderNameOf, KeepsWhatEveryFileSystemTakes) {
  EXPECT_EQ(FolderNameOf("Photo"), "Photo");
  EXPECT_EQ(FolderNameOf("Scan 1 (front)"), "Scan 1 (front)");
  EXPECT_EQ(FolderNameOf("a/b\\c:d*e?f\"g<h>i|j"), "a_b_c_d_e_f_g_h_i_j");
  EXPECT_EQ(FolderNameOf("tab\there"), "tab_here");
  EXPECT_EQ(FolderNameOf(".."), "__");
  EXPECT_EQ(FolderNameOf("Photo. "), "Photo__");
  EXPECT_EQ(FolderNameOf(""), "_");
  EXPECT_EQ(FolderNameOf("Bild \xC3\xBC"), "Bild \xC3\xBC");
}

}  // namespace
}  // namespace tabdump
