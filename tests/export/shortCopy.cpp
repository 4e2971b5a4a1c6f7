// A copy that ends early and says it is done, for a program started with this library in
// LD_PRELOAD: sendfile from the file named in ZARVO_SHORT_COPY_SOURCE (read at each call) moves only
// the first half of what it is asked for and reports all of it sent, as a share that drops or a
// source that shrinks while it is copied can. Every other sendfile is the system's.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool readsFrom(int fd, const char* path) {
  char opened[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), opened, sizeof opened - 1);
  if (length < 0) return false;
  opened[length] = '\0';
  return std::strcmp(opened, path) == 0;
}

ssize_t cutShort(const char* name, int out, int in, off64_t* offset, size_t count) {
  using Send = ssize_t (*)(int, int, off64_t*, size_t);
  const auto next = reinterpret_cast<Send>(dlsym(RTLD_NEXT, name));
  if (next == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  const char* cut = std::getenv("ZARVO_SHORT_COPY_SOURCE");
  if (cut == nullptr || count < 2 || !readsFrom(in, cut)) return next(out, in, offset, count);
  const off64_t start = offset != nullptr ? *offset : 0;
  const ssize_t sent = next(out, in, offset, count / 2);
  if (sent < 0) return sent;
  if (offset != nullptr)
    *offset = start + static_cast<off64_t>(count);
  else
    ::lseek64(in, static_cast<off64_t>(count) - sent, SEEK_CUR);
  return static_cast<ssize_t>(count);
}

}  // namespace

// Both names, declared here rather than through <sys/sendfile.h>, which renames the one it
// declares when file offsets are 64 bits wide: the C++ library asks for plain "sendfile".
extern "C" ssize_t sendfile(int out, int in, off64_t* offset, size_t count) {
  return cutShort("sendfile", out, in, offset, count);
}

extern "C" ssize_t sendfile64(int out, int in, off64_t* offset, size_t count) {
  return cutShort("sendfile64", out, in, offset, count);
}
