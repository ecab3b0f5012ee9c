// Resource numbers of the network port monitor.
#pragma once

// Descriptions of the port kinds, as EnumPorts reports them.
#define IDS_KIND_NULL 1
#define IDS_KIND_FILE 2
#define IDS_KIND_TCPIP 10
