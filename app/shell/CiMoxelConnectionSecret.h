// CiMoxelConnectionSecret: connection texts ("Provider=...;User ID=...;Password=...") are kept in
// documents and in the profile without their passwords. A password is taken out of the text before
// the text is stored and kept in the user's protected store (the data protection API, bound to the
// user's logon), keyed by the text that remains; opening the connection again puts it back. Any
// connection text shown to the user (messages, the output pane) has its password values masked.
#pragma once

#include "kvafx.h"
#include "irb.h"
#include "irbl.h"

class CiMoxelConnectionSecret {
public:
    CiMoxelConnectionSecret() = delete;

    // The connection text without its password pairs ("PWD=...", "Password=...", "...Password=...",
    // any case, also inside a quoted or braced value such as an ODBC string in "Extended
    // Properties"). When there were any the whole text is kept in the protected store under the
    // returned text; *pbStored (when given) tells whether that worked. A text without a password
    // comes back as it is.
    static CString Protect(const CString& connection, bool* pbStored = nullptr);
    // The connection text as it was given to Protect (a record of older builds: its password pairs
    // added at the end); the text unchanged when none is kept or it cannot be read.
    static CString Restore(const CString& connection);
    // Drops the password kept for a connection text (true when one was kept).
    static bool Forget(const CString& connection);

    // Every text value of a chain, or of every row of a table, through Protect; true when one changed.
    static bool ProtectChain(IRb* chain);
    static bool ProtectRows(IRbl* rows);
    // Every text value of a chain, or of every row of a table, through Restore: the stored form
    // made whole again for connecting; true when one changed.
    static bool RestoreChain(IRb* chain);
    static bool RestoreRows(IRbl* rows);

    // Every text value holding a password pair, of every row of a table, as the password policy lets
    // it be saved (iOleDbProvider::SettingConnectString: kept, without its passwords, or empty when
    // they cannot be told apart); true when one changed.
    static bool PolicyRows(IRbl* rows);

    // The text with the value of every password pair replaced by "*****", for showing it.
    static CString Mask(const CString& text);
    // Whether the text holds a password pair (inside a quoted or braced value too).
    static bool HasPassword(const CString& text);

    // The profile section (below the program's key) of the protected passwords.
    static const wchar_t* const kSection;
};
