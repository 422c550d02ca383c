// Reading connection strings ("Key=value;Key2={va;lue};Key3=\"x\"\"y\""): the items with their keys
// and unquoted values. Quoted ("...", '...') and braced ({...}) values are read whole, so that a ";"
// inside a password does not end it; a doubled closing character stands for itself. Private to the
// data engine.
#pragma once

#include "kvafx.h"

#include <vector>

namespace oledbconn {

// One "key=value" item: [begin, end) is the item without its ";".
struct Item {
    int begin;
    int end;
    CString key;        // trimmed, as written
    CString value;      // without its quotes or braces, doubled closing characters made single
    wchar_t quote;      // the opening quote or brace of the value, 0 for a plain value
    bool hasValue;      // the item holds "="
};

// The items of a text. False, with the items read so far and the reason in *error, when a quote
// or brace is not closed or text follows a closed one.
bool split(const CString& text, std::vector<Item>* items, CString* error);
// The value of the first item whose key equals key (case ignored); false when there is none or the
// text does not read up to it.
bool value(const wchar_t* text, const wchar_t* key, CString* value);
// Whether a key names a password ("PWD", "Password", "Jet OLEDB:Database Password", any case).
bool isPasswordKey(const CString& key);
// Whether text contains part, ignoring case (an empty part is never contained).
bool containsNoCase(const CString& text, const wchar_t* part);
// Whether a text may hold a password item (a case-blind search for the key words, nothing parsed).
bool mentionsPassword(const CString& text);
// The value written back in its quote (doubling the closing character); plain when quote is 0.
CString quoted(const CString& value, wchar_t quote);
// Whether a persist-security-information value says yes ("True", "1", "Yes", any case).
bool isYes(const CString& value);
// Whether it says no ("False", "0", "No").
bool isNo(const CString& value);

} // namespace oledbconn
