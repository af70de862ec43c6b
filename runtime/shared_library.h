// A library of the operating system loaded while the program runs, and the
// functions found in it by name: the program then starts and runs everywhere
// without the library, and only the feature that needs it says it is missing.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

namespace tabdump {

class SharedLibrary {
 public:
  // The first of `names` that the system can load, or nullopt.  On Windows a
  // name is looked for only in the system folder (System32), never beside
  // the program or in the current folder, so that no file planted there is
  // loaded in its place.
  static std::optional<SharedLibrary> Load(std::initializer_list<const char*> names);

  SharedLibrary(SharedLibrary&&) noexcept = default;
  SharedLibrary& operator=(SharedLibrary&&) noexcept = default;
  ~SharedLibrary();

  // The address of the function `name`, or nullptr where the library has none.
  void* Function(const char* name) const;
  // The name it was loaded under.
  const std::string& Name() const { return name_; }

 private:
  SharedLibrary(void* handle, std::string name);

  std::unique_ptr<void, void (*)(void*)> handle_;
  std::string name_;
};

}  // namespace tabdump
