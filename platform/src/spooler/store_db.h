// SQLite plumbing shared by the files of the spooler's store: this thread's
// connection, transactions, statements, and the value tables that printer
// data, print-processor data and registry values have in common.
#pragma once
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/spooler_store.h"

namespace platform::spooler::db {

// Win32 code for an SQLite result code.
DWORD ErrorFromSqlite(int rc);

// Runs `work` in one transaction on this thread's connection: Read in a
// snapshot, Write under the store's write lock (taken at the start, so two
// writers never deadlock). Commits when work returns ERROR_SUCCESS, else rolls
// back and returns work's error.
DWORD Read(const std::function<DWORD(sqlite3*)>& work);
DWORD Write(const std::function<DWORD(sqlite3*)>& work);
// Runs `work`, which steps a single statement, on this thread's connection
// without a transaction of its own: one statement reads one snapshot.
DWORD ReadOne(const std::function<DWORD(sqlite3*)>& work);

// Win32 code for an errno value of a file operation.
DWORD ErrorFromErrno(int error);

// Creates the folders of the path that are missing, each the owner's alone
// (0700 whatever the umask); folders that exist are left as they are.
DWORD CreateMissingFolders(const std::filesystem::path& folder);

// The form of a name under which the store indexes and compares it.
std::u16string Key(std::u16string_view name);

// One prepared statement; parameters are bound in order. On this thread's
// connection it stays prepared for the next use of the same text, reset and
// with its parameters cleared.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int64_t number);
  Statement& Bind(std::u16string_view text);
  Statement& Bind(std::string_view utf8);
  Statement& Bind(std::span<const BYTE> blob);

  // Steps once; true while a row is there.
  bool Next();
  // Steps to the end (statements without rows); the statement's error.
  DWORD Run();
  // ERROR_SUCCESS while nothing failed.
  DWORD Error() const;

  int64_t Int(int column) const;
  std::u16string Text(int column) const;
  std::string Utf8(int column) const;
  Bytes Blob(int column) const;

 private:
  sqlite3_stmt* statement_ = nullptr;
  int result_ = SQLITE_OK;
  int bound_ = 0;
  bool* busy_ = nullptr;  // the kept statement's flag, while this one uses it
};

// Rows changed by the last statement of this connection.
int64_t Changes(sqlite3* db);

// Values held by an owner (a printer id, a print processor's name key, a
// registry key id) in one table with the columns
// (<owner>, name, name_key, type, data).
struct ValueTable {
  const char* table;
  const char* ownerColumn;
};
inline constexpr ValueTable kPrinterData{"printer_data", "printer_id"};
inline constexpr ValueTable kProcessorData{"print_processor_data", "processor_key"};
inline constexpr ValueTable kRegistryValues{"registry_values", "key_id"};

using ValueOwner = std::variant<int64_t, std::u16string>;

DWORD ReadValue(sqlite3* db, const ValueTable& table, const ValueOwner& owner, std::u16string_view name,
                RegistryValue& value);
DWORD WriteValue(sqlite3* db, const ValueTable& table, const ValueOwner& owner, std::u16string_view name,
                 DWORD type, std::span<const BYTE> data);
DWORD DeleteValue(sqlite3* db, const ValueTable& table, const ValueOwner& owner, std::u16string_view name);
// In the order the values were first written.
DWORD ListValues(sqlite3* db, const ValueTable& table, const ValueOwner& owner, std::vector<RegistryValue>& values);

}  // namespace platform::spooler::db
