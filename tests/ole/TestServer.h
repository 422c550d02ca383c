// The automation test server's classes (type library KvTestServer.idl): CKvTestApp, an
// application-like object, and CKvTestItems, its collection with an IEnumVARIANT enumerator.
// Every object counts itself in LiveObjects, so tests see when the last reference is gone.
#pragma once

#include "kvafx.h"
#include "ClassInfoPart.h"

#include "KvTestServer_ids.h"

#include <vector>

class CKvTestItems;

class CKvTestApp : public CCmdTarget {
    DECLARE_DYNCREATE(CKvTestApp)
public:
    CKvTestApp();
    ~CKvTestApp() override;

    BOOL GetDispatchIID(IID* pIID) override;

    // The server's objects alive now (apps, collections, enumerators) in this process.
    static LONG LiveCount();

    CString m_strName = L"Korvane test";
    long m_nCounter = 0;
    int m_nCounterChanges = 0; // puts of Counter

protected:
    long Add(long a, const VARIANT& b);
    BSTR Join(LPCTSTR a, const VARIANT& separator);
    void Swap(VARIANT* a, VARIANT* b);
    void Twice(long* n);
    LPDISPATCH GetItems();
    BSTR GetLabel(long index);
    void SetLabel(long index, LPCTSTR text);
    void Fail(long code, LPCTSTR description);
    void FireTick(long count);
    long GetLiveObjects();
    void OnCounterChanged();

    CKvTestItems* m_pItems = nullptr;
    CString m_labels[3];

public:
    // The events (IKvTestAppEvents) and the class information the script engines look them up in.
    BEGIN_CONNECTION_PART(CKvTestApp, EventConnPt)
        CONNECTION_IID(DIID_IKvTestAppEvents)
    END_CONNECTION_PART(EventConnPt)
    CProvideClassInfoPart m_xProvideClassInfo{this, CLSID_KvTestApp};

    DECLARE_CONNECTION_MAP()
    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()
    DECLARE_OLETYPELIB(CKvTestApp)
};

class CKvTestItems : public CCmdTarget {
public:
    CKvTestItems();
    ~CKvTestItems() override;

    BOOL GetDispatchIID(IID* pIID) override;

    std::vector<VARIANT> m_values;

protected:
    VARIANT GetItem(const VARIANT& index);
    long GetCount();
    void Add(const VARIANT& value);
    LPUNKNOWN GetNewEnum();

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()
    DECLARE_OLETYPELIB(CKvTestItems)
};

// Counts the server's objects (LiveCount).
void KvTestCountObject(int delta);
