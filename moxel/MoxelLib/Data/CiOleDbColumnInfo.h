// CiOleDbColumnInfo: what the data engine learns about the columns of one rowset (the provider's
// column information, the optional column metadata rowset, and the schema rowsets of the table the
// rowset belongs to), turned into one column description per column.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "irb.h"
#include "irbl.h"
#include <oledb.h>

class KVLIB_API CiOleDbColumnInfo : public CObject {
    DECLARE_DYNAMIC(CiOleDbColumnInfo)
public:
    CiOleDbColumnInfo();
    // With a session, the table's schema rowsets are read too; count is -1 when the read failed.
    CiOleDbColumnInfo(IUnknown* rowset, IUnknown* session, const wchar_t* table, const wchar_t* schema);
    ~CiOleDbColumnInfo() override;
    CiOleDbColumnInfo(const CiOleDbColumnInfo&) = delete;
    CiOleDbColumnInfo& operator=(const CiOleDbColumnInfo&) = delete;

    bool Get(IUnknown* rowset);
    bool GetInfoRbl(IRbl* columns) const;
    DBCOLUMNINFO& operator[](int index) { return m_pColumns[index]; }
    const DBCOLUMNINFO& operator[](int index) const { return m_pColumns[index]; }
    DBCOLUMNINFO& operator[](const wchar_t* name) { return m_pColumns[Find(name)]; }
    int Find(const DBID& id) const;
    int Find(ULONG ordinal) const;
    int Find(const wchar_t* name) const;
    void Print() const;

    int m_nColumns = 0;
    // The index properties of a column description, in the order they are read by the index code.
    static const short m_aktIndex[6];

    // One column's facts beyond IColumnsInfo; a fact whose flag is false is not reported.
    struct Detail {
        bool defaultKnown = false;
        IRb defaultValue;
        bool autoIncrementKnown = false, autoIncrement = false;
        bool uniqueKnown = false, unique = false;
        bool keyColumnKnown = false, keyColumn = false;
        bool keyPositionKnown = false;
        int keyPosition = 0;
        bool keyConstraintKnown = false;
        CString keyConstraint;
        bool constraintsKnown = false;
        CStringArray constraints;
        bool primaryKeyNameKnown = false;
        CString primaryKeyName;
        bool descriptionKnown = false;
        CString description;
        bool baseTableKnown = false;
        CString baseTable;
        bool baseColumnKnown = false;
        CString baseColumn;
        CStringArray indexNames;
        CArray<int> indexOrdinals;
        CArray<bool> indexUnique;
        CArray<bool> indexPrimary;
        CArray<short> indexCollations;
        CStringArray indexExpressions;
    };

private:
    void Reset();
    void CiOleDbColumnInfoZ();
    bool readMetadata(IUnknown* rowset);
    CString lookupTable(CString* schema) const;
    bool readSchemas(const CString& table, const CString& schema);
    void describe(IRb* column, int index) const;

    DBCOLUMNINFO* m_pColumns = nullptr;
    Detail* m_pDetails = nullptr;
    bool m_bSession = false;
    IUnknown* m_pSession = nullptr;
    CString m_sTable;
    CString m_sSchema;
    OLECHAR* m_pStrings = nullptr;
};
