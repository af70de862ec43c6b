// The functions of the SQLite library that this program calls, found when a
// run first needs them: libsqlite3.so.0 on Linux, on Windows the
// winsqlite3.dll that Windows 10 and later ship in System32.  Loading it at
// run time keeps the program starting where the library is missing, and
// makes the code that talks to SQLite the same on both systems.
//
// The declarations are SQLite's stable C interface, written out here since
// the Windows build has no sqlite3.h; where the header is present the build
// checks them against it (sqlite_library.cc).
#pragma once

#include <cstdint>

// The library's handles, opaque here as they are in its own header.
struct sqlite3;
struct sqlite3_stmt;

namespace tabdump::sqlite {

using Destructor = void (*)(void*);
using Int64 = long long;            // sqlite3_int64
using Uint64 = unsigned long long;  // sqlite3_uint64

// Result codes and flags of the interface.
inline constexpr int kOk = 0;
inline constexpr int kRow = 100;
inline constexpr int kDone = 101;
inline constexpr int kOpenReadWrite = 0x00000002;
inline constexpr int kOpenCreate = 0x00000004;
inline constexpr int kOpenNoMutex = 0x00008000;
inline constexpr unsigned char kUtf8 = 1;
// The library copies what it is given right away.
inline const Destructor kTransient = reinterpret_cast<Destructor>(static_cast<std::intptr_t>(-1));
// The library uses what it is given where it lies, until it is bound anew.
inline constexpr Destructor kStatic = nullptr;

struct Api {
  int (*open_v2)(const char* filename, sqlite3** db, int flags, const char* vfs);
  int (*close_v2)(sqlite3* db);
  int (*exec)(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* argument,
              char** error);
  const char* (*errmsg)(sqlite3* db);
  int (*extended_errcode)(sqlite3* db);
  int (*prepare_v2)(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** statement, const char** tail);
  int (*step)(sqlite3_stmt* statement);
  int (*reset)(sqlite3_stmt* statement);
  int (*finalize)(sqlite3_stmt* statement);
  int (*clear_bindings)(sqlite3_stmt* statement);
  int (*bind_null)(sqlite3_stmt* statement, int index);
  int (*bind_int64)(sqlite3_stmt* statement, int index, Int64 value);
  int (*bind_double)(sqlite3_stmt* statement, int index, double value);
  int (*bind_text64)(sqlite3_stmt* statement, int index, const char* text, Uint64 bytes,
                     Destructor destructor, unsigned char encoding);
  int (*bind_blob64)(sqlite3_stmt* statement, int index, const void* bytes, Uint64 size,
                     Destructor destructor);
  int (*bind_zeroblob)(sqlite3_stmt* statement, int index, int size);
  Int64 (*column_int64)(sqlite3_stmt* statement, int column);
  const char* (*libversion)();
};

// The library's functions, loaded on the first call; EConvertError, which
// names the library and the way around it (/sql=sqlite), where the system
// lacks it.
const Api& Library();

}  // namespace tabdump::sqlite
