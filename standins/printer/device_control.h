// The maintenance requests the printer answers, and its program
// installation. Replies go back framed like the requests: STX, the reply
// record's length as 4 decimal digits, the record, ETX.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "frame_parser.h"
#include "json.h"
#include "models.h"
#include "output.h"
#include "printer_state.h"

namespace kvprinter {

struct RequestOutcome {
  std::optional<StreamError> error;  // not a request this printer understands
  std::optional<std::string> reply;  // the reply record; nothing for "none"
};

// Carries out one request (a frame of the Request framing) on the state and
// builds its reply; what it did goes into `line`.
RequestOutcome answer_request(const Frame& frame, const ModelInfo& model, PrinterState& state, Output& output,
                              JsonObject& line);

// An "IDS" program frame: kept in the output folder when the printer is in
// program-install mode and the program is one for its model.
void receive_program(const Frame& frame, const ModelInfo& model, PrinterState& state, Output& output,
                     JsonObject& line);

std::string frame_reply(std::string_view record);

// The mnemonics of the requests, for messages.
std::string request_names();

}  // namespace kvprinter
