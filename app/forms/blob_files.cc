#include "app/forms/blob_files.h"

#include <filesystem>
#include <system_error>

#include "runtime/exceptions.h"
#include "runtime/file_names.h"
#include "runtime/stream.h"

namespace tabdump {
namespace fs = std::filesystem;

namespace {

// The first bytes of each kind of file the extension is given for.
struct Signature {
  std::string_view head;
  std::string_view extension;
};
constexpr Signature kSignatures[] = {
    {std::string_view("\x89PNG\r\n\x1A\n", 8), "png"},
    {std::string_view("\xFF\xD8\xFF", 3), "jpg"},
    {"GIF87a", "gif"},
    {"GIF89a", "gif"},
    {std::string_view("II*\0", 4), "tif"},
    {std::string_view("MM\0*", 4), "tif"},
    {"%PDF-", "pdf"},
    {std::string_view("PK\x03\x04", 4), "zip"},
    {std::string_view("PK\x05\x06", 4), "zip"},  // an empty archive
    {"{\\rtf", "rtf"},
};

// A bitmap's file header: "BM", the file's size, four reserved bytes of
// zero and where the pixels start, past the headers (54 bytes for the common
// kind) and within the first MB: a value that merely starts with the letters
// "BM" rarely matches.
bool IsBitmap(std::string_view bytes) {
  if (bytes.size() < 14 || bytes.substr(0, 2) != "BM" || bytes.substr(6, 4) != std::string_view("\0\0\0\0", 4)) {
    return false;
  }
  std::uint32_t pixels = 0;
  for (int i = 13; i >= 10; --i) pixels = pixels << 8 | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  return pixels >= 26 && pixels <= (1u << 20);
}

// The path as the output writes it: UTF-8 with '/' between names.
std::string OutputPath(const fs::path& path) {
  std::string text = Utf8Name(path);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

// `path` relative to `base`, both as typed; the absolute path where there
// is no relative one (another drive on Windows).
std::string RelativePath(const std::string& path, const std::string& base) {
  std::error_code error;
  const fs::path absolute_path = fs::absolute(SystemPath(path), error).lexically_normal();
  const fs::path absolute_base = fs::absolute(SystemPath(base.empty() ? "." : base), error).lexically_normal();
  const fs::path relative = absolute_path.lexically_relative(absolute_base);
  return OutputPath(relative.empty() ? absolute_path : relative);
}

}  // namespace

std::string_view BlobFileExtension(std::string_view bytes) {
  for (const Signature& signature : kSignatures) {
    if (bytes.substr(0, signature.head.size()) == signature.head) return signature.extension;
  }
  return IsBitmap(bytes) ? "bmp" : "bin";
}

std::string FolderNameOf(std::string_view utf8_name) {
  std::string name;
  for (const char c : utf8_name) {
    const bool refused =
        static_cast<unsigned char>(c) < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
    name += refused ? '_' : c;
  }
  // Windows drops a name's trailing dots and blanks (so "." and ".." go too).
  for (auto last = name.rbegin(); last != name.rend() && (*last == '.' || *last == ' '); ++last) *last = '_';
  return name.empty() ? "_" : name;
}

BlobFiles::BlobFiles(std::string folder, std::string table, const std::string& base)
    : table_folder_(PathInFolder(folder, table)), base_(base) {}

BlobFiles::~BlobFiles() = default;

void BlobFiles::Protect(const std::string& file) {
  if (const std::optional<FileIdentity> identity = IdentityOf(file)) protected_.push_back(*identity);
}

void BlobFiles::AddField(std::int32_t index, std::string_view utf8_name) {
  const std::string name = FolderNameOf(utf8_name);
  const std::string path = PathInFolder(table_folder_, name);
  FieldFolder field{index, path, RelativePath(path, base_) + "/", FoldedName(name)};
  for (const FieldFolder& other : fields_) {
    if (other.folded == field.folded) {
      throw EConvertError("Fields " + std::to_string(other.index + 1) + " and " + std::to_string(index + 1) +
                          " would save their BLOBs in one folder, " + path +
                          ", where letter case is ignored: leave one out with /fields=.");
    }
  }
  fields_.push_back(std::move(field));
}

BlobFiles::FieldFolder& BlobFiles::FolderOf(std::int32_t index) {
  for (FieldFolder& field : fields_) {
    if (field.index == index) return field;
  }
  throw EConvertError("No folder for the BLOBs of field " + std::to_string(index + 1) + ".");
}

void BlobFiles::Start(std::int32_t index, std::int64_t record) {
  field_ = &FolderOf(index);
  record_ = record;
  head_.clear();
  file_.reset();
}

void BlobFiles::Add(std::string_view piece) {
  if (file_) {
    file_->Write(piece.data(), piece.size());
    return;
  }
  head_.append(piece);
  if (head_.size() >= kSignatureBytes) OpenFile();
}

std::optional<std::string_view> BlobFiles::Finish() {
  if (!file_ && head_.empty()) return std::nullopt;
  if (!file_) OpenFile();
  file_->Flush();
  file_.reset();
  return path_;
}

void BlobFiles::OpenFile() {
  FieldFolder& field = *field_;
  if (!field.made) {
    std::error_code error;
    fs::create_directories(SystemPath(field.path), error);
    if (error || !fs::is_directory(SystemPath(field.path), error)) {
      throw EFCreateError("Cannot create the folder " + field.path);
    }
    field.made = true;
  }
  const std::string file = std::to_string(record_) + "." + std::string(BlobFileExtension(head_));
  const std::string path = PathInFolder(field.path, file);
  if (const std::optional<FileIdentity> identity = IdentityOf(path)) {
    for (const FileIdentity& read : protected_) {
      if (*identity == read) throw EFCreateError("The BLOB's file " + path + " is a file the run reads.");
    }
  }
  file_ = std::make_unique<FileStream>(path, FileStream::Mode::kCreate);
  file_->Write(head_.data(), head_.size());
  head_.clear();
  path_ = field.relative + file;
}

}  // namespace tabdump
