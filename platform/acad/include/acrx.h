// Run-time objects, the system registry of named objects and module services.
#pragma once

#include "acadapi.h"

class KV_ACAPI AcRxObject {
public:
    virtual ~AcRxObject();
};

// A dictionary of run-time objects by name; the system registry is one.
class KV_ACAPI AcRxDictionary : public AcRxObject {
public:
    // The object registered under the name, or null.
    virtual AcRxObject* at(const wchar_t* key) const = 0;
};

// The system registry; the command stack is found in it under ACRX_COMMAND_DOCK.
KV_ACAPI AcRxDictionary* acrxSysRegistry();

// Module services a module calls from its entry point with its application packet.
KV_ACAPI bool acrxUnlockApplication(void* appPacket);
KV_ACAPI bool acrxRegisterAppMDIAware(void* appPacket);
