// Maintenance of a printer from the printer application's page, through
// the maintenance command set of the utility: printer information, head
// check, ribbon, running distances, feed and test print, each one request
// and its reply over the printer's device while no job holds it.
#pragma once
#include <pappl/pappl.h>

#include <string>
#include <utility>
#include <vector>

#include "settings/settings.h"

namespace kv::app {

struct MaintenanceAction {
  const char* name;     // the form's value
  const char* caption;  // the button's
};
inline constexpr MaintenanceAction kMaintenanceActions[] = {
    {"information", "Printer information"}, {"head", "Head check"},   {"ribbon", "Ribbon"},
    {"distances", "Running distances"},     {"feed", "Feed a label"}, {"test", "Test print"},
};

struct MaintenanceResult {
  bool ok = false;
  std::string text;                                       // what happened, why it failed, or the rows' title
  std::vector<std::pair<std::string, std::string>> rows;  // caption, value
};

// Runs an action (by name) on the device; `label` is the settings of the
// printer's ready label, which a feed goes by. A printer that does not
// answer within the device's read limit gives a failure, not a wait.
MaintenanceResult RunMaintenance(pappl_device_t* device, int model, const SettingsImage& label,
                                 const std::string& action);

}  // namespace kv::app
