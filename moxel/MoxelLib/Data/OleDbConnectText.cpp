// Reading connection strings: items, quoted and braced values, password keys.
#include "OleDbConnectText.h"

#include <cwctype>

namespace oledbconn {

namespace {

// Returns 0 for a character that opens no quoting; split and quoted use that as their test.
wchar_t closingOf(wchar_t open)
{
    return open == L'{' ? L'}' : (open == L'"' || open == L'\'') ? open : 0;
}

// Reads a quoted value starting at the opening character; the position after the closing one, or -1.
int readQuoted(const CString& text, int at, CString* value)
{
    const wchar_t close = closingOf(text[at]);
    const int n = text.GetLength();
    for (int j = at + 1; j < n; j++) {
        // A doubled closing character stands for one in the value: {a}}b} gives a}b. A single one
        // ends it. Characters are added to the value, so the caller passes it empty.
        if (text[j] != close) {
            *value += text[j];
        } else if (j + 1 < n && text[j + 1] == close) {
            *value += close;
            j++;
        } else {
            return j + 1;
        }
    }
    return -1;
}

} // namespace

// Cuts the text at semicolons outside quoted values. Empty pieces become items too: "a=1;;b=2"
// gives three, the middle one with an empty key and no value, while a semicolon at the very end
// adds none. On failure the items read so far stay in the list; error may be null.
bool split(const CString& text, std::vector<Item>* items, CString* error)
{
    items->clear();
    const int n = text.GetLength();
    int i = 0;
    while (i < n) {
        Item item{i, n, CString(), CString(), 0, false};
        int j = i;
        while (j < n && text[j] != L';' && text[j] != L'=') j++;
        item.key = text.Mid(i, j - i);
        item.key.Trim();
        if (j < n && text[j] == L'=') {
            item.hasValue = true;
            j++;
            while (j < n && text[j] == L' ') j++;
            if (j < n && closingOf(text[j])) {
                item.quote = text[j];
                const int after = readQuoted(text, j, &item.value);
                if (after < 0) {
                    if (error) error->Format(L"The connection string has an unclosed %c at position %d.", item.quote, j + 1);
                    return false;
                }
                j = after;
                while (j < n && text[j] == L' ') j++;
                // Only blanks may stand between the closing character and the next semicolon.
                if (j < n && text[j] != L';') {
                    if (error) error->Format(L"The connection string has text after a closing %c at position %d.", closingOf(item.quote), j + 1);
                    return false;
                }
            } else {
                const int valueBegin = j;
                while (j < n && text[j] != L';') j++;
                item.value = text.Mid(valueBegin, j - valueBegin);
                item.value.TrimRight(L' ');
            }
        }
        item.end = j;
        items->push_back(item);
        i = j + 1;
    }
    return true;
}

bool value(const wchar_t* text, const wchar_t* key, CString* value)
{
    value->Empty();
    if (!text || !*text) return false;
    std::vector<Item> items;
    // The result of split is not looked at, so items before a broken one can still be found. The
    // first item with the key wins, in any letter case.
    split(text, &items, nullptr);
    for (const Item& item : items) {
        if (item.hasValue && item.key.CompareNoCase(key) == 0) {
            *value = item.value;
            return true;
        }
    }
    return false;
}

bool isPasswordKey(const CString& key)
{
    CString lower = key;
    lower.Trim();
    lower.MakeLower();
    // Longer names count by their ending: "Database Password" matches, "Password Hint" does not.
    return lower == L"pwd" || (lower.GetLength() >= 8 && lower.Right(8) == L"password");
}

bool containsNoCase(const CString& text, const wchar_t* part)
{
    CString upper = text;
    upper.MakeUpper();
    CString wanted = part;
    wanted.MakeUpper();
    return !wanted.IsEmpty() && upper.Find(wanted) >= 0;
}

// Looks at the whole text, not at keys, so a file name such as pwd.mdb counts too.
bool mentionsPassword(const CString& text)
{
    return containsNoCase(text, L"pwd") || containsNoCase(text, L"password");
}

CString quoted(const CString& value, wchar_t quote)
{
    const wchar_t close = closingOf(quote);
    if (!close) return value;
    CString doubled = value;
    // Only the closing character is doubled, which readQuoted undoes: a}b with an opening brace
    // becomes {a}}b}. An opening brace inside needs nothing.
    doubled.Replace(CString(close), CString(close) + close);
    return CString(quote) + doubled + close;
}

// The first character alone decides, so "True", "yes" and "1" all count. An empty value, or one
// like "On", is neither yes here nor no in isNo, so callers can tell a third case.
bool isYes(const CString& value)
{
    const wchar_t c = value.IsEmpty() ? 0 : static_cast<wchar_t>(towupper(value[0]));
    return c == L'T' || c == L'1' || c == L'Y';
}

bool isNo(const CString& value)
{
    const wchar_t c = value.IsEmpty() ? 0 : static_cast<wchar_t>(towupper(value[0]));
    return c == L'F' || c == L'0' || c == L'N';
}

} // namespace oledbconn
