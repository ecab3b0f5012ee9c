// RevertToPrinterSelf and ImpersonatePrinterClient: a token records the
// client identity a thread left, and taking it back restores that identity.
#include "platform/impersonation.h"

#include <new>

#include "../handles.h"
#include "winsplp.h"

namespace {

thread_local bool actsAsSpooler = false;

struct TokenObject {
  platform::KernelObject header;
  bool clientWasSpooler;  // the identity the thread had before it reverted
};

void DestroyToken(platform::KernelObject* object) { delete reinterpret_cast<TokenObject*>(object); }

}  // namespace

namespace platform {

bool ThreadActsAsSpooler() { return actsAsSpooler; }

}  // namespace platform

extern "C" HANDLE WINAPI RevertToPrinterSelf(void) {
  auto* token = new (std::nothrow) TokenObject{{platform::ObjectKind::Token, DestroyToken}, actsAsSpooler};
  if (!token) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  actsAsSpooler = true;
  return platform::RegisterObject(&token->header);
}

extern "C" BOOL WINAPI ImpersonatePrinterClient(HANDLE hToken) {
  auto* token = reinterpret_cast<TokenObject*>(platform::ObjectOf(hToken, platform::ObjectKind::Token));
  if (!token) return FALSE;
  actsAsSpooler = token->clientWasSpooler;
  CloseHandle(hToken);
  return TRUE;
}
