// Files and temporary files: CreateFileW's dispositions and sharing,
// reading, writing and moving the file pointer, deleting, and the names
// GetTempFileNameW makes; results and last errors as Windows gives them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/text.h"

namespace {

// Each test gets its own new folder under /tmp, made by mkdtemp and removed with everything in it
// afterwards, so no test sees files left by another.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a writable array and not a
    // string literal.
    char pattern[] = "/tmp/kv-files-XXXXXX";
    folder_ = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Path gives the UTF-16 name the W functions take, while Make and SizeOf use the standard
  // library on the same folder, so the Win32 calls are checked against the host file system.
  std::u16string Path(const std::string& name) const { return platform::Utf8ToUtf16(folder_ + "/" + name); }
  void Make(const std::string& name, const std::string& content) {
    // The temporary stream is flushed and closed at the end of the statement, so the content is on
    // disk before CreateFileW runs.
    std::ofstream(folder_ + "/" + name, std::ios::binary) << content;
  }
  uintmax_t SizeOf(const std::string& name) const { return std::filesystem::file_size(folder_ + "/" + name); }

  std::string folder_;
};

TEST_F(Files, CreateFileDispositions) {
  struct Case {
    DWORD disposition;
    bool exists;
    bool opens;
    DWORD error;
    uintmax_t sizeAfter;  // of a 5-byte file, when one is there afterwards
  };
  // CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing file yet still set ERROR_ALREADY_EXISTS;
  // the refused cases leave the 5 bytes untouched.
  const Case cases[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, 0},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, 5},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, 0},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 0},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, 0},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, 5},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, 0},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 5},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, 0},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, 0},
  };
  int index = 0;
  for (const auto& c : cases) {
    // Each case works on its own name, file0, file1 and so on, so no case meets a file made by an
    // earlier one.
    std::string name = "file" + std::to_string(index++);
    if (c.exists) Make(name, "12345");
    // Setting a junk value first means an expected ERROR_SUCCESS proves the call wrote the last
    // error and did not just leave it.
    SetLastError(0xDEAD);
    HANDLE file = CreateFileW(Path(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens) << c.disposition << " " << c.exists;
    EXPECT_EQ(GetLastError(), c.error) << c.disposition << " " << c.exists;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    // When a file was there before or the call opened one, its size is checked; otherwise a
    // refused call must not have made a file, e.g. OPEN_EXISTING on a missing name.
    if (c.exists || c.opens) EXPECT_EQ(SizeOf(name), c.sizeAfter) << c.disposition << " " << c.exists;
    else EXPECT_FALSE(std::filesystem::exists(folder_ + "/" + name));
  }

  struct Bad {
    std::u16string path;
    DWORD disposition, error;
  };
  // file0 was made by the first case, so the two bad dispositions, 0 and one past
  // TRUNCATE_EXISTING, are refused on a real file and not for a missing one.
  const Bad bad[] = {
      {Path("missing/file"), OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
      {Path("file0"), 0, ERROR_INVALID_PARAMETER},
      {Path("file0"), TRUNCATE_EXISTING + 1, ERROR_INVALID_PARAMETER},
  };
  for (const auto& b : bad) {
    SetLastError(0);
    EXPECT_EQ(CreateFileW(b.path.c_str(), GENERIC_READ, 0, nullptr, b.disposition, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), b.error) << platform::Utf16ToUtf8(b.path) << " " << b.disposition;
  }
}

TEST_F(Files, SharingModesKeepOthersOut) {
  Make("shared", "x");
  std::u16string path = Path("shared");
  HANDLE first = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  // A second reader is let in because the first shares reading and this one asks only to read.
  HANDLE second = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  SetLastError(0);
  // Asking for writing fails because the open handles do not share writing, and a share mode of 0
  // also refuses the handles already open.
  EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(first);
  CloseHandle(second);
  // Once both readers are closed an exclusive open succeeds, and because it shares nothing even a
  // plain reader is refused afterwards.
  HANDLE alone = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(alone, INVALID_HANDLE_VALUE);
  SetLastError(0);
  EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(alone);
}

TEST_F(Files, ReadWriteAndTheFilePointer) {
  HANDLE file = CreateFileW(Path("data").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD count = 0;
  ASSERT_TRUE(WriteFile(file, "0123456789", 10, &count, nullptr));
  EXPECT_EQ(count, 10u);

  struct Move {
    LONG distance;
    DWORD method;
    DWORD position;  // the result, INVALID_SET_FILE_POINTER for a refused move
    DWORD error;
  };
  // The moves run in order from where the last accepted one left the pointer: 0, then 4, then 10 -
  // 3 = 7, then 7 - 8 = -1 which is refused, then method 3 which is refused, then 10 + 2 = 12.
  const Move moves[] = {
      {0, FILE_BEGIN, 0, ERROR_SUCCESS},
      {4, FILE_CURRENT, 4, ERROR_SUCCESS},
      {-3, FILE_END, 7, ERROR_SUCCESS},
      {-8, FILE_CURRENT, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK},
      {0, 3, INVALID_SET_FILE_POINTER, ERROR_INVALID_PARAMETER},
      {2, FILE_END, 12, ERROR_SUCCESS},  // beyond the end is allowed
  };
  DWORD expectedAt = 0;
  for (const auto& m : moves) {
    SetLastError(0xDEAD);
    EXPECT_EQ(SetFilePointer(file, m.distance, nullptr, m.method), m.position) << m.distance << " " << m.method;
    EXPECT_EQ(GetLastError(), m.error) << m.distance << " " << m.method;
    // expectedAt follows the last accepted position only, so a refused move must leave the pointer
    // where it was.
    if (m.position != INVALID_SET_FILE_POINTER) expectedAt = m.position;
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), expectedAt) << "a refused move leaves the pointer";
  }
  // 64-bit positions through the high part.
  LONG high = 1;
  // With a high part of 1 the position is 0x1_00000010; the low 32 bits come back as the result
  // and the high part stays in high.
  EXPECT_EQ(SetFilePointer(file, 0x10, &high, FILE_BEGIN), 0x10u);
  EXPECT_EQ(high, 1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

  // Back to 7, so the read sees the last three of the ten bytes; moving past the end earlier wrote
  // nothing, which is why the size below is still 10.
  SetFilePointer(file, 7, nullptr, FILE_BEGIN);
  char buffer[8] = {};
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(std::string(buffer, count), "789");
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(count, 0u) << "end of file reads nothing and succeeds";
  // sizeHigh starts at 7 so that reading 0 proves GetFileSize wrote the high part.
  DWORD sizeHigh = 7;
  EXPECT_EQ(GetFileSize(file, &sizeHigh), 10u);
  EXPECT_EQ(sizeHigh, 0u);
  CloseHandle(file);

  // The access a handle was opened with decides what it may do.
  HANDLE reader = CreateFileW(Path("data").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE writer = CreateFileW(Path("other").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  SetLastError(0);
  EXPECT_FALSE(WriteFile(reader, "x", 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SetLastError(0);
  EXPECT_FALSE(ReadFile(writer, buffer, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(reader);
  CloseHandle(writer);
  // reader is already closed, so its stale value must be turned away the same way as
  // INVALID_HANDLE_VALUE.
  for (HANDLE gone : {reader, INVALID_HANDLE_VALUE}) {
    SetLastError(0);
    EXPECT_FALSE(ReadFile(gone, buffer, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_EQ(SetFilePointer(gone, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}

TEST_F(Files, DeleteFileErrors) {
  Make("doomed", "x");
  std::filesystem::create_directory(folder_ + "/folder");
  struct Case {
    std::string name;
    BOOL result;
    DWORD error;
  };
  // The cases run in order: the second delete of doomed finds it gone, and a directory is refused
  // with access denied; success expects the last error to stay 0.
  const Case cases[] = {
      {"doomed", TRUE, 0},
      {"doomed", FALSE, ERROR_FILE_NOT_FOUND},
      {"missing/doomed", FALSE, ERROR_PATH_NOT_FOUND},
      {"folder", FALSE, ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(DeleteFileW(Path(c.name).c_str()), c.result) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  // A file opened to be deleted on close goes with its last handle.
  HANDLE file = CreateFileW(Path("passing").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE,
                            nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(std::filesystem::exists(folder_ + "/passing"));
  // Closing the only handle to a FILE_FLAG_DELETE_ON_CLOSE file removes it.
  CloseHandle(file);
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/passing"));
}

TEST_F(Files, TemporaryFileNames) {
  // getenv can return null; an empty saved value leads to TMPDIR being unset again afterwards.
  std::string saved = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  setenv("TMPDIR", folder_.c_str(), 1);
  WCHAR temp[MAX_PATH];
  std::u16string expected = platform::Utf8ToUtf16(folder_ + "/");
  // With room for 2 characters the call returns the size needed including the terminating null,
  // length + 1; with room enough it returns the length without the null.
  EXPECT_EQ(GetTempPathW(2, temp), expected.size() + 1) << "too small: the size needed";
  EXPECT_EQ(GetTempPathW(MAX_PATH, temp), expected.size());
  EXPECT_EQ(std::u16string(temp), expected);
  // TMPDIR is put back before GetTempFileNameW, which is given temp, still holding the folder.
  if (saved.empty()) unsetenv("TMPDIR");
  else setenv("TMPDIR", saved.c_str(), 1);

  // With a number of 0 a free name is found and the file made: the first
  // three characters of the prefix, the number in hexadecimal, ".TMP".
  WCHAR first[MAX_PATH], second[MAX_PATH];
  // Only the first three characters of the prefix go into the name.
  UINT one = GetTempFileNameW(temp, u"HALBERN KV Port", 0, first);
  UINT two = GetTempFileNameW(temp, u"HALBERN KV Port", 0, second);
  ASSERT_NE(one, 0u);
  ASSERT_NE(two, 0u);
  // The first call already made its file, so the second must find another free number.
  EXPECT_NE(one, two);
  char hex[16];
  // %X prints uppercase hex without leading zeros, the way the number appears in the name.
  std::snprintf(hex, sizeof hex, "%X", one);
  EXPECT_EQ(platform::Utf16ToUtf8(first), folder_ + "/HAL" + hex + ".TMP");
  EXPECT_TRUE(std::filesystem::exists(platform::Utf16ToUtf8(first)));
  EXPECT_EQ(std::filesystem::file_size(platform::Utf16ToUtf8(first)), 0u);

  // A number of one's own names a file without making it.
  WCHAR named[MAX_PATH];
  // A number of one's own comes back unchanged as the result.
  EXPECT_EQ(GetTempFileNameW(temp, u"kv", 0x1A2B, named), 0x1A2Bu);
  EXPECT_EQ(platform::Utf16ToUtf8(named), folder_ + "/kv1A2B.TMP");
  EXPECT_FALSE(std::filesystem::exists(platform::Utf16ToUtf8(named)));

  std::u16string missing = Path("missing");
  SetLastError(0);
  // A directory that does not exist gives ERROR_DIRECTORY, while a null path gives
  // ERROR_INVALID_PARAMETER.
  EXPECT_EQ(GetTempFileNameW(missing.c_str(), u"kv", 0, named), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  SetLastError(0);
  EXPECT_EQ(GetTempFileNameW(nullptr, u"kv", 0, named), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
