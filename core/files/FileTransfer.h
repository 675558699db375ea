#pragma once

// Moving and copying files from the panel. Only the kind is defined here so far; the transfer
// checks add the rest beside it.

namespace kivo {

struct FileTransfer {
  enum class Kind { move, copy };
};

}  // namespace kivo
