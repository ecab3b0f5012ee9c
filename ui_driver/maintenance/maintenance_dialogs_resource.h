// Resource numbers of maintenance_dialogs.
#pragma once
