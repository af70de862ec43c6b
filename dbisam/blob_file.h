// The BLOB file of a table (.blb beside the .dat) and the chains of blocks
// that hold the contents of BLOB fields.
//
// The file starts with a 512-byte header, kept but not interpreted; then come
// blocks of BlobBlockSize bytes, each an 18-byte block header and data.  A
// record's BLOB field names the first block of a chain; each block header
// names the next block, gives the data bytes the block holds, and the first
// one also the length of the whole BLOB.  How a number finds its block
// depends on the table's version (BlobBlockPosition).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbisam/table_format.h"
#include "runtime/stream.h"

namespace tabdump {

class BlobFile {
 public:
  // Decrypts `size` bytes in place; called on the file header and on every
  // block read.
  using Decryptor = std::function<void(std::uint8_t* data, std::size_t size)>;

  bool IsOpen() const { return stream_ != nullptr; }

  // Opens the BLOB file `name` of a table of `version` whose blocks are
  // `block_size` bytes, and reads the file header into `header`.  False,
  // and nothing opened, when there is no such file; raises
  // EZelFileException when `block_size` is outside kMinBlobBlockSize to
  // kMaxBlobBlockSize.
  bool Open(const std::string& name, std::uint8_t version, std::int32_t block_size, Decryptor decrypt,
            std::span<std::uint8_t, dbisam_layout::kBlobFileHeaderSize> header);
  void Close();

  // The contents of the chain that starts at block `first_block`, into
  // `text`; empty when the file is not open or the block does not exist.
  // A chain that ends early or is damaged gives what it held up to there,
  // and false: it ends before the length its first block gives, revisits a
  // block, points beyond the file, or its first block is no block at all.
  bool ReadChain(std::int64_t first_block, std::string& text);

  // The same contents a piece at a time (the data of one block each), handed
  // to `piece` in order, so that no more than a block is held; the same
  // result.
  using Piece = std::function<void(std::string_view)>;
  bool ForEachPiece(std::int64_t first_block, const Piece& piece);

  // The length that the chain starting at block `first_block` gives for
  // its BLOB, read from that block alone (the chain may hold less); 0 when
  // the file is not open or there is no such block.
  std::int64_t ChainLength(std::int64_t first_block);

 private:
  // Where block `block` starts in the file.
  std::int64_t BlobBlockPosition(std::int64_t block) const;
  // Reads block `block` into block_; false when it starts at or past the end
  // of the file.
  bool ReadBlobBlock(std::int64_t block);

  std::unique_ptr<FileStream> stream_;
  Decryptor decrypt_;
  std::uint8_t version_ = 0;
  std::vector<std::uint8_t> block_;  // one block, BlobBlockSize bytes
  std::int64_t block_number_ = 0;    // the block that block_ holds; 0: none
  std::size_t block_read_ = 0;       // bytes of the current block present in the file
  std::int64_t file_size_ = 0;
  std::size_t chain_length_ = 0;  // the length the chain being read gives
};

}  // namespace tabdump
