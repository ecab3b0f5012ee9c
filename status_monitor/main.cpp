// The application object of QDLBUIM7.
#include "status_monitor.h"

CUIApp theApp;
