// Registry: the access rights and calls the system uses. The tree is kept by
// the spooler's store; HKEY_LOCAL_MACHINE holds what the spooler publishes
// there (its print key with "DefaultSpoolDirectory" and the printers' keys).
#pragma once
#include "windows.h"

// C linkage and default visibility keep the exported names unmangled.
#define WINREGAPI extern "C" __attribute__((visibility("default")))

typedef DWORD REGSAM;

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
// KEY_READ is READ_CONTROL 0x20000 with query, enumerate and notify (0x1 | 0x8 | 0x10), giving
// 0x20019; KEY_WRITE is 0x20000 | 0x2 | 0x4 = 0x20006.
#define KEY_READ 0x00020019
#define KEY_WRITE 0x00020006
#define KEY_EXECUTE KEY_READ
// The standard-required rights 0xF0000 plus all six key bits 0x01 to 0x20 (0x3F).
#define KEY_ALL_ACCESS 0x000F003F

#define REG_OPTION_NON_VOLATILE 0x00000000
#define REG_OPTION_VOLATILE 0x00000001
// Written to lpdwDisposition by RegCreateKeyExW.
#define REG_CREATED_NEW_KEY 0x00000001
#define REG_OPENED_EXISTING_KEY 0x00000002

#ifndef REG_NONE
// winspool.h defines these same values, so this block is skipped when that header came first.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#endif

// The predefined root key, zero-extended through ULONG_PTR to a pointer-sized handle.
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002)))

WINREGAPI LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                                      REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                      HKEY* phkResult, LPDWORD lpdwDisposition);
WINREGAPI LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                    HKEY* phkResult);
WINREGAPI LONG WINAPI RegCloseKey(HKEY hKey);
WINREGAPI LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                       LPBYTE lpData, LPDWORD lpcbData);
WINREGAPI LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                                     const BYTE* lpData, DWORD cbData);
