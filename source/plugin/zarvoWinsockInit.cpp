// Sockets need no library start-up on Linux: the Winsock start-up and clean-up that this object
// brackets the library's life with on Windows have nothing to do here. The object is kept so
// that the library's static objects come and go in the same order on both platforms.
namespace {
struct WinsockInit {
  WinsockInit() = default;
  ~WinsockInit() = default;
};
}  // namespace

[[maybe_unused]] WinsockInit gWinsockInit;
