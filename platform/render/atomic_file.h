#pragma once
// Atomic file replacement: the new content is written to a temporary file beside the target,
// flushed to disk and renamed over the target, so readers see the old file or the new one,
// never a partial one.

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.h"

namespace zarn_ui::atomic_file {

/// Creates `dir` and its missing parents, each one it creates with mode 0700 whatever the
/// umask (the XDG rule for a program's folders); a folder that exists keeps its mode. An error
/// names the folder and the system's reason.
base::Result<void> create_private_dirs(std::filesystem::path const& dir);

/// Replaces `path` with `bytes` as a whole, creating missing parent directories first (0700). A
/// new file is made 0600 whatever the umask; a replaced one keeps its permissions. On failure
/// the previous file (if any) is untouched and no temporary file remains; the error text names
/// the path and the system's reason.
base::Result<void> write_creating_parent(std::filesystem::path const& path,
                                         std::span<std::uint8_t const> bytes);

/// write_creating_parent for the user's own data: the file is 0600 after every write, also
/// when it was readable by others before.
base::Result<void> write_private(std::filesystem::path const& path,
                                 std::span<std::uint8_t const> bytes);

} // namespace zarn_ui::atomic_file
