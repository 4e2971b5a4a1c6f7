// The system's certificate folder, for a program started with this library in LD_PRELOAD: every
// folder of certificate authorities that OpenSSL 3 is asked to read (libcurl's built-in folder,
// for one) is read from TEST_CA_FOLDER instead. Files of authorities are read as asked.
#include <dlfcn.h>

#include <cstdlib>

extern "C" {

struct x509_store_st;

int X509_STORE_load_path(x509_store_st* store, const char* folder) {
  using Load = int (*)(x509_store_st*, const char*);
  // OpenSSL came in with the plug-in, whose libraries are not in the global scope that RTLD_NEXT
  // searches: it is asked by name, and is loaded by whoever calls this.
  static const auto next = [] {
    void* crypto = dlopen("libcrypto.so.3", RTLD_LAZY | RTLD_NOLOAD);
    return crypto != nullptr ? reinterpret_cast<Load>(dlsym(crypto, "X509_STORE_load_path")) : nullptr;
  }();
  const char* test = std::getenv("TEST_CA_FOLDER");
  return next != nullptr ? next(store, folder != nullptr && test != nullptr ? test : folder) : 0;
}

}  // extern "C"
