// Writing a whole buffer to a file descriptor.
#pragma once

#include <cstddef>

// Writes all `size` bytes to `fd`, again after a short write and after a
// call interrupted by a signal (EINTR). False when a write fails, with errno
// set; a write that stores nothing counts as a full medium (ENOSPC). The
// bytes written before the failure are counted in `written` when given.
bool WriteAll(int fd, const void* data, std::size_t size, std::size_t* written = nullptr);
