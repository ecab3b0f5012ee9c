// Security descriptors from their string form (security descriptor
// definition language). Free the descriptor with LocalFree.
#pragma once
#include "windef.h"

#define SDDL_REVISION_1 1
#define SDDL_REVISION SDDL_REVISION_1

typedef void* PSECURITY_DESCRIPTOR;

extern "C" __attribute__((visibility("default"))) BOOL WINAPI ConvertStringSecurityDescriptorToSecurityDescriptorW(
    LPCWSTR StringSecurityDescriptor, DWORD StringSDRevision, PSECURITY_DESCRIPTOR* SecurityDescriptor,
    PULONG SecurityDescriptorSize);
