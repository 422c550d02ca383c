// CiMoxelConnectionSecret: finding password pairs in connection texts and keeping them protected.
#include "CiMoxelConnectionSecret.h"

#include <wincrypt.h>

#include <string>
#include <vector>

#include "CiDxRepo.h"
#include "iOleDbProvider.h"
#include "rbutil.h"

const wchar_t* const CiMoxelConnectionSecret::kSection = L"Connection Secrets";

namespace {

// One "key=value" item of a connection text: [begin, end) is the item without its ';', value
// starts at valueBegin.
struct Item {
    int begin;
    int end;
    int valueBegin;
    bool password;
    bool nested; // a quoted or braced value that holds password pairs itself (an ODBC string inside)
};

bool isPasswordKey(CString key)
{
    key.Trim();
    key.MakeLower();
    return key == L"pwd" || (key.GetLength() >= 8 && key.Right(8) == L"password");
}

std::vector<Item> splitItems(const CString& text);

// The text between a quoted or braced value's opening and closing characters, doubled closing
// characters read as one.
CString innerValue(const CString& text, int open, int close, wchar_t quote)
{
    CString inner = text.Mid(open + 1, close - open - 1);
    inner.Replace(CString(quote) + quote, CString(quote));
    return inner;
}

bool holdsPassword(const CString& text)
{
    for (const Item& item : splitItems(text))
        if (item.password || item.nested) return true;
    return false;
}

// The items of a text, with quoted ("...", '...') and braced ({...}) values read whole, so that a
// ';' inside a password does not end it.
std::vector<Item> splitItems(const CString& text)
{
    std::vector<Item> items;
    const int n = text.GetLength();
    int i = 0;
    while (i < n) {
        Item item{i, n, -1, false, false};
        int eq = -1;
        int j = i;
        while (j < n && text[j] != L';' && text[j] != L'=') j++;
        if (j < n && text[j] == L'=') {
            eq = j;
            j++;
            while (j < n && text[j] == L' ') j++;
            item.valueBegin = j;
            wchar_t open = j < n ? text[j] : 0;
            wchar_t close = open == L'{' ? L'}' : (open == L'"' || open == L'\'') ? open : 0;
            int closedAt = -1;
            if (close) {
                j++;
                while (j < n) {
                    if (text[j] == close) {
                        // A doubled closing character stands for itself.
                        if (j + 1 < n && text[j + 1] == close) {
                            j += 2;
                            continue;
                        }
                        closedAt = j;
                        j++;
                        break;
                    }
                    j++;
                }
            }
            while (j < n && text[j] != L';') j++;
            item.password = isPasswordKey(text.Mid(i, eq - i));
            item.nested = !item.password && closedAt > 0 &&
                          holdsPassword(innerValue(text, item.valueBegin, closedAt, close));
        }
        item.end = j;
        items.push_back(item);
        i = j + 1;
    }
    return items;
}

std::string utf8(const CString& s)
{
    return std::string(CW2A(s.GetString(), CP_UTF8));
}

CString wide(const std::string& s)
{
    return CString(CA2W(s.c_str(), CP_UTF8));
}

// Empty when the digest failed: one shared name would let the records overwrite each other.
CString valueName(const CString& connection)
{
    std::string bytes = utf8(connection);
    CString digest;
    if (CiDxRepo::hashmem(bytes.data(), bytes.size(), &digest) != 0 || digest.IsEmpty()) return CString();
    return L"C" + digest;
}

// The record kept for a connection: its password-free text (checked when read back, as the value
// name is only a digest) and the password pairs, each length-prefixed.
void putField(std::string* out, const std::string& field)
{
    uint32_t n = static_cast<uint32_t>(field.size());
    out->append(reinterpret_cast<const char*>(&n), 4);
    out->append(field);
}

bool getField(const std::string& in, size_t* at, std::string* field)
{
    uint32_t n = 0;
    if (in.size() - *at < 4) return false;
    memcpy(&n, in.data() + *at, 4);
    *at += 4;
    if (in.size() - *at < n) return false;
    field->assign(in, *at, n);
    *at += n;
    return true;
}

// The text without its password pairs, those inside quoted or braced values too (the value quoted
// again as it was); *any tells whether there were some.
CString strippedText(const CString& text, bool* any)
{
    CString stripped;
    for (const Item& item : splitItems(text)) {
        *any |= item.password || item.nested;
        if (item.password) continue;
        CString piece = text.Mid(item.begin, item.end - item.begin);
        if (item.nested) {
            const wchar_t open = text[item.valueBegin];
            const wchar_t close = open == L'{' ? L'}' : open;
            const int closedAt = piece.ReverseFind(close) + item.begin;
            CString inner = strippedText(innerValue(text, item.valueBegin, closedAt, close), any);
            inner.Replace(CString(close), CString(close) + close);
            piece = text.Mid(item.begin, item.valueBegin - item.begin) + open + inner + close +
                    text.Mid(closedAt + 1, item.end - closedAt - 1);
        }
        if (piece.IsEmpty()) continue;
        if (!stripped.IsEmpty()) stripped += L';';
        stripped += piece;
    }
    // A trailing ';' of the original stays, as some drivers expect it.
    if (text.Right(1) == L";" && !stripped.IsEmpty()) stripped += L';';
    return stripped;
}

HKEY openStore()
{
    CWinApp* app = AfxGetApp();
    return app ? app->GetSectionKey(CiMoxelConnectionSecret::kSection) : nullptr;
}

} // namespace

bool CiMoxelConnectionSecret::HasPassword(const CString& text)
{
    return holdsPassword(text);
}

CString CiMoxelConnectionSecret::Mask(const CString& text)
{
    // Shown text may hold a connection anywhere (inside a script's string literal, after other
    // words), so every "pwd =" or "...password =" is looked for, not only whole items.
    CString lower = text;
    lower.MakeLower();
    const int n = text.GetLength();
    CString out;
    int copied = 0;
    for (int i = 0; i < n; i++) {
        int keyLength = 0;
        if (lower.Mid(i, 3) == L"pwd") keyLength = 3;
        else if (lower.Mid(i, 8) == L"password") keyLength = 8;
        if (!keyLength || (i > 0 && iswalnum(text[i - 1]))) continue;
        int j = i + keyLength;
        while (j < n && text[j] == L' ') j++;
        if (j >= n || text[j] != L'=') continue;
        j++;
        while (j < n && text[j] == L' ') j++;
        const int valueBegin = j;
        const wchar_t open = j < n ? text[j] : 0;
        const wchar_t close = open == L'{' ? L'}' : (open == L'"' || open == L'\'') ? open : 0;
        if (close) {
            for (j++; j < n; j++) {
                if (text[j] != close) continue;
                if (j + 1 < n && text[j + 1] == close) {
                    j++;
                    continue;
                }
                j++;
                break;
            }
        } else {
            // A plain value ends with its item, a line, or the quote of a literal around it.
            while (j < n && text[j] != L';' && text[j] != L'"' && text[j] != L'\r' && text[j] != L'\n') j++;
        }
        out += text.Mid(copied, valueBegin - copied);
        out += L"*****";
        copied = j;
        i = j - 1;
    }
    out += text.Mid(copied);
    return out;
}

CString CiMoxelConnectionSecret::Protect(const CString& connection, bool* pbStored)
{
    if (pbStored) *pbStored = false;
    bool any = false;
    const CString stripped = strippedText(connection, &any);
    if (!any) return connection;

    // The whole text is kept, so that a password inside a quoted value goes back where it was.
    std::string record;
    putField(&record, utf8(stripped));
    std::string whole = utf8(connection);
    putField(&record, whole);
    SecureZeroMemory(whole.data(), whole.size());
    DATA_BLOB in{static_cast<DWORD>(record.size()), reinterpret_cast<BYTE*>(record.data())};
    DATA_BLOB out{};
    BOOL ok = CryptProtectData(&in, L"Korvane connection", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    SecureZeroMemory(record.data(), record.size());
    if (ok) {
        const CString name = valueName(stripped);
        HKEY key = name.IsEmpty() ? nullptr : openStore();
        if (key) {
            ok = RegSetValueExW(key, name, 0, REG_BINARY, out.pbData, out.cbData) == ERROR_SUCCESS;
            RegCloseKey(key);
        } else {
            ok = FALSE;
        }
        LocalFree(out.pbData);
    }
    if (pbStored) *pbStored = ok != FALSE;
    return stripped;
}

CString CiMoxelConnectionSecret::Restore(const CString& connection)
{
    CString name = valueName(connection);
    HKEY key = name.IsEmpty() ? nullptr : openStore();
    if (!key) return connection;
    DWORD type = 0, size = 0;
    std::vector<BYTE> data;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_BINARY) {
        data.resize(size);
        if (RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) data.clear();
    }
    RegCloseKey(key);
    if (data.empty()) return connection;

    DATA_BLOB in{static_cast<DWORD>(data.size()), data.data()};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return connection;
    std::string record(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    std::string stripped, pairs;
    size_t at = 0;
    CString result = connection;
    if (getField(record, &at, &stripped) && getField(record, &at, &pairs) && at == record.size() &&
        wide(stripped) == connection) {
        // The whole text; a record of older builds holds the password pairs only, added at the end.
        const CString second = wide(pairs);
        bool any = false;
        if (strippedText(second, &any) == connection) {
            result = second;
        } else {
            if (!result.IsEmpty() && result.Right(1) != L";") result += L';';
            result += second;
        }
    }
    SecureZeroMemory(record.data(), record.size());
    SecureZeroMemory(pairs.data(), pairs.size());
    return result;
}

bool CiMoxelConnectionSecret::Forget(const CString& connection)
{
    const CString name = valueName(connection);
    HKEY key = name.IsEmpty() ? nullptr : openStore();
    if (!key) return false;
    bool removed = RegDeleteValueW(key, name) == ERROR_SUCCESS;
    RegCloseKey(key);
    return removed;
}

namespace {

// Every text value of a chain through `change` (which gives back the text to keep); the element keeps
// its group code, only its text changes. True when one changed.
template <class Change>
bool changeTexts(IRb* chain, Change change)
{
    if (!chain) return false;
    bool changed = false;
    for (resbuf* rb = *chain; rb; rb = rb->next) {
        if (dxftypebasic(rb->type) != RTSTR) continue;
        const CString text = rbstring(rb, 0);
        const CString kept = change(text);
        if (kept == text) continue;
        IRb value(kept);
        rbcopyval(rb, static_cast<resbuf*>(value), false);
        changed = true;
    }
    return changed;
}

template <class Change>
bool changeRowTexts(IRbl* rows, Change change)
{
    if (!rows) return false;
    bool changed = false;
    rows->reset();
    while (rows->next()) {
        IRb row = rows->get();
        if (changeTexts(&row, change)) {
            rows->set(row);
            changed = true;
        }
    }
    rows->reset();
    return changed;
}

CString protectedText(const CString& text)
{
    return CiMoxelConnectionSecret::HasPassword(text) ? CiMoxelConnectionSecret::Protect(text) : text;
}

CString policyText(const CString& text)
{
    return CiMoxelConnectionSecret::HasPassword(text) ? CString(iOleDbProvider::SettingConnectString(text)) : text;
}

// Only a text that reads as a connection ("key=value") can have been stored without its password.
CString restoredText(const CString& text)
{
    return text.Find(L'=') > 0 ? CiMoxelConnectionSecret::Restore(text) : text;
}

} // namespace

bool CiMoxelConnectionSecret::ProtectChain(IRb* chain)
{
    return changeTexts(chain, protectedText);
}

bool CiMoxelConnectionSecret::ProtectRows(IRbl* rows)
{
    return changeRowTexts(rows, protectedText);
}

bool CiMoxelConnectionSecret::RestoreChain(IRb* chain)
{
    return changeTexts(chain, restoredText);
}

bool CiMoxelConnectionSecret::RestoreRows(IRbl* rows)
{
    return changeRowTexts(rows, restoredText);
}

bool CiMoxelConnectionSecret::PolicyRows(IRbl* rows)
{
    return changeRowTexts(rows, policyText);
}
