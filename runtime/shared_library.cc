/*
 * Loads an operating-system library by trying each name in turn with LoadLibraryExW or dlopen. The
 * handle goes to a unique_ptr whose deleter unloads it, so after moves only the last owner frees
 * it.
 */
#include "runtime/shared_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "runtime/file_names.h"

namespace tabdump {
namespace {

void Unload(void* handle) {
  if (handle == nullptr) return;
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(handle));
#else
  dlclose(handle);
#endif
}

void* LoadNamed(const char* name) {
#if defined(_WIN32)
  return LoadLibraryExW(WideFromUtf8(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
#else
  // RTLD_NOW binds every symbol at load, so a library missing one fails here, not at a later call.
  return dlopen(name, RTLD_NOW | RTLD_LOCAL);
#endif
}

}  // namespace

SharedLibrary::SharedLibrary(void* handle, std::string name) : handle_(handle, Unload), name_(std::move(name)) {}

SharedLibrary::~SharedLibrary() = default;

std::optional<SharedLibrary> SharedLibrary::Load(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (void* handle = LoadNamed(name)) return SharedLibrary(handle, name);
  }
  return std::nullopt;
}

void* SharedLibrary::Function(const char* name) const {
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_.get()), name));
#else
  return dlsym(handle_.get(), name);
#endif
}

}  // namespace tabdump
