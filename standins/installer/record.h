// The stand-ins of the installer and configuration libraries record every
// call they get, one JSON object a line, in the file KV_STANDIN_RECORD.
#pragma once
#include <string>

namespace standins {

void Record(const std::string& jsonObject);

}  // namespace standins
