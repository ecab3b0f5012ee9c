// Terminal-services sessions: which sessions the local server has, and
// messages shown on a session's desktop.
#pragma once
#include "windows.h"

#define WTSAPI extern "C" __attribute__((visibility("default")))

#define WTS_CURRENT_SERVER_HANDLE ((HANDLE) nullptr)
#define WTS_CURRENT_SESSION ((DWORD)-1)

// Answers of WTSSendMessageW besides the buttons' ids.
#ifndef IDTIMEOUT
#define IDTIMEOUT 32000
#endif
#define IDASYNC 32001

typedef enum _WTS_CONNECTSTATE_CLASS {
  WTSActive,
  WTSConnected,
  WTSConnectQuery,
  WTSShadow,
  WTSDisconnected,
  WTSIdle,
  WTSListen,
  WTSReset,
  WTSDown,
  WTSInit,
} WTS_CONNECTSTATE_CLASS;

typedef struct _WTS_SESSION_INFOW {
  DWORD SessionId;
  LPWSTR pWinStationName;
  WTS_CONNECTSTATE_CLASS State;
} WTS_SESSION_INFOW, *PWTS_SESSION_INFOW;

// Version must be 1 and Reserved 0. The array is freed with WTSFreeMemory.
WTSAPI BOOL WINAPI WTSEnumerateSessionsW(HANDLE hServer, DWORD Reserved, DWORD Version,
                                         PWTS_SESSION_INFOW* ppSessionInfo, DWORD* pCount);
WTSAPI void WINAPI WTSFreeMemory(PVOID pMemory);

// Title and message lengths are in bytes. Without bWait the answer is
// IDASYNC; with it, the button the user chose or IDTIMEOUT.
WTSAPI BOOL WINAPI WTSSendMessageW(HANDLE hServer, DWORD SessionId, LPWSTR pTitle, DWORD TitleLength,
                                   LPWSTR pMessage, DWORD MessageLength, DWORD Style, DWORD Timeout,
                                   DWORD* pResponse, BOOL bWait);
