// COXRegistryItem: one registry key or value named in full-item notation:
//   "\LocalMachine\SOFTWARE\Vendor\Product\"        a key (ends with a backslash)
//   "\CurrentUser\Software\Vendor\Product\Setting"  a value of that key
// Roots: LocalMachine, CurrentUser, ClassesRoot, Users, CurrentConfig (any case).
// Reads never fail loudly: a missing key or value reads as empty text or the given default.
// Writes create missing keys. Every operation opens the key it needs and closes it again.
#pragma once

#include "kvafx.h"

class COXRegistryItem : public CObject {
public:
    explicit COXRegistryItem(LPCWSTR pszFullRegistryItem = nullptr);
    ~COXRegistryItem() override;

    // Parses a full item; false (and the item empty) when the notation is not understood.
    BOOL SetFullRegistryItem(LPCWSTR pszFullRegistryItem);
    // "\Root\key\path\" followed by the value name when one is set.
    CString GetFullRegistryItem() const;
    void Empty();
    BOOL IsEmpty() const { return m_hRoot == nullptr; }

    HKEY GetRootKey() const { return m_hRoot; }
    // The root's name ("\LocalMachine").
    CString GetRegistryName() const { return m_sRootName; }
    // The key path with a leading and trailing backslash ("\SOFTWARE\Vendor\").
    CString GetKeyNames() const;
    CString GetValueName() const { return m_sValueName; }
    void SetValueName(LPCWSTR pszValueName) { m_sValueName = pszValueName; }

    // Opens the key (creating it when asked) and keeps it open until Close; false on failure.
    BOOL Open(BOOL bCreate = TRUE);
    void Close();
    BOOL IsOpen() const { return m_hKey != nullptr; }

    // Values. A null value name means the item's own value name (the default value when none).
    CString GetStringValue(LPCWSTR pszValueName = nullptr);
    BOOL SetStringValue(LPCWSTR pszValue, LPCWSTR pszValueName = nullptr);
    DWORD GetNumberValue(LPCWSTR pszValueName = nullptr, DWORD dwDefault = 0);
    BOOL SetNumberValue(DWORD dwNumber, LPCWSTR pszValueName = nullptr);
    // False (and the array empty) when the value is missing or not binary.
    BOOL GetBinaryValue(CByteArray& binaryValue, LPCWSTR pszValueName = nullptr);
    BOOL SetBinaryValue(const CByteArray& binaryValue, LPCWSTR pszValueName = nullptr);
    BOOL DeleteValue(LPCWSTR pszValueName = nullptr);
    BOOL ValueExists(LPCWSTR pszValueName = nullptr);

    // The key itself: 0 values/sub-keys when it does not exist.
    DWORD GetNumberOfValues();
    DWORD GetNumberOfSubkeys();
    // Name of the index-th sub-key or value; empty past the end.
    CString EnumerateSubkey(DWORD nIndex);
    CString EnumerateValue(DWORD nIndex);
    BOOL KeyExists();
    // Deletes the key; it must have no sub-keys (delete those first).
    BOOL Delete();

    // The Windows error code of the last operation (ERROR_SUCCESS when it worked).
    LONG GetLastError() const { return m_nLastError; }

protected:
    // The key for reading (or writing, creating it); null on failure. Closed by the caller
    // unless it is the kept-open key.
    HKEY acquire(bool write);
    void release(HKEY key);
    LPCWSTR valueName(LPCWSTR pszValueName) const;

    HKEY m_hRoot = nullptr;
    CString m_sRootName;
    CString m_sKeyPath;   // without leading or trailing backslash
    CString m_sValueName;
    HKEY m_hKey = nullptr;
    LONG m_nLastError = ERROR_SUCCESS;
};
