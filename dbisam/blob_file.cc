#include "dbisam/blob_file.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

#include "dbisam/coding.h"
#include "runtime/exceptions.h"

namespace tabdump {

using namespace dbisam_layout;

bool BlobFile::Open(const std::string& name, std::uint8_t version, std::int32_t block_size, Decryptor decrypt,
                    std::span<std::uint8_t, kBlobFileHeaderSize> header) {
  Close();
  if (!FileExists(name)) return false;
  if (block_size < kMinBlobBlockSize || block_size > kMaxBlobBlockSize) {
    throw EZelFileException("Invalid table: the BLOB block size " + std::to_string(block_size) + " is outside " +
                            std::to_string(kMinBlobBlockSize) + " to " + std::to_string(kMaxBlobBlockSize) + ".");
  }
  stream_ = std::make_unique<FileStream>(name, FileStream::Mode::kOpenRead);
  decrypt_ = std::move(decrypt);
  version_ = version;
  ReadZeroFilled(*stream_, header.data(), header.size());
  if (decrypt_) decrypt_(header.data(), header.size());
  file_size_ = stream_->Size();
  block_.assign(static_cast<std::size_t>(block_size), 0);
  block_number_ = 0;
  return true;
}

void BlobFile::Close() {
  stream_.reset();
  block_number_ = 0;
}

std::int64_t BlobFile::BlobBlockPosition(std::int64_t block) const {
  // Numbered blocks follow the file header; before that the number is the
  // block's byte offset.  A number below 2^31 and blocks of at most 32768
  // bytes keep the product far inside 64 bits.
  if (version_ >= kFirstNumberedBlobVersion) {
    return static_cast<std::int64_t>(kBlobFileHeaderSize) + (block - 1) * static_cast<std::int64_t>(block_.size());
  }
  return block;
}

bool BlobFile::ReadBlobBlock(std::int64_t block) {
  // The block read last is asked for again when a chain's length was looked
  // at before the chain is read.
  if (block == block_number_) return true;
  const std::int64_t position = BlobBlockPosition(block);
  if (position >= file_size_) return false;
  block_number_ = 0;  // until the block is read whole
  stream_->SetPosition(position);
  std::uint8_t* data = block_.data();
  // A block cut short by the end of the file reads as zeros past it.
  block_read_ = ReadZeroFilled(*stream_, data, block_.size());
  if (decrypt_) {
    if (version_ >= kFirstCurrentVersion) {
      decrypt_(data, block_.size());
    } else {  // older tables encrypt the block header and the data apart
      decrypt_(data, kBlobBlockHeaderSize);
      decrypt_(data + kBlobBlockHeaderSize, block_.size() - kBlobBlockHeaderSize);
    }
  }
  block_number_ = block;
  return true;
}

namespace {

// The blocks a chain has visited, to tell a chain that returns to a block.
// A sound chain mostly runs through consecutive blocks, so the numbers are
// kept as runs of consecutive blocks: a chain through a whole BLOB file
// takes a few runs, not an entry a block.  Blocks are `stride` apart in the
// numbering (1, or the block size where numbers are byte offsets, which a
// damaged chain may also use between two blocks: such a number starts a run
// of its own phase).
class VisitedBlocks {
 public:
  explicit VisitedBlocks(std::int64_t stride) : stride_(stride) {}

  // Adds `block`; false when it was visited before.
  bool Insert(std::int64_t block) {
    const std::int64_t phase = block % stride_;
    auto after = runs_.upper_bound({phase, block});  // the first run starting past it
    if (after != runs_.begin()) {
      auto before = std::prev(after);
      if (before->first.first == phase) {
        const std::int64_t last = before->second;
        if (block <= last) return false;
        if (block == last + stride_) {
          before->second = block;
          // Joins the next run where the gap closes.
          if (after != runs_.end() && after->first.first == phase && after->first.second == block + stride_) {
            before->second = after->second;
            runs_.erase(after);
          }
          return true;
        }
      }
    }
    if (after != runs_.end() && after->first.first == phase && after->first.second == block + stride_) {
      const std::int64_t last = after->second;
      runs_.erase(after);
      runs_.emplace(std::make_pair(phase, block), last);
      return true;
    }
    runs_.emplace(std::make_pair(phase, block), block);
    return true;
  }

 private:
  std::int64_t stride_;
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> runs_;  // (phase, first) -> last
};

}  // namespace

bool BlobFile::ReadChain(std::int64_t first_block, std::string& text) {
  text.clear();
  return ForEachPiece(first_block, [this, &text](std::string_view piece) {
    // Room for the whole length at once, but never trusting the length
    // further than the file could supply.
    if (text.empty()) text.reserve(std::min<std::size_t>(chain_length_, static_cast<std::size_t>(file_size_)));
    text.append(piece);
  });
}

std::int64_t BlobFile::ChainLength(std::int64_t first_block) {
  if (!IsOpen() || first_block < 1) return 0;
  if (first_block >= file_size_ || !ReadBlobBlock(first_block)) return 0;
  return std::max<std::int32_t>(DecodeSigned32(&block_[kBlobTotalLengthOffset]), 0);
}

bool BlobFile::ForEachPiece(std::int64_t first_block, const Piece& piece) {
  if (!IsOpen() || first_block < 1) return false;
  // A number at or past the file's size in bytes names no block in either
  // layout, so it is refused before any arithmetic on it.
  if (first_block >= file_size_ || !ReadBlobBlock(first_block)) return false;
  const std::int32_t total = DecodeSigned32(&block_[kBlobTotalLengthOffset]);
  if (total <= 0) return total == 0;
  const std::size_t wanted = static_cast<std::size_t>(total);
  chain_length_ = wanted;
  std::size_t given = 0;
  VisitedBlocks visited(version_ >= kFirstNumberedBlobVersion ? 1 : static_cast<std::int64_t>(block_.size()));
  visited.Insert(first_block);
  // Byte-offset block numbers (up to version 4) need not lie a block apart,
  // so a damaged chain can visit overlapping blocks and gather the same
  // bytes again and again.  The blocks of a sound chain never hold more than
  // the whole file, so reading stops once the chain has read that much.
  std::int64_t bytes_read = static_cast<std::int64_t>(block_read_);
  for (;;) {
    // Only data bytes that the file really holds: a block cut short by the
    // end of the file gives no zero padding.
    const std::size_t capacity = block_read_ > kBlobBlockHeaderSize ? block_read_ - kBlobBlockHeaderSize : 0;
    const std::size_t count = std::min<std::size_t>(DecodeFixed16(&block_[kBlobDataCountOffset]), capacity);
    if (count == 0) break;  // a block without data would never end the chain
    const std::size_t n = std::min(wanted - given, count);
    piece(std::string_view(reinterpret_cast<const char*>(block_.data() + kBlobBlockHeaderSize), n));
    given += n;
    if (given >= wanted) break;
    const std::int64_t next = DecodeSigned32(&block_[kBlobNextBlockOffset]);
    if (next < 1 || !visited.Insert(next) || !ReadBlobBlock(next)) break;
    bytes_read += static_cast<std::int64_t>(block_read_);
    if (bytes_read > file_size_) break;
  }
  return given == wanted;
}

}  // namespace tabdump
