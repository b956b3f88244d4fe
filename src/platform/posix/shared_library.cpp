/*
 * Loads shared libraries with dlopen for lookup by symbol name, and exposes the process
 * environment.
 */
#include <dlfcn.h>

#include "platform/platform.h"

extern char** environ;

namespace kinetor::platform {
namespace {

class PosixSharedLibrary final : public SharedLibrary {
 public:
  explicit PosixSharedLibrary(void* handle) : handle_(handle) {}
  void* symbol(const char* name) override { return dlsym(handle_, name); }

 private:
  // Never passed to dlclose, so addresses from symbol() outlive this object.
  void* handle_;
};

}  // namespace

std::unique_ptr<SharedLibrary> loadSharedLibrary(const char* name, std::string& error) {
  // RTLD_NOW makes an unresolved function fail here, not at its first call.
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    const char* why = dlerror();
    error = why ? why : std::string(name) + " cannot be loaded";
    return nullptr;
  }
  return std::make_unique<PosixSharedLibrary>(handle);
}

// The live array, not a copy: a later setenv may move it.
char** processEnvironment() { return environ; }

}  // namespace kinetor::platform
