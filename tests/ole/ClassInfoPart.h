// The class information of the test server's objects, which the script engines look their events up in.
#pragma once

#include "kvafx.h"

// IProvideClassInfo, IProvideClassInfo2 and IProvideMultipleClassInfo of a test server's object, answered
// from the type library the object's class gives (GetTypeLib, through its cache): the coclass
// clsid, its default interface and its default source (event) interface. A class holds it as the
// member m_xProvideClassInfo and lists it in its interface map under the three interface ids:
//
//     CProvideClassInfoPart m_xProvideClassInfo{this, CLSID_App};
//     INTERFACE_PART(CApp, IID_IProvideClassInfo, ProvideClassInfo)
//     INTERFACE_PART(CApp, IID_IProvideClassInfo2, ProvideClassInfo)
//     INTERFACE_PART(CApp, IID_IProvideMultipleClassInfo, ProvideClassInfo)
//
// GetGUID answers the null id with S_OK for a class without a source interface, so that an engine
// asking every object finds no events there rather than an error.
class CProvideClassInfoPart : public IProvideMultipleClassInfo {
public:
    CProvideClassInfoPart(CCmdTarget* pOwner, REFCLSID clsid) : m_pOwner(pOwner), m_clsid(clsid) {}
    virtual ~CProvideClassInfoPart() = default;

    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetClassInfo)(ITypeInfo** ppTI) override;
    STDMETHOD(GetGUID)(DWORD dwGuidKind, GUID* pGUID) override;
    STDMETHOD(GetMultiTypeInfoCount)(ULONG* pcti) override;
    STDMETHOD(GetInfoOfIndex)(ULONG iti, DWORD dwFlags, ITypeInfo** pptiCoClass, DWORD* pdwTIFlags,
                              ULONG* pcdispidReserved, IID* piidPrimary, IID* piidSource) override;

private:
    CProvideClassInfoPart(const CProvideClassInfoPart&) = delete;
    CProvideClassInfoPart& operator=(const CProvideClassInfoPart&) = delete;
    CCmdTarget* m_pOwner;
    CLSID m_clsid;
};
