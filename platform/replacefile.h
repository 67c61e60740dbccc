// Replacing a file's content in one step, so that a reader sees the old
// content or the new, and a failed write leaves the old file as it was.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

// The step of ReplaceFileContent that failed.
// kSync: the new content is in place, but its folder could not be flushed
// to disk, so a crash could still bring the old one back.
enum class ReplaceFileStep { kNone, kCreate, kWrite, kRename, kSync };

// A mode for ReplaceFileContent: the one a plain create gives (0666 less the
// umask).
inline constexpr mode_t kReplaceFileUmaskMode = static_cast<mode_t>(-1);

// Replaces the file at `path` by `size` bytes. They go into a new file
// created exclusively beside it (never through a symbolic link) and given
// `mode` whatever the umask, written whole and flushed to disk; only then is
// it renamed over `path`. When a step up to the rename fails, the new file is
// removed and `path` keeps what it held: false with errno set, and `failed` naming the
// step (kWrite covers the write, the flush and the close). Once renamed, the
// folder is flushed too.
//
// The new file is named "<name>.<pid>.<n>.tmp". A writer killed between
// its create and its rename leaves one behind: each replace first removes
// those of `path` whose process is gone.
bool ReplaceFileContent(const std::string& path, const void* data, std::size_t size, mode_t mode = 0600,
                        ReplaceFileStep* failed = nullptr);
