// Document transport: StartDocPort, WritePort, EndDocPort and
// SetPortTimeOuts. A TCP/IP port delivers the document raw or by LPR; the
// other kinds take the data and discard it.
#include <cstring>

#include "port_monitor.h"

namespace {

constexpr DWORD kLprPort = 515;

// Closes a connection if open; the cause when it did not end cleanly.
DWORD CloseSocket(JobTransport* transport, SOCKET* s, int* firstByte = nullptr) {
  if (*s == INVALID_SOCKET) return 0;
  DWORD cause = GracefulClose(transport, *s, firstByte);
  *s = INVALID_SOCKET;
  return cause;
}

// The main connection: raw to the printer's port, or by LPR from a reserved
// source port with the preamble for data of unknown size.
BOOL OpenMainConnection(JobTransport* transport) {
  SOCKET s = INVALID_SOCKET;
  if (UsesLpr(*transport->config)) {
    s = ConnectFromReservedPort(transport);
    if (s != INVALID_SOCKET &&
        !SendLprPreamble(transport, s, transport->config->queueName, transport->jobId, LPR_UNKNOWN_SIZE)) {
      closesocket(s);
      s = INVALID_SOCKET;
    }
  } else {
    s = NewSocket();
    if (s != INVALID_SOCKET && ConnectWithRetry(s, &transport->mainAddress, transport->waitLimit) != 0) {
      closesocket(s);
      s = INVALID_SOCKET;
    }
  }
  transport->mainSocket = s;
  if (s != INVALID_SOCKET) return TRUE;
  SetLastError(ERROR_OPEN_FAILED);
  return FALSE;
}

BOOL OpenStatusConnection(JobTransport* transport) {
  // Opened again before the first byte: the earlier connection goes first.
  if (transport->statusSocket != INVALID_SOCKET) {
    AbortConnection(transport->statusSocket);
    transport->statusSocket = INVALID_SOCKET;
  }
  if (!ResolveHostAddress(transport->config, transport->config->statusPort, &transport->statusAddress)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SOCKET s = NewSocket();
  if (s != INVALID_SOCKET && ConnectWithRetry(s, &transport->statusAddress, transport->waitLimit) != 0) {
    closesocket(s);
    s = INVALID_SOCKET;
  }
  transport->statusSocket = s;
  if (s != INVALID_SOCKET) return TRUE;
  SetLastError(ERROR_OPEN_FAILED);
  return FALSE;
}

BOOL StartTcpDocument(PortEntry* port, DWORD jobId) {
  JobTransport* transport = &port->transport;
  SetUpTransport(transport, &port->config);
  transport->jobId = jobId;
  transport->printerName = port->printerName;
  transport->printer = port->printer;
  DWORD lprPort = kLprPort;
  if (!ResolveHostAddress(&port->config, UsesLpr(port->config) ? lprPort : port->config.portNumber,
                          &transport->mainAddress)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (SpoolsLprToFile(port->config)) {
    // Nothing is sent before the size is known.
    if (!CreateSpoolFile(transport)) return FALSE;
  } else if (!OpenMainConnection(transport)) {
    SetLastError(ERROR_NOT_READY);
    return FALSE;
  }
  if (port->config.statusPort != 0 && !OpenStatusConnection(transport)) {
    DWORD error = GetLastError();
    DiscardSpoolFile(transport);
    if (transport->mainSocket != INVALID_SOCKET) AbortConnection(transport->mainSocket);
    transport->mainSocket = INVALID_SOCKET;
    SetLastError(error);
    return FALSE;
  }
  transport->lastWriteSocket = INVALID_SOCKET;
  return TRUE;
}

// The end of a document on a TCP/IP port; 0 when the printer took all of it
// and the connection ended cleanly, otherwise the cause.
DWORD EndTcpDocument(JobTransport* transport) {
  DWORD cause = transport->deliveryError;
  if (transport->tempFile != INVALID_HANDLE_VALUE) {
    cause = SendSpoolFile(transport);
    DiscardSpoolFile(transport);
  } else if (transport->mainSocket == INVALID_SOCKET && !cause) {
    cause = ERROR_NOT_CONNECTED;  // never opened again after it failed
  }
  int answer = -1;
  DWORD closed = CloseSocket(transport, &transport->mainSocket, &answer);
  if (!cause) cause = closed;
  // An LPD that takes data of unknown size until the connection ends
  // answers then: a nonzero byte is a refused job (printers' own servers
  // answer nothing or a zero byte).
  if (!cause && UsesLpr(*transport->config) && answer > 0) cause = ERROR_BAD_NET_RESP;
  // The status connection carries requests, not the job: how it ends does
  // not change the job's outcome.
  CloseSocket(transport, &transport->statusSocket);
  return cause;
}

void ClosePrinterKeepingError(PortEntry* port) {
  if (!port->printer) return;
  DWORD error = GetLastError();
  ClosePrinter(port->printer);
  port->printer = nullptr;
  SetLastError(error);
}

}  // namespace

void SetUpTransport(JobTransport* transport, PortConfig* config) {
  transport->tempFile = INVALID_HANDLE_VALUE;
  transport->tempFileName[0] = 0;
  transport->config = config;
  std::memset(&transport->mainAddress, 0, sizeof transport->mainAddress);
  std::memset(&transport->statusAddress, 0, sizeof transport->statusAddress);
  transport->mainSocket = INVALID_SOCKET;
  transport->statusSocket = INVALID_SOCKET;
  transport->lastWriteSocket = INVALID_SOCKET;
  transport->waitLimit = config->waitTimeout;
  transport->firstWritePending = 1;
  transport->lastSocketError = 0;
  transport->deliveryError = 0;
}

BOOL WINAPI StartDocPortEntry(HANDLE hPort, LPWSTR pPrinterName, DWORD JobId, DWORD Level, LPBYTE pDocInfo) {
  PortEntry* port = ValidPort(hPort);
  if (!port) return FALSE;
  // Checked before the job fields are touched: they belong to the document
  // in progress.
  if (port->flags & PORT_FLAG_DOCUMENT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::memset(port->printerName, 0, sizeof port->printerName);
  std::memset(port->documentName, 0, sizeof port->documentName);
  port->printer = nullptr;
  if (pPrinterName) lstrcpynW(port->printerName, pPrinterName, 512);
  auto* docInfo = reinterpret_cast<DOC_INFO_1W*>(pDocInfo);
  if (Level == 1 && docInfo && docInfo->pDocName) lstrcpynW(port->documentName, docInfo->pDocName, 256);
  port->jobId = JobId;

  if (JobId != 0 && OpenPrinterW(port->printerName, &port->printer, nullptr)) {
    DWORD needed = 0;
    GetJobW(port->printer, JobId, 1, nullptr, 0, &needed);
    auto* job = needed ? static_cast<JOB_INFO_1W*>(GlobalAlloc(GPTR, needed)) : nullptr;
    if (job && GetJobW(port->printer, JobId, 1, reinterpret_cast<LPBYTE>(job), needed, &needed) && job->pDocument &&
        job->pDocument[0])
      lstrcpynW(port->documentName, job->pDocument, 256);
    GlobalFree(job);
  }

  port->activeKind = port->config.kind;
  if (port->config.throughputReport == 1 && port->activeKind != PORT_KIND_FILE) {
    port->jobStartTime = GetTickCount();
    port->jobBytes = 0;
  }
  if (port->activeKind == PORT_KIND_TCPIP && !StartTcpDocument(port, JobId)) {
    ClosePrinterKeepingError(port);  // the spooler starts the document again later
    return FALSE;
  }
  port->flags |= PORT_FLAG_DOCUMENT;
  return TRUE;
}

BOOL WINAPI WritePortEntry(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten) {
  PortEntry* port = ValidPort(hPort);
  if (!port) return FALSE;
  if (!pBuffer || cbBuf == 0 || !pcbWritten || !(port->flags & PORT_FLAG_DOCUMENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcbWritten = 0;
  if (port->activeKind != PORT_KIND_TCPIP) {
    // Taken and discarded: reported as written, so it is not sent again.
    *pcbWritten = cbBuf;
  } else {
    JobTransport* transport = &port->transport;
    if (transport->tempFile != INVALID_HANDLE_VALUE) {
      if (!WriteFile(transport->tempFile, pBuffer, cbBuf, pcbWritten, nullptr)) return FALSE;
    } else {
      if (transport->firstWritePending && transport->mainSocket == INVALID_SOCKET && OpenMainConnection(transport) &&
          port->config.statusPort != 0 && !OpenStatusConnection(transport)) {
        AbortConnection(transport->mainSocket);
        transport->mainSocket = INVALID_SOCKET;
      }
      if (transport->mainSocket == INVALID_SOCKET) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      SOCKET target = RouteWrite(transport, pBuffer, cbBuf);
      DWORD sent = 0;
      BOOL ok = SendAll(transport, target, pBuffer, cbBuf, transport->waitLimit,
                        transport->writeTotalMultiplier * cbBuf + transport->writeTotalConstant, &sent);
      if (sent) transport->firstWritePending = 0;
      if (ok) {
        transport->lastWriteSocket = target;
      } else {
        HandleTransferError(transport);
        transport->lastWriteSocket = INVALID_SOCKET;
      }
      *pcbWritten = sent;
      if (!sent) return FALSE;
    }
  }
  if (port->config.throughputReport == 1) port->jobBytes += static_cast<LONG>(*pcbWritten);
  return TRUE;
}

BOOL WINAPI EndDocPortEntry(HANDLE hPort) {
  PortEntry* port = ValidPort(hPort);
  if (!port) return FALSE;
  if (!(port->flags & PORT_FLAG_DOCUMENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD failure = port->activeKind == PORT_KIND_TCPIP ? EndTcpDocument(&port->transport) : 0;
  // Only a delivered job is marked sent to the printer; any other stays in
  // error, and the call fails with the cause.
  if (failure && port->jobId) {
    ChangeJobStatus(port->printerName, port->jobId, JOB_STATUS_ERROR, 0);
  } else if (port->printer) {
    port->savedClientToken = RevertToPrinterSelf();
    SetJobW(port->printer, port->jobId, 0, nullptr, JOB_CONTROL_SENT_TO_PRINTER);
    if (port->savedClientToken) ImpersonatePrinterClient(port->savedClientToken);
    port->savedClientToken = nullptr;
  }
  port->flags &= ~PORT_FLAG_DOCUMENT;
  if (port->config.throughputReport == 1) ReportThroughput(port);
  port->transport.printer = nullptr;
  SetLastError(failure);
  ClosePrinterKeepingError(port);
  return failure ? FALSE : TRUE;
}

BOOL WINAPI SetPortTimeOutsEntry(HANDLE hPort, LPCOMMTIMEOUTS lpCTO, DWORD) {
  PortEntry* port = ValidPort(hPort);
  if (!port) return FALSE;
  if (!lpCTO) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (port->config.kind == PORT_KIND_TCPIP) {
    JobTransport* transport = &port->transport;
    transport->readIntervalTimeout = lpCTO->ReadIntervalTimeout;
    transport->readTotalMultiplier = lpCTO->ReadTotalTimeoutMultiplier;
    transport->readTotalConstant = lpCTO->ReadTotalTimeoutConstant;
    transport->writeTotalMultiplier = lpCTO->WriteTotalTimeoutMultiplier;
    transport->writeTotalConstant = lpCTO->WriteTotalTimeoutConstant;
    transport->waitLimit = lpCTO->ReadTotalTimeoutConstant;
  }
  return TRUE;
}
