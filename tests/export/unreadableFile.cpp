// A file that is there but may not be read, for a program started with this library in LD_PRELOAD:
// opening the file named in ZARVO_UNREADABLE_FILE (read at each call) fails with "Permission
// denied", as it does for a user without the right to read it (which root, running the tests,
// always has). Looking at the file (stat) still works. Every other open is the system's.
//
// With 64-bit file offsets asked for, the C library's headers rename open and openat to their "64"
// names, and each definition below would then define that name twice: the plain names are wanted.
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// The test names the file by its absolute path, which is what the copy opens whatever folder it is
// looked up from.
bool refused(const char* path) {
  const char* unreadable = std::getenv("ZARVO_UNREADABLE_FILE");
  if (unreadable == nullptr || path == nullptr || std::strcmp(path, unreadable) != 0) return false;
  errno = EACCES;
  return true;
}

mode_t modeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

template <class Open>
Open next(const char* name) {
  return reinterpret_cast<Open>(dlsym(RTLD_NEXT, name));
}

using Open = int (*)(const char*, int, ...);
using OpenAt = int (*)(int, const char*, int, ...);

}  // namespace

// Every name the plug-in's look at the file and the C++ library's file copy may open it by.
extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  if (refused(path)) return -1;
  const auto real = next<Open>("open");
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return real(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  if (refused(path)) return -1;
  const auto real = next<Open>("open64");
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return real(path, flags, mode);
}

extern "C" int openat(int dir, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  if (refused(path)) return -1;
  const auto real = next<OpenAt>("openat");
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return real(dir, path, flags, mode);
}

extern "C" int openat64(int dir, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  if (refused(path)) return -1;
  const auto real = next<OpenAt>("openat64");
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return real(dir, path, flags, mode);
}

