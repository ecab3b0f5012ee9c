// The spooler store's connection, schema, transactions and value tables.
#include "store_db.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>

#include "platform/settings.h"
#include "platform/text.h"
#include "store_generation.h"

namespace platform::spooler {
namespace {

// A busy store is waited for, not failed: writers hold the lock for one short
// transaction each, so ten minutes means something is badly wrong.
constexpr int kBusyWaitMs = 10 * 60 * 1000;
constexpr int64_t kSchemaVersion = 2;

// Run as one script on a store whose user_version is still 0. Row 1 of registry_keys is the root
// key, with no parent and an empty name. The spooler table starts with its driver_directory entry.
constexpr const char* kSchema = R"sql(
CREATE TABLE printers(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL UNIQUE,
  driver_name TEXT NOT NULL,
  port_name TEXT NOT NULL,
  print_processor TEXT NOT NULL DEFAULT 'WinPrint',
  data_type TEXT NOT NULL DEFAULT 'RAW',
  share_name TEXT NOT NULL DEFAULT '',
  comment TEXT NOT NULL DEFAULT '',
  location TEXT NOT NULL DEFAULT '',
  attributes INTEGER NOT NULL,
  status INTEGER NOT NULL DEFAULT 0,
  devmode BLOB);
CREATE TABLE printer_data(
  printer_id INTEGER NOT NULL REFERENCES printers(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(printer_id, name_key));
CREATE TABLE print_processor_data(
  processor_key TEXT NOT NULL,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(processor_key, name_key));
CREATE TABLE drivers(
  name TEXT NOT NULL,
  name_key TEXT PRIMARY KEY,
  version INTEGER NOT NULL,
  driver_path TEXT NOT NULL,
  config_file TEXT NOT NULL,
  data_file TEXT NOT NULL,
  help_file TEXT NOT NULL,
  dependent_files TEXT NOT NULL,
  monitor_name TEXT NOT NULL,
  default_data_type TEXT NOT NULL);
CREATE TABLE spooler(
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL);
INSERT INTO spooler VALUES('driver_directory', 'C:\WINDOWS\System32\spool\DRIVERS\W32X86');
CREATE TABLE jobs(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  printer_id INTEGER NOT NULL REFERENCES printers(id) ON DELETE CASCADE,
  queue_order INTEGER NOT NULL,
  document TEXT NOT NULL,
  data_type TEXT NOT NULL,
  user_name TEXT NOT NULL,
  machine_name TEXT NOT NULL,
  status_text TEXT NOT NULL,
  status INTEGER NOT NULL,
  priority INTEGER NOT NULL,
  total_pages INTEGER NOT NULL,
  pages_printed INTEGER NOT NULL,
  submitted INTEGER NOT NULL,
  size INTEGER NOT NULL,
  spool_file TEXT NOT NULL);
CREATE INDEX jobs_in_queue ON jobs(printer_id, queue_order, id);
CREATE TABLE registry_keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES registry_keys(id),
  name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  UNIQUE(parent, name_key));
INSERT INTO registry_keys(id, parent, name, name_key) VALUES(1, NULL, '', '');
CREATE TABLE registry_values(
  key_id INTEGER NOT NULL REFERENCES registry_keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key_id, name_key));
CREATE TABLE job_outcomes(
  job_id INTEGER PRIMARY KEY,
  outcome INTEGER NOT NULL,
  text TEXT NOT NULL,
  ended INTEGER NOT NULL);
PRAGMA user_version = 2;
)sql";

// From each earlier version to the next.
constexpr const char* kUpgrades[] = {
    // 1 to 2: outcomes of jobs that left their queue.
    "CREATE TABLE job_outcomes(job_id INTEGER PRIMARY KEY, outcome INTEGER NOT NULL, text TEXT NOT NULL, "
    "ended INTEGER NOT NULL); PRAGMA user_version = 2;",
};
// One step per version from 1 up to kSchemaVersion. With version 2 that is a single entry, and
// kUpgrades[v - 1] takes a store from v to v + 1.
static_assert(std::size(kUpgrades) == kSchemaVersion - 1);

// The process id, asked once and again in a child after fork(), not at every
// use of the store.
std::atomic<pid_t> processId{0};

// A child after fork() inherits the parent's cached id. The atfork handler overwrites it with the
// child's own, so a Connection opened by the parent no longer matches.
pid_t ThisProcess() {
  static std::once_flag registered;
  std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, [] { processId = getpid(); }); });
  pid_t pid = processId.load(std::memory_order_relaxed);
  // The first call in a process finds 0 and stores getpid() once.
  if (pid == 0) processId = pid = getpid();
  return pid;
}

// A statement kept prepared for the life of its connection; `busy` while a
// Statement steps it, so a nested use of the same text gets its own.
struct CachedStatement {
  // Prepared with SQLITE_PREPARE_PERSISTENT and finalized only by Connection::Close.
  sqlite3_stmt* statement = nullptr;
  // Set by the Statement constructor and cleared by its destructor. While it is set, a second
  // Statement with the same text prepares a throwaway statement instead.
  bool busy = false;
};

// This thread's connection and its prepared statements, by their text. One
// inherited across fork() belongs to the parent: it and its statements are
// left alone, never used, finalized or closed, as SQLite requires.
struct Connection {
  sqlite3* db = nullptr;
  std::string path;
  // The pid that opened db. Close and OpenConnection compare it with ThisProcess() to spot a
  // connection inherited across fork().
  pid_t owner = 0;
  // std::less<> lets the Statement constructor look statements up by string_view without building
  // a std::string.
  std::map<std::string, CachedStatement, std::less<>> statements;

  void Close() {
    // An inherited connection is skipped here, and its map entries are only dropped.
    if (db && owner == ThisProcess()) {
      for (auto& [sql, cached] : statements) sqlite3_finalize(cached.statement);
      sqlite3_close_v2(db);
    }
    statements.clear();
    db = nullptr;
    path.clear();
  }
  ~Connection() { Close(); }
};

// Each thread opens and keeps its own connection. Its destructor closes it when the thread exits.
thread_local Connection connection;

DWORD Execute(sqlite3* db, const char* sql) { return db::ErrorFromSqlite(sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); }

// Runs work, turning an allocation failure into its error.
DWORD Guarded(sqlite3* db, const std::function<DWORD(sqlite3*)>& work) {
  // Only std::bad_alloc is caught. Any other exception leaves work unanswered and passes to the
  // caller.
  try {
    return work(db);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

// BEGIN IMMEDIATE takes the write lock before work runs, so work never has to upgrade a read lock
// held by another writer.
DWORD InTransaction(sqlite3* db, bool write, const std::function<DWORD(sqlite3*)>& work) {
  if (DWORD error = db::Statement(db, write ? "BEGIN IMMEDIATE" : "BEGIN").Run()) return error;
  DWORD error = Guarded(db, work);
  // A failed COMMIT also falls through to ROLLBACK, so the transaction is never left open on this
  // connection.
  if (error == ERROR_SUCCESS) error = db::Statement(db, "COMMIT").Run();
  if (error != ERROR_SUCCESS) db::Statement(db, "ROLLBACK").Run();
  return error;
}

DWORD SchemaVersion(sqlite3* db, int64_t& version) {
  db::Statement query(db, "PRAGMA user_version");
  // No row counts as version 0, which PrepareSchema treats as an empty store.
  version = query.Next() ? query.Int(0) : 0;
  return query.Error();
}

// The first check runs outside a transaction, so an up-to-date store opens without taking the
// write lock.
DWORD PrepareSchema(sqlite3* db) {
  int64_t version = 0;
  if (DWORD error = SchemaVersion(db, version)) return error;
  if (version == kSchemaVersion) return ERROR_SUCCESS;
  if (version > kSchemaVersion) return ERROR_REVISION_MISMATCH;  // written by a newer spooler
  // The version is read again under the write lock. Example: two processes both see 0, and the
  // second to get the lock finds 2 and does nothing. Had the first stopped at 1, the second would
  // run just kUpgrades[0].
  return InTransaction(db, true, [](sqlite3* db) -> DWORD {
    int64_t again = 0;
    if (DWORD error = SchemaVersion(db, again)) return error;
    if (again == 0) return Execute(db, kSchema);
    for (; again < kSchemaVersion; ++again)  // another process may have been first
      if (DWORD error = Execute(db, kUpgrades[again - 1])) return error;
    return ERROR_SUCCESS;
  });
}

DWORD ConfigureConnection(sqlite3* db) {
  // A writer holding the lock is waited for up to kBusyWaitMs before SQLITE_BUSY, and so
  // ERROR_BUSY, is returned.
  sqlite3_busy_timeout(db, kBusyWaitMs);
  // Every process writes the store; one it may only read is refused.
  if (sqlite3_db_readonly(db, "main") == 1) return ERROR_ACCESS_DENIED;
  {
    db::Statement wal(db, "PRAGMA journal_mode=WAL");
    if (!wal.Next()) return wal.Error() ? wal.Error() : ERROR_BADDB;
    if (wal.Utf8(0) != "wal") return ERROR_BADDB;
  }
  // SQLite keeps foreign keys off per connection unless asked. Without this, the ON DELETE CASCADE
  // clauses on printer_data, jobs and registry_values would not fire.
  if (DWORD error = Execute(db, "PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL")) return error;
  return PrepareSchema(db);
}

// A new store is the owner's alone, whatever the umask: SQLite gives its
// journal files the store's own mode.
DWORD CreatePrivateFile(const std::string& path) {
  // O_EXCL creates only a file that is not there yet; an existing store keeps its mode.
  int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0) return errno == EEXIST ? ERROR_SUCCESS : db::ErrorFromErrno(errno);
  // The mode given to open() may have lost bits to the umask. fchmod sets exactly 0600.
  DWORD error = fchmod(file, 0600) == 0 ? ERROR_SUCCESS : db::ErrorFromErrno(errno);
  close(file);
  return error;
}

DWORD OpenConnection(sqlite3*& db) {
  std::string path = SpoolerStorePath();
  // A connection inherited from the parent is forgotten, not closed. Close below then only empties
  // the map, finalizing nothing.
  if (connection.db && connection.owner != ThisProcess()) connection.db = nullptr;
  // The store path is read on each call. A different path closes this thread's connection and
  // opens the new store.
  if (connection.db && connection.path == path) {
    db = connection.db;
    return ERROR_SUCCESS;
  }
  connection.Close();
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (DWORD error = db::CreateMissingFolders(folder)) return error;
  // The file exists before sqlite3_open_v2 runs, so SQLite never creates it with the umask's mode.
  if (DWORD error = CreatePrivateFile(path)) return error;
  sqlite3* opened = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // Any failure in configuring or preparing the schema closes the handle, and connection stays
  // empty.
  DWORD error = rc == SQLITE_OK ? ConfigureConnection(opened) : db::ErrorFromSqlite(rc);
  if (error != ERROR_SUCCESS) {
    sqlite3_close_v2(opened);
    return error;
  }
  connection.db = db = opened;
  connection.path = path;
  connection.owner = ThisProcess();
  return ERROR_SUCCESS;
}

DWORD OnConnection(const std::function<DWORD(sqlite3*)>& work) {
  sqlite3* db = nullptr;
  DWORD error;
  try {
    error = OpenConnection(db);
  } catch (const std::bad_alloc&) {
    error = ERROR_NOT_ENOUGH_MEMORY;
  }
  // work runs outside the try, so its own exceptions are not turned into errors here.
  return error == ERROR_SUCCESS ? work(db) : error;
}

}  // namespace

// Only the calling thread's connection is closed. Other threads keep theirs.
void CloseStoreConnection() { connection.Close(); }

namespace db {

DWORD ErrorFromSqlite(int rc) {
  // Extended result codes keep the primary code in their low byte. Example: SQLITE_IOERR_READ
  // masks to SQLITE_IOERR, and then the full code picks ERROR_READ_FAULT.
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return ERROR_SUCCESS;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERROR_BUSY;
    case SQLITE_NOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_FULL: return ERROR_DISK_FULL;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH: return ERROR_ACCESS_DENIED;
    case SQLITE_CANTOPEN: return ERROR_OPEN_FAILED;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_SCHEMA: return ERROR_BADDB;
    case SQLITE_IOERR: return rc == SQLITE_IOERR_READ || rc == SQLITE_IOERR_SHORT_READ ? ERROR_READ_FAULT
                                                                                      : ERROR_WRITE_FAULT;
    case SQLITE_TOOBIG:
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_RANGE: return ERROR_INVALID_PARAMETER;
    default: return ERROR_GEN_FAILURE;
  }
}

DWORD Read(const std::function<DWORD(sqlite3*)>& work) {
  return OnConnection([&](sqlite3* db) { return InTransaction(db, false, work); });
}

DWORD Write(const std::function<DWORD(sqlite3*)>& work) {
  DWORD error = OnConnection([&](sqlite3* db) { return InTransaction(db, true, work); });
  // Readers that cached against the old generation see it move only once the write is durable. A
  // failed or rolled-back write leaves it unchanged.
  if (error == ERROR_SUCCESS) AdvanceStoreGeneration();  // after the commit, for readers' caches
  return error;
}

// With no BEGIN, SQLite's autocommit wraps the single statement, so no extra BEGIN and COMMIT
// round is paid.
DWORD ReadOne(const std::function<DWORD(sqlite3*)>& work) {
  return OnConnection([&](sqlite3* db) { return Guarded(db, work); });
}

// Every name_key column is filled from this. Two names that give the same key are one value,
// printer or registry key.
std::u16string Key(std::u16string_view name) { return WideToLower(name); }

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP: return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_FILE_EXISTS;
    default: return ERROR_WRITE_FAULT;
  }
}

// The function recurses up to the first folder that exists, then creates the missing ones
// top-down.
DWORD CreateMissingFolders(const std::filesystem::path& folder) {
  if (folder.empty()) return ERROR_SUCCESS;
  struct stat info {};
  // An existing non-folder in the way is reported as ERROR_PATH_NOT_FOUND.
  if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
  // The parent_path() != folder check stops at the root, whose parent is itself.
  if (folder.has_parent_path() && folder.parent_path() != folder)
    if (DWORD error = CreateMissingFolders(folder.parent_path())) return error;
  // chmod as well: the umask may take bits from mkdir's mode, never add them.
  if (mkdir(folder.c_str(), 0700) != 0) return errno == EEXIST ? ERROR_SUCCESS : ErrorFromErrno(errno);
  return chmod(folder.c_str(), 0700) == 0 ? ERROR_SUCCESS : ErrorFromErrno(errno);
}

// A failed prepare leaves the error in result_. Every later Bind and Next then does nothing, and
// Error() reports that error.
Statement::Statement(sqlite3* db, std::string_view sql) {
  // Only this thread's own connection keeps statements; one being opened
  // prepares its few set-up statements once each.
  if (db != connection.db) {
    result_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
    return;
  }
  auto found = connection.statements.find(sql);
  // The same text already stepped higher up this thread's stack, as in nested Statements, gets a
  // private copy. That copy is finalized in the destructor because busy_ stays null.
  if (found != connection.statements.end() && found->second.busy) {
    result_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
    return;
  }
  // The slot comes first, so an allocation failure leaves nothing prepared.
  if (found == connection.statements.end()) found = connection.statements.emplace(sql, CachedStatement{}).first;
  CachedStatement& cached = found->second;
  if (!cached.statement) {
    // A failed prepare removes the new slot, so a later use of the same text tries again.
    result_ = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                 &cached.statement, nullptr);
    if (result_ != SQLITE_OK) {
      connection.statements.erase(found);
      return;
    }
  }
  statement_ = cached.statement;
  busy_ = &cached.busy;
  *busy_ = true;
}

// busy_ is null for a statement that is not cached, including one whose prepare failed.
// sqlite3_finalize accepts a null statement.
Statement::~Statement() {
  if (!busy_) {
    sqlite3_finalize(statement_);
    return;
  }
  // Reset at once: a statement left mid-step would hold its read snapshot.
  sqlite3_reset(statement_);
  // Values bound for this use must not carry over into the next user of the cached statement.
  sqlite3_clear_bindings(statement_);
  *busy_ = false;
}

Statement& Statement::Bind(int64_t number) {
  // SQLite numbers parameters from 1. The first Bind fills "?" number 1, the second number 2, and
  // so on.
  if (Error() == ERROR_SUCCESS) result_ = sqlite3_bind_int64(statement_, ++bound_, number);
  return *this;
}

Statement& Statement::Bind(std::u16string_view text) {
  // A null pointer would bind NULL; an empty text stays a text.
  const char16_t* data = text.empty() ? u"" : text.data();
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end before the statement runs.
  if (Error() == ERROR_SUCCESS)
    result_ = sqlite3_bind_text16(statement_, ++bound_, data, static_cast<int>(text.size() * sizeof(char16_t)),
                                  SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::Bind(std::string_view utf8) {
  const char* data = utf8.empty() ? "" : utf8.data();
  if (Error() == ERROR_SUCCESS)
    result_ = sqlite3_bind_text(statement_, ++bound_, data, static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::Bind(std::span<const BYTE> blob) {
  static const BYTE kEmpty = 0;
  // A zero-length blob still needs a non-null pointer, or SQLite would bind NULL and break the NOT
  // NULL data columns.
  const BYTE* data = blob.empty() ? &kEmpty : blob.data();
  if (Error() == ERROR_SUCCESS)
    result_ = sqlite3_bind_blob64(statement_, ++bound_, data, blob.size(), SQLITE_TRANSIENT);
  return *this;
}

// SQLITE_DONE maps to success. So false with Error() == ERROR_SUCCESS means the rows ran out, not
// that something failed.
bool Statement::Next() {
  if (Error() != ERROR_SUCCESS) return false;
  result_ = sqlite3_step(statement_);
  return result_ == SQLITE_ROW;
}

DWORD Statement::Run() {
  while (Next()) {
  }
  return Error();
}

DWORD Statement::Error() const { return ErrorFromSqlite(result_); }

int64_t Statement::Int(int column) const { return sqlite3_column_int64(statement_, column); }

// The text pointer is fetched before the byte count, as SQLite requires, so the count matches the
// UTF-16 conversion.
std::u16string Statement::Text(int column) const {
  const void* text = sqlite3_column_text16(statement_, column);
  // The byte count of UTF-16 text halves to code units. For example, 10 bytes make 5 units.
  size_t units = static_cast<size_t>(sqlite3_column_bytes16(statement_, column)) / sizeof(char16_t);
  std::u16string result(units, u'\0');
  if (text && units) std::memcpy(result.data(), text, units * sizeof(char16_t));
  return result;
}

std::string Statement::Utf8(int column) const {
  const unsigned char* text = sqlite3_column_text(statement_, column);
  // A NULL column gives an empty string.
  return text ? std::string(reinterpret_cast<const char*>(text),
                            static_cast<size_t>(sqlite3_column_bytes(statement_, column)))
              : std::string();
}

Bytes Statement::Blob(int column) const {
  // A zero-length blob can come back as a null pointer; it yields empty Bytes.
  const auto* data = static_cast<const BYTE*>(sqlite3_column_blob(statement_, column));
  size_t size = static_cast<size_t>(sqlite3_column_bytes(statement_, column));
  return data ? Bytes(data, data + size) : Bytes();
}

int64_t Changes(sqlite3* db) { return sqlite3_changes64(db); }

static Statement& BindOwner(Statement& statement, const ValueOwner& owner) {
  // An int64_t owner binds as a number and a std::u16string as text, matching the owner column's
  // type.
  std::visit([&](const auto& value) { statement.Bind(value); }, owner);
  return statement;
}

DWORD ReadValue(sqlite3* db, const ValueTable& table, const ValueOwner& owner, std::u16string_view name,
                RegistryValue& value) {
  Statement query(db, std::string("SELECT name, type, data FROM ") + table.table + " WHERE " + table.ownerColumn +
                          " = ? AND name_key = ?");
  BindOwner(query, owner).Bind(Key(name));
  // No row and no error means the name is absent: ERROR_FILE_NOT_FOUND.
  if (!query.Next()) return query.Error() ? query.Error() : ERROR_FILE_NOT_FOUND;
  value = {query.Text(0), static_cast<DWORD>(query.Int(1)), query.Blob(2)};
  return ERROR_SUCCESS;
}

DWORD WriteValue(sqlite3* db, const ValueTable& table, const ValueOwner& owner, std::u16string_view name,
                 DWORD type, std::span<const BYTE> data) {
  // An existing value keeps its name and its place in the enumeration.
  Statement upsert(db, std::string("INSERT INTO ") + table.table + "(" + table.ownerColumn +
                           ", name, name_key, type, data) VALUES(?, ?, ?, ?, ?) ON CONFLICT(" + table.ownerColumn +
                           ", name_key) DO UPDATE SET type = excluded.type, data = excluded.data");
  // The name is stored as given for display, and its Key serves for matching. On conflict only
  // type and data change, so the rowid that orders ListValues stays the same.
  BindOwner(upsert, owner).Bind(name).Bind(Key(name)).Bind(int64_t{type}).Bind(data);
  return upsert.Run();
}

DWORD DeleteValue(sqlite3* db, const ValueTable& table, const ValueOwner& owner, std::u16string_view name) {
  Statement remove(db, std::string("DELETE FROM ") + table.table + " WHERE " + table.ownerColumn +
                           " = ? AND name_key = ?");
  BindOwner(remove, owner).Bind(Key(name));
  if (DWORD error = remove.Run()) return error;
  // A delete that matched no row counts as ERROR_FILE_NOT_FOUND, which makes deleting twice fail
  // the second time.
  return Changes(db) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

DWORD ListValues(sqlite3* db, const ValueTable& table, const ValueOwner& owner, std::vector<RegistryValue>& values) {
  Statement query(db, std::string("SELECT name, type, data FROM ") + table.table + " WHERE " + table.ownerColumn +
                          " = ? ORDER BY rowid");
  BindOwner(query, owner);
  // values is emptied even when the query fails, so a caller never keeps stale entries.
  values.clear();
  while (query.Next()) values.push_back({query.Text(0), static_cast<DWORD>(query.Int(1)), query.Blob(2)});
  return query.Error();
}

}  // namespace db
}  // namespace platform::spooler
