// Binary BLOBs saved as files of their own (/blobs=DIR): a picture or a PDF
// has no useful place in a line of text, so each non-empty value of a
// binary BLOB field goes to DIR/<table>/<field>/<record>.<ext>, and the
// output holds that file's path, relative to the target's folder and written
// with '/' on every system, where the bytes would have been.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/file_names.h"

namespace tabdump {

class FileStream;

// The extension the content's first bytes call for: png, jpg, gif, bmp, tif,
// pdf, zip (the Office formats are zip files too), rtf; else bin.
std::string_view BlobFileExtension(std::string_view bytes);

// A field's name as the name of a folder: the characters no file system
// takes in a name (/ \ : * ? " < > | and control characters) become '_',
// and so does a name that is only dots or empty.
std::string FolderNameOf(std::string_view utf8_name);

class BlobFiles {
 public:
  // Files under `folder`/`table` (UTF-8 names); the paths in the output are
  // relative to `base`, the folder of the target ("" for the current one).
  BlobFiles(std::string folder, std::string table, const std::string& base);
  ~BlobFiles();

  // Files the run reads (the table and its BLOB file), which a saved BLOB's
  // file must never be, even through a link planted in its place.
  void Protect(const std::string& file);

  // The folder of field `index`, named `utf8_name`.  EConvertError when two
  // fields would share a folder where letter case is ignored.
  void AddField(std::int32_t index, std::string_view utf8_name);

  // Saves the value of field `index` in `record` (counted from 1) as it
  // comes, a piece at a time: Start, Add each piece, then Finish, which
  // gives the path for the output (valid until the next Start), or nullopt
  // for an empty value, which gets no file.  The file is made anew once the
  // first bytes have told its extension, so that a value is never held.
  void Start(std::int32_t index, std::int64_t record);
  void Add(std::string_view piece);
  std::optional<std::string_view> Finish();

  // Where the files go, for messages.
  const std::string& Folder() const { return table_folder_; }

 private:
  struct FieldFolder {
    std::int32_t index;
    std::string path;      // for the file system
    std::string relative;  // for the output, ending in '/'
    std::string folded;    // the name where letter case is ignored
    bool made = false;
  };
  FieldFolder& FolderOf(std::int32_t index);
  void OpenFile();

  // Enough of a value's first bytes for every signature.
  static constexpr std::size_t kSignatureBytes = 16;

  std::string table_folder_;
  std::string base_;
  std::vector<FileIdentity> protected_;
  std::vector<FieldFolder> fields_;
  // The value being saved: its field's folder, its record, its first bytes
  // until they tell the extension, then its file.
  FieldFolder* field_ = nullptr;
  std::int64_t record_ = 0;
  std::string head_;
  std::unique_ptr<FileStream> file_;
  std::string path_;
};

}  // namespace tabdump
