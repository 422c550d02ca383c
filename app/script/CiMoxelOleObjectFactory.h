// CiMoxelOleObjectFactory: the class factory of the program's automation classes. Its one static
// instance serves the Application class ("tarnwick.korvane.Application.1"): one running program
// registers the class once (multiple use), and every client gets the program's one application
// object instead of a new one. While a factory makes an object for a client, the process-wide flag
// s_bFactoryCreating is set, so that what is made then (documents, the application object) and the
// message output know that a client, not the user, is behind it.
#pragma once

#include "kvafx.h"

class CiMoxelOleObjectFactory : public COleObjectFactory {
    DECLARE_DYNAMIC(CiMoxelOleObjectFactory)
public:
    CiMoxelOleObjectFactory(REFCLSID clsid, CRuntimeClass* pRuntimeClass, BOOL bMultiInstance, LPCWSTR lpszProgID);

    // Whether the class object is registered with the system (the registration cookie is set).
    BOOL IsRegistered() const override;
    BOOL UpdateRegistry(BOOL bRegister) override;
    // The application class answers with the one application object (a reference for the client
    // and an application lock); any other class is made new.
    CCmdTarget* OnCreateObject() override;

    // Writes (bRegister) or removes everything the object model needs in the registry: the type
    // library (resource TYPELIB 1 of the program, version 3.2) and the entries of the program's
    // factories (the Application class, and the grid document class once its template server is
    // connected). Removal leaves no trace of either.
    static BOOL PASCAL UpdateObjectModelRegistry(BOOL bRegister, HMODULE hModule = KvCallerModule());

    // The factory of the Application class.
    static CiMoxelOleObjectFactory& AppFactory();

    // Set only while OnCreateObject of a factory runs.
    static BYTE s_bFactoryCreating;
};
