/*
 * Loads the SQLite shared library at the first call of Library and fills an Api table with its
 * functions, looked up by name. LoadSqlite tries the platform's library names, then looks up each
 * function; the table counts as complete only when every lookup succeeds. Library keeps the result
 * in a function-local static, so the load runs once and all later calls share one table and one
 * library handle. Where sqlite3.h is present, the build checks the hand-written constants and
 * pointer types against it.
 */
#include "app/database/sqlite_library.h"

#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "runtime/exceptions.h"
#include "runtime/shared_library.h"

#if !defined(_WIN32) && __has_include(<sqlite3.h>)
#include <sqlite3.h>
// Defined only outside Windows and only where the header exists; it turns on the compile-time
// checks below.
#define TABDUMP_HAVE_SQLITE_HEADER 1
#endif

namespace tabdump::sqlite {
namespace {

#if defined(_WIN32)
constexpr const char* kMissing =
    "/db=sqlite needs winsqlite3.dll, the SQLite library that Windows 10 and later ship, and this system has none "
    "(or an older one): write a script with /sql=sqlite instead and load it with sqlite3.exe.";
#else
// The words of the EConvertError that Library throws where the library or any of its functions is
// missing.
constexpr const char* kMissing =
    "/db=sqlite needs the SQLite library (libsqlite3.so.0), and this system has none (or an older one): install it "
    "(on Debian and Ubuntu: apt-get install libsqlite3-0), or write a script with /sql=sqlite instead and load it "
    "with sqlite3.";
#endif

#if defined(TABDUMP_HAVE_SQLITE_HEADER)
// The declarations above against the library's own header.
static_assert(kOk == SQLITE_OK && kRow == SQLITE_ROW && kDone == SQLITE_DONE);
static_assert(kOpenReadWrite == SQLITE_OPEN_READWRITE && kOpenCreate == SQLITE_OPEN_CREATE &&
              kOpenNoMutex == SQLITE_OPEN_NOMUTEX);
static_assert(kUtf8 == SQLITE_UTF8);
// Each Api member's type must equal the type of a pointer to the header's function, so a wrongly
// written parameter or result type in Api fails the build instead of a call at run time.
#define TABDUMP_SAME_TYPE(member, function) static_assert(std::is_same_v<decltype(Api::member), decltype(&function)>)
TABDUMP_SAME_TYPE(open_v2, sqlite3_open_v2);
TABDUMP_SAME_TYPE(close_v2, sqlite3_close_v2);
TABDUMP_SAME_TYPE(exec, sqlite3_exec);
TABDUMP_SAME_TYPE(errmsg, sqlite3_errmsg);
TABDUMP_SAME_TYPE(extended_errcode, sqlite3_extended_errcode);
TABDUMP_SAME_TYPE(prepare_v2, sqlite3_prepare_v2);
TABDUMP_SAME_TYPE(step, sqlite3_step);
TABDUMP_SAME_TYPE(reset, sqlite3_reset);
TABDUMP_SAME_TYPE(finalize, sqlite3_finalize);
TABDUMP_SAME_TYPE(clear_bindings, sqlite3_clear_bindings);
TABDUMP_SAME_TYPE(bind_null, sqlite3_bind_null);
TABDUMP_SAME_TYPE(bind_int64, sqlite3_bind_int64);
TABDUMP_SAME_TYPE(bind_double, sqlite3_bind_double);
TABDUMP_SAME_TYPE(bind_text64, sqlite3_bind_text64);
TABDUMP_SAME_TYPE(bind_blob64, sqlite3_bind_blob64);
TABDUMP_SAME_TYPE(bind_zeroblob, sqlite3_bind_zeroblob);
TABDUMP_SAME_TYPE(column_int64, sqlite3_column_int64);
TABDUMP_SAME_TYPE(libversion, sqlite3_libversion);
#undef TABDUMP_SAME_TYPE
#endif

// Sets `slot` to the library's function `name`; false where it has none.
template <class Function>
bool Find(const SharedLibrary& library, Function& slot, const char* name) {
  void* address = library.Function(name);
  // A null address means the library lacks the symbol; `slot` then keeps its earlier value.
  if (address == nullptr) return false;
  slot = reinterpret_cast<Function>(address);
  return true;
}

struct Loaded {
  // Held next to `api`, whose pointers lead into this library.
  std::optional<SharedLibrary> library;
  // Value-initialized, so every pointer that is not found stays null.
  Api api{};
  bool complete = false;
};

Loaded LoadSqlite() {
  Loaded loaded;
#if defined(_WIN32)
  loaded.library = SharedLibrary::Load({"winsqlite3.dll"});
#else
  loaded.library = SharedLibrary::Load({"libsqlite3.so.0", "libsqlite3.so"});
#endif
  if (!loaded.library) return loaded;
  const SharedLibrary& lib = *loaded.library;
  Api& api = loaded.api;
  // The && chain stops at the first missing function and leaves the later pointers null;
  // `complete` is then false.
  loaded.complete =
      Find(lib, api.open_v2, "sqlite3_open_v2") && Find(lib, api.close_v2, "sqlite3_close_v2") &&
      Find(lib, api.exec, "sqlite3_exec") && Find(lib, api.errmsg, "sqlite3_errmsg") &&
      Find(lib, api.extended_errcode, "sqlite3_extended_errcode") &&
      Find(lib, api.prepare_v2, "sqlite3_prepare_v2") && Find(lib, api.step, "sqlite3_step") &&
      Find(lib, api.reset, "sqlite3_reset") && Find(lib, api.finalize, "sqlite3_finalize") &&
      Find(lib, api.clear_bindings, "sqlite3_clear_bindings") &&
      Find(lib, api.bind_null, "sqlite3_bind_null") && Find(lib, api.bind_int64, "sqlite3_bind_int64") &&
      Find(lib, api.bind_double, "sqlite3_bind_double") && Find(lib, api.bind_text64, "sqlite3_bind_text64") &&
      Find(lib, api.bind_blob64, "sqlite3_bind_blob64") && Find(lib, api.bind_zeroblob, "sqlite3_bind_zeroblob") &&
      Find(lib, api.column_int64, "sqlite3_column_int64") && Find(lib, api.libversion, "sqlite3_libversion");
  return loaded;
}

}  // namespace

const Api& Library() {
  // Built once, on the first call; a failed load is never retried.
  static const Loaded loaded = LoadSqlite();
  if (!loaded.complete) throw EConvertError(kMissing);
  return loaded.api;
}

}  // namespace tabdump::sqlite
