// The LPR device of the printer application: "lpr://host[:port]/queue"
// (port 515 unless given). A job's stream is kept in a temporary file until
// the job ends and is then handed to the LPD queue as one print job
// announcing its exact size, by the port monitor's LPR transport: its
// receive-job preamble and control file, its reserved source ports, its
// bounded socket waits.
#pragma once
#include <pappl/pappl.h>

#include <string>

namespace kv::app {

inline constexpr char kLprScheme[] = "lpr";

// Registers the scheme with the server's device layer; once, before any
// device is opened.
void AddLprScheme();

bool IsLprDevice(const char* deviceUri);

// Sends what the job wrote to the device to its queue, trying again every
// second while the LPD cannot be reached or refuses the job and the job is
// not canceled (the job's state message says why it waits). A job that wrote
// nothing sends nothing, a canceled one is dropped. False with a message
// when the LPD did not acknowledge the data, or when not all the job's
// stream was written (`whole` false): that is dropped too.
bool DeliverLprJob(pappl_job_t* job, pappl_device_t* device, bool whole, std::string& error);

}  // namespace kv::app
