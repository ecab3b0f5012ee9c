// Base types of the Windows API as the system's code uses them. Sizes are
// those of the Windows data model (LONG and DWORD are 32 bits) so that
// persisted and transmitted layouts keep their byte offsets.
#pragma once
#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY
#define STDMETHODCALLTYPE

// BOOL is a plain int, so any nonzero value means true. Comparing a result with TRUE (1) can miss
// a true value such as 2, so test against FALSE instead.
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
// DWORD and LONG are fixed at 32 bits. On hosts where long is 64 bits this keeps every structure
// in these headers at its Windows byte offsets.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int INT;
typedef unsigned int UINT;
typedef char CHAR;
typedef unsigned char UCHAR;
// WCHAR is char16_t, a UTF-16 code unit. Wide literals must be written u"..." because L"..." has
// type wchar_t and does not convert.
typedef char16_t WCHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORDLONG;
typedef float FLOAT;
typedef int32_t HRESULT;

// These follow the pointer width, so structures that hold them, such as LOGBRUSH::lbHatch or
// BITMAP::bmBits, change size between 32-bit and 64-bit builds.
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef intptr_t SSIZE_T;

typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BOOL* PBOOL;
typedef BOOL* LPBOOL;
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef WORD* PWORD;
typedef WORD* LPWORD;
typedef DWORD* PDWORD;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef LONG* LPLONG;
typedef ULONG* PULONG;
typedef INT* LPINT;
typedef CHAR* LPSTR;
typedef CHAR* PSTR;
typedef const CHAR* LPCSTR;
typedef const CHAR* PCSTR;
typedef WCHAR* LPWSTR;
typedef WCHAR* PWSTR;
typedef WCHAR* PWCHAR;
typedef const WCHAR* LPCWSTR;
typedef const WCHAR* PCWSTR;

// HANDLE is void*, so any pointer converts to it silently. The DECLARE_HANDLE types below are each
// a pointer to its own incomplete struct, so passing an HWND where an HDC is expected fails to
// compile.
typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;
// Example: DECLARE_HANDLE(HWND) expands to struct HWND__; typedef struct HWND__* HWND;.
#define DECLARE_HANDLE(name) struct name##__; typedef struct name##__* name
DECLARE_HANDLE(HINSTANCE);
typedef HINSTANCE HMODULE;
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HKEY);
DECLARE_HANDLE(HGLOBAL__);
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef INT_PTR (*FARPROC)();

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define MAX_PATH 260
// All bits set, a sentinel distinct from a null handle.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

// Each argument is cut to a byte first: MAKEWORD(0x34, 0x12) is 0x1234, and MAKEWORD(0x134, 0) is
// 0x34.
#define MAKEWORD(low, high) (static_cast<WORD>((static_cast<BYTE>(low)) | (static_cast<WORD>(static_cast<BYTE>(high)) << 8)))
// MAKELONG(0x5678, 0x1234) is 0x12345678. A high word of 0x8000 or more makes the LONG negative.
#define MAKELONG(low, high) (static_cast<LONG>((static_cast<WORD>(low)) | (static_cast<DWORD>(static_cast<WORD>(high)) << 16)))
// LOWORD(0x12345678) is 0x5678 and HIWORD of it is 0x1234. Bits above 31 of a pointer-sized value
// are dropped.
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xff))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xff))
// A 16-bit ID travels in a pointer: MAKEINTRESOURCEW(7) has value 7, and IS_INTRESOURCE reports
// true for any value below 0x10000, which tells IDs apart from string pointers.
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)

// RECT and RECTL have identical layouts but are distinct types, so converting one to the other
// needs an explicit copy or cast.
typedef struct tagRECT { LONG left; LONG top; LONG right; LONG bottom; } RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;
typedef struct _RECTL { LONG left; LONG top; LONG right; LONG bottom; } RECTL, *PRECTL, *LPRECTL;
typedef struct tagPOINT { LONG x; LONG y; } POINT, *PPOINT, *LPPOINT;
typedef struct _POINTL { LONG x; LONG y; } POINTL, *PPOINTL;
typedef struct tagSIZE { LONG cx; LONG cy; } SIZE, *PSIZE, *LPSIZE;
typedef SIZE SIZEL;
typedef SIZE* PSIZEL;
// Split into two DWORDs, so the struct needs only 4-byte alignment, unlike a 64-bit integer.
typedef struct _FILETIME { DWORD dwLowDateTime; DWORD dwHighDateTime; } FILETIME, *PFILETIME, *LPFILETIME;
typedef struct _SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;
// LowPart overlays the low half of QuadPart only on a little-endian host.
typedef union _LARGE_INTEGER { struct { DWORD LowPart; LONG HighPart; }; LONGLONG QuadPart; } LARGE_INTEGER;

// 4 × 4 = 16, 2 × 4 = 8 and 8 × 2 = 16 bytes, with no padding in any of them.
static_assert(sizeof(RECTL) == 16 && sizeof(POINTL) == 8 && sizeof(SYSTEMTIME) == 16);
