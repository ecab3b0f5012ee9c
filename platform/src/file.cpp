// Files and temporary files over POSIX descriptors. Sharing modes are kept
// with advisory locks: a file opened without sharing holds an exclusive lock,
// so a second open, in this process or another, fails with
// ERROR_SHARING_VIOLATION as on Windows.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "handles.h"
#include "platform/text.h"
#include "windows.h"

namespace {

struct FileObject {
  platform::KernelObject header;
  int fd;
  std::string path;
  bool deleteOnClose;
};

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
  }
}

// A platform path from a Windows-style one: backslashes become slashes.
std::string PathOf(LPCWSTR name) {
  std::string path = platform::Utf16ToUtf8(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// ENOENT for a file whose folder is missing is a path error on Windows.
DWORD OpenError(int error, const std::string& path) {
  if (error != ENOENT) return ErrorFromErrno(error);
  size_t slash = path.rfind('/');
  struct stat info{};
  if (slash != std::string::npos && stat(path.substr(0, slash == 0 ? 1 : slash).c_str(), &info) != 0)
    return ERROR_PATH_NOT_FOUND;
  return ERROR_FILE_NOT_FOUND;
}

// A read or write on a handle known to be open: EBADF means the handle was
// not opened for that access.
DWORD AccessError(int error) { return error == EBADF ? ERROR_ACCESS_DENIED : ErrorFromErrno(error); }

void DestroyFile(platform::KernelObject* object) {
  auto* file = reinterpret_cast<FileObject*>(object);
  if (file->deleteOnClose) unlink(file->path.c_str());
  close(file->fd);  // also releases the sharing lock
  delete file;
}

FileObject* FileOf(HANDLE handle) {
  return reinterpret_cast<FileObject*>(platform::ObjectOf(handle, platform::ObjectKind::File));
}

}  // namespace

extern "C" {

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                          DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
  if (!lpFileName || !*lpFileName || dwCreationDisposition < CREATE_NEW ||
      dwCreationDisposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string path = PathOf(lpFileName);
  bool reads = dwDesiredAccess & (GENERIC_READ | GENERIC_ALL);
  bool writes = dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL);
  int flags = O_CLOEXEC | (reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY);
  switch (dwCreationDisposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    default: break;
  }
  struct stat before{};
  bool existed = stat(path.c_str(), &before) == 0;
  int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) {
    SetLastError(OpenError(errno, path));
    return INVALID_HANDLE_VALUE;
  }
  bool shared = (dwShareMode & (FILE_SHARE_READ | FILE_SHARE_WRITE)) != 0;
  if (flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    int error = errno;
    close(fd);
    SetLastError(ErrorFromErrno(error));
    return INVALID_HANDLE_VALUE;
  }
  // Truncation waits for the lock, so a file in use by another is not cut.
  // An empty file is left alone: some file systems take a truncation to
  // zero as a file being replaced and write all of it out at close, which
  // costs a temporary file that is deleted after use its whole size in
  // disk writes.
  struct stat opened{};
  bool cut = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING;
  if (cut && (fstat(fd, &opened) != 0 || (opened.st_size != 0 && ftruncate(fd, 0) != 0))) {
    int error = errno;
    close(fd);
    SetLastError(ErrorFromErrno(error));
    return INVALID_HANDLE_VALUE;
  }
  auto* file = new (std::nothrow)
      FileObject{{platform::ObjectKind::File, DestroyFile}, fd, path, (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0};
  if (!file) {
    close(fd);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  // Opening or replacing a file that was there succeeds with this note.
  bool noted = existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
  SetLastError(noted ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return platform::RegisterObject(&file->header);
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED) {
  FileObject* file = FileOf(hFile);
  if (!file) return FALSE;
  if (!lpBuffer && nNumberOfBytesToRead) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  DWORD done = 0;
  while (done < nNumberOfBytesToRead) {
    ssize_t got = read(file->fd, static_cast<BYTE*>(lpBuffer) + done, nNumberOfBytesToRead - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
      SetLastError(AccessError(errno));
      return FALSE;
    }
    if (got == 0) break;  // end of file: success with fewer bytes
    done += static_cast<DWORD>(got);
  }
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED) {
  FileObject* file = FileOf(hFile);
  if (!file) return FALSE;
  if (!lpBuffer && nNumberOfBytesToWrite) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  DWORD done = 0;
  while (done < nNumberOfBytesToWrite) {
    ssize_t put = write(file->fd, static_cast<const BYTE*>(lpBuffer) + done, nNumberOfBytesToWrite - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
      SetLastError(AccessError(errno));
      return FALSE;
    }
    done += static_cast<DWORD>(put);
  }
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
  return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  FileObject* file = FileOf(hFile);
  if (!file) return INVALID_SET_FILE_POINTER;
  // Without a high part the distance is a signed 32-bit value.
  int64_t distance = lpDistanceToMoveHigh
                         ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                                static_cast<uint32_t>(lDistanceToMove))
                         : lDistanceToMove;
  int whence = dwMoveMethod == FILE_BEGIN ? SEEK_SET : dwMoveMethod == FILE_CURRENT ? SEEK_CUR
               : dwMoveMethod == FILE_END ? SEEK_END : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  off_t current = lseek(file->fd, 0, SEEK_CUR);
  off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? current : lseek(file->fd, 0, SEEK_END);
  if (base + distance < 0) {
    lseek(file->fd, current, SEEK_SET);
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  off_t at = lseek(file->fd, base + distance, SEEK_SET);
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<uint64_t>(at) >> 32);
  // A position whose low part reads as the failure value is told apart by
  // the last error, as on Windows.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(at);
}

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  FileObject* file = FileOf(hFile);
  if (!file) return INVALID_FILE_SIZE;
  struct stat info{};
  if (fstat(file->fd, &info) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_FILE_SIZE;
  }
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(info.st_size) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(info.st_size);
}

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
  if (!lpFileName || !*lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string path = PathOf(lpFileName);
  if (unlink(path.c_str()) != 0) {
    SetLastError(OpenError(errno, path));
    return FALSE;
  }
  return TRUE;
}

// The user's temporary folder: TMPDIR, else /tmp, with a trailing separator.
DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  const char* folder = std::getenv("TMPDIR");
  std::string path = folder && *folder ? folder : "/tmp";
  if (path.back() != '/') path += '/';
  std::u16string wide = platform::Utf8ToUtf16(path);
  if (!lpBuffer || nBufferLength < wide.size() + 1) return static_cast<DWORD>(wide.size() + 1);
  std::copy(wide.begin(), wide.end(), lpBuffer);
  lpBuffer[wide.size()] = 0;
  return static_cast<DWORD>(wide.size());
}

// <path><first three characters of the prefix><hex number>.TMP; with a
// number of 0 a free one is found and the file created, as Windows does.
UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string folder = PathOf(lpPathName);
  struct stat info{};
  if (folder.empty() || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  if (folder.back() != '/') folder += '/';
  std::u16string prefix = lpPrefixString ? std::u16string(lpPrefixString).substr(0, 3) : u"";
  std::string start = folder + platform::Utf16ToUtf8(prefix);
  auto nameFor = [&](UINT number) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X.TMP", number & 0xFFFF);
    return start + hex;
  };
  std::string chosen;
  UINT number = uUnique;
  if (uUnique != 0) {
    chosen = nameFor(uUnique);
  } else {
    UINT first = (static_cast<UINT>(getpid()) * 7919u + static_cast<UINT>(GetTickCount())) & 0xFFFF;
    for (UINT step = 0; step < 0x10000 && chosen.empty(); ++step) {
      number = ((first + step) & 0xFFFF) ? (first + step) & 0xFFFF : 1;
      std::string candidate = nameFor(number);
      int fd = open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
      if (fd >= 0) {
        close(fd);
        chosen = candidate;
      } else if (errno != EEXIST) {
        SetLastError(ErrorFromErrno(errno));
        return 0;
      }
    }
    if (chosen.empty()) {
      SetLastError(ERROR_FILE_EXISTS);
      return 0;
    }
  }
  std::u16string wide = platform::Utf8ToUtf16(chosen);
  if (wide.size() >= MAX_PATH) {
    if (uUnique == 0) unlink(chosen.c_str());
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  std::copy(wide.begin(), wide.end(), lpTempFileName);
  lpTempFileName[wide.size()] = 0;
  return number;
}

}  // extern "C"
