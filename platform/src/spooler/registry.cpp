// The monitors' registry tree in the spooler's store: keys under a parent,
// values under a key, with the Win32 answers of the registry.
#include <algorithm>

#include "platform/text.h"
#include "store_db.h"

namespace platform::spooler {
namespace {

using db::Statement;

// Id of the root row in registry_keys, which RegistryRoot hands out.
constexpr int64_t kRootKey = 1;
// The longest name SplitPath accepts for one path element.
constexpr size_t kMaxKeyName = 255;

// The names of a sub-key path ("Ports\\IP_1"); empty for the key itself.
DWORD SplitPath(std::u16string_view path, std::vector<std::u16string_view>& names) {
  names.clear();
  if (path.empty()) return ERROR_SUCCESS;
  while (true) {
    size_t end = path.find(u'\\');
    std::u16string_view name = path.substr(0, end);
    // For example, "Ports\\IP_1" gives "Ports" and "IP_1", but a doubled, leading or trailing
    // backslash, or a 256-unit element, yields an empty or overlong name and
    // ERROR_INVALID_PARAMETER.
    if (name.empty() || name.size() > kMaxKeyName) return ERROR_INVALID_PARAMETER;
    names.push_back(name);
    if (end == std::u16string_view::npos) return ERROR_SUCCESS;
    path.remove_prefix(end + 1);
  }
}

// Called before each operation, so a key id whose row was deleted answers ERROR_KEY_DELETED, while
// a failed query passes its own error through.
DWORD KeyExists(sqlite3* db, RegistryKey key) {
  Statement query(db, "SELECT 1 FROM registry_keys WHERE id = ?");
  query.Bind(key.id);
  if (query.Next()) return ERROR_SUCCESS;
  return query.Error() ? query.Error() : ERROR_KEY_DELETED;
}

// The sub-key of parent called name; ERROR_FILE_NOT_FOUND when there is none.
DWORD FindSubKey(sqlite3* db, RegistryKey parent, std::u16string_view name, RegistryKey& key) {
  // Names are matched through db::Key(name) in name_key, while the name column keeps the name as
  // it was given, which is what enumeration returns.
  Statement query(db, "SELECT id FROM registry_keys WHERE parent = ? AND name_key = ?");
  query.Bind(parent.id).Bind(db::Key(name));
  if (!query.Next()) return query.Error() ? query.Error() : ERROR_FILE_NOT_FOUND;
  key.id = query.Int(0);
  return ERROR_SUCCESS;
}

// Walks the path from parent; with create, makes the keys that are missing.
DWORD WalkPath(sqlite3* db, RegistryKey parent, std::u16string_view path, bool create, RegistryKey& key,
               bool* created) {
  std::vector<std::u16string_view> names;
  if (DWORD error = SplitPath(path, names)) return error;
  // The parent is checked even for an empty path, so opening "" under a deleted key fails; with no
  // names, the walk returns the parent itself.
  if (DWORD error = KeyExists(db, parent)) return error;
  if (created) *created = false;
  key = parent;
  for (auto name : names) {
    RegistryKey next;
    DWORD found = FindSubKey(db, key, name, next);
    // Missing keys are created only when create is set; otherwise the first missing name ends the
    // walk with ERROR_FILE_NOT_FOUND.
    if (found == ERROR_FILE_NOT_FOUND && create) {
      Statement insert(db, "INSERT INTO registry_keys(parent, name, name_key) VALUES(?, ?, ?)");
      if (DWORD error = insert.Bind(key.id).Bind(name).Bind(db::Key(name)).Run()) return error;
      // The new row's id becomes the parent for the next name, so "A\\B\\C" with none of them
      // present creates three keys within one Write.
      next.id = sqlite3_last_insert_rowid(db);
    } else if (found != ERROR_SUCCESS) {
      return found;
    }
    // This is overwritten at each step, so *created tells only whether the last key in the path is
    // new; for example, with "A" present and "A\\B" made, it is true.
    if (created) *created = found != ERROR_SUCCESS;
    key = next;
  }
  return ERROR_SUCCESS;
}

}  // namespace

RegistryKey RegistryRoot() { return {kRootKey}; }

DWORD CreateRegistryKey(RegistryKey parent, std::u16string_view path, RegistryKey& key, bool* created) {
  return db::Write([&](sqlite3* db) { return WalkPath(db, parent, path, true, key, created); });
}

DWORD OpenRegistryKey(RegistryKey parent, std::u16string_view path, RegistryKey& key) {
  return db::Read([&](sqlite3* db) { return WalkPath(db, parent, path, false, key, nullptr); });
}

DWORD DeleteRegistryKey(RegistryKey parent, std::u16string_view path) {
  // An empty path would name the parent itself, and deleting that is refused.
  if (path.empty()) return ERROR_INVALID_PARAMETER;
  return db::Write([&](sqlite3* db) -> DWORD {
    RegistryKey key;
    if (DWORD error = WalkPath(db, parent, path, false, key, nullptr)) return error;
    Statement children(db, "SELECT 1 FROM registry_keys WHERE parent = ?");
    children.Bind(key.id);
    // A key with sub-keys is not deleted and gets ERROR_ACCESS_DENIED; only the key's own row is
    // removed, and its values are not touched here.
    if (children.Next()) return ERROR_ACCESS_DENIED;
    if (DWORD error = children.Error()) return error;
    Statement remove(db, "DELETE FROM registry_keys WHERE id = ?");
    return remove.Bind(key.id).Run();
  });
}

DWORD EnumRegistryKey(RegistryKey key, DWORD index, std::u16string& name) {
  return db::Read([&](sqlite3* db) -> DWORD {
    if (DWORD error = KeyExists(db, key)) return error;
    // Index i selects the i-th sub-key in name_key order, so enumeration order follows the key
    // form, not the order of insertion; an index past the end gives ERROR_NO_MORE_ITEMS.
    Statement query(db, "SELECT name FROM registry_keys WHERE parent = ? ORDER BY name_key LIMIT 1 OFFSET ?");
    query.Bind(key.id).Bind(int64_t{index});
    if (!query.Next()) return query.Error() ? query.Error() : ERROR_NO_MORE_ITEMS;
    name = query.Text(0);
    return ERROR_SUCCESS;
  });
}

DWORD QueryRegistryKeyInfo(RegistryKey key, RegistryKeyInfo& info) {
  return db::Read([&](sqlite3* db) -> DWORD {
    if (DWORD error = KeyExists(db, key)) return error;
    // Counts and maxima start at zero, so a key with no sub-keys and no values reports all zeros.
    info = {};
    Statement keys(db, "SELECT name FROM registry_keys WHERE parent = ?");
    keys.Bind(key.id);
    for (; keys.Next(); ++info.subKeys)
      info.maxSubKeyLength = std::max(info.maxSubKeyLength, static_cast<DWORD>(keys.Text(0).size()));
    if (DWORD error = keys.Error()) return error;
    Statement values(db, "SELECT name, length(data) FROM registry_values WHERE key_id = ?");
    values.Bind(key.id);
    for (; values.Next(); ++info.values) {
      info.maxValueNameLength = std::max(info.maxValueNameLength, static_cast<DWORD>(values.Text(0).size()));
      info.maxValueLength = std::max(info.maxValueLength, static_cast<DWORD>(values.Int(1)));
    }
    return values.Error();
  });
}

DWORD SetRegistryValue(RegistryKey key, std::u16string_view name, DWORD type, std::span<const BYTE> data) {
  return db::Write([&](sqlite3* db) -> DWORD {
    if (DWORD error = KeyExists(db, key)) return error;
    // The value write runs in the same Write transaction as the key check, against the
    // kRegistryValues table.
    return db::WriteValue(db, db::kRegistryValues, key.id, name, type, data);
  });
}

DWORD QueryRegistryValue(RegistryKey key, std::u16string_view name, RegistryValue& value) {
  return db::Read([&](sqlite3* db) -> DWORD {
    if (DWORD error = KeyExists(db, key)) return error;
    return db::ReadValue(db, db::kRegistryValues, key.id, name, value);
  });
}

DWORD DeleteRegistryValue(RegistryKey key, std::u16string_view name) {
  return db::Write([&](sqlite3* db) -> DWORD {
    if (DWORD error = KeyExists(db, key)) return error;
    return db::DeleteValue(db, db::kRegistryValues, key.id, name);
  });
}

DWORD EnumRegistryValue(RegistryKey key, DWORD index, RegistryValue& value) {
  return db::Read([&](sqlite3* db) -> DWORD {
    if (DWORD error = KeyExists(db, key)) return error;
    std::vector<RegistryValue> values;
    if (DWORD error = db::ListValues(db, db::kRegistryValues, key.id, values)) return error;
    // Each call lists every value and then picks one by index, so enumerating n values reads the
    // whole list n times.
    if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
    value = std::move(values[index]);
    return ERROR_SUCCESS;
  });
}

}  // namespace platform::spooler
