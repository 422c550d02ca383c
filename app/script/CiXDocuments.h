// CiXDocuments: the collection of the program's open documents (App.Documents). Scripts create,
// open, find, enumerate and close documents through it; creating and opening go through the
// document manager's new-document request, so templates and agents see the requested type, name,
// visibility and properties as if the user had asked. A new object is made for every
// App.Documents and _NewEnum; it holds an application lock while it lives.
#pragma once

#include "QSEnumCursor.h"

class CiXDocuments : public CQSCmdTarget {
    DECLARE_DYNAMIC(CiXDocuments)
public:
    // The enumerator starts at the first open document (or at pPosition for a clone).
    CiXDocuments();
    explicit CiXDocuments(CDocument* pPosition);
    ~CiXDocuments() override;

    HRESULT GetClassID(LPCLSID pClassID) override;
    void OnFinalRelease() override;

protected:
    LPDISPATCH GetItem(const VARIANT& Index);
    long GetCount();
    LPDISPATCH New(const VARIANT& sType, const VARIANT& sName, const VARIANT& propGrid, const VARIANT& propLink,
                   const VARIANT& propTable, const VARIANT& bShow);
    void Close(const VARIANT& Index);
    LPDISPATCH Open(LPCTSTR sFileName, const VARIANT& sType, const VARIANT& bShow, const VARIANT& bAutoRunScript);
    LPDISPATCH Use(LPCTSTR sDataFileName, const VARIANT& sTableName, const VARIANT& sOpenAsType);
    LPUNKNOWN GetNewEnum();

    // The next document the enumerator returns; null at the end. It is only compared with the
    // documents open at each call, never used on its own (it may have closed meanwhile).
    CDocument* m_pPosition = nullptr;

public:
    DECLARE_QS_ENUMVARIANT_PART()

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()
    DECLARE_OLETYPELIB(CiXDocuments)
};
