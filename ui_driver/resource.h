// Resource numbers of QDLBPDU7, one header per part of the user interface.
#pragma once
#include "sheets/sheets_resource.h"
#include "labels/labels_resource.h"
#include "maintenance/maintenance_dialogs_resource.h"
#include "maintenance/utility_resource.h"
