// A name server that never answers, for a program started with this library in LD_PRELOAD: the
// lookup of a name under ".invalid" is held for 30 s (or STALLED_LOOKUP_MS milliseconds) and then
// fails; every other name is looked up as usual.
#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
  constexpr const char kStalled[] = ".invalid";
  constexpr std::size_t kStalledLength = sizeof kStalled - 1;
  const std::size_t length = node != nullptr ? std::strlen(node) : 0;
  if (length >= kStalledLength && std::strcmp(node + length - kStalledLength, kStalled) == 0) {
    const char* stall = std::getenv("STALLED_LOOKUP_MS");
    std::this_thread::sleep_for(std::chrono::milliseconds(stall != nullptr ? std::atol(stall) : 30000));
    return EAI_AGAIN;
  }
  using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  static const auto next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
  return next != nullptr ? next(node, service, hints, result) : EAI_FAIL;
}
