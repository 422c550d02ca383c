// The core library's message output: every text goes to the desktop program's results callback
// through the agent manager (status bar, output pane, message box, log, error marking). Without a
// callback (tests, batch runs) a box request goes through the framework's modal seam, which a batch
// run answers without a window, and every text goes to the debug log and, when the log flag is set
// and logging is on, to CiMoxelEngine::m_asLog.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

// Prints a non-empty text (a leading line feed dropped); nothing while an automation call runs, when
// a text for the output pane or a box goes to the innermost kvcore::HeldMessages instead.
KVLIB_API void PrintMessage(const wchar_t* text, bool status = true, bool box = false, bool pane = true,
                            bool log = false);
// Prints the lines up to and including index last (-1: all), then "%d total items ..." when cut;
// oneBox joins them into one message with the box flag.
KVLIB_API void PrintMessage(const CStringArray& lines, bool status, bool oneBox, bool pane, int last = -1);
// Prints the text of hr (iOleDbError) and the text as an error, each only when it differs from the
// error printed last; hr 0 with a NULL text forgets the last error. The innermost
// kvcore::HeldMessages keeps them too.
KVLIB_API void PrintError(HRESULT hr, const wchar_t* text);
KVLIB_API void PrintError(const wchar_t* text);
// Formats (at most 2,047 characters, Windows printf dialect) and prints to the status bar and pane.
KVLIB_API void PrintfMessage(const wchar_t* format, ...);
// Progress and cancel poll of long loops: polls at every step-th index and at total; with a format
// puts "format(i or percent, total)" on the status bar; true when Escape is waiting (the engine is
// then cancelled). Index -1 answers the last poll's result.
KVLIB_API bool Userbrk(int index, int every, const wchar_t* format, int total, bool percent);

namespace kvcore {

// The messages of an operation run for a script: PrintMessage prints nothing while an automation call
// runs, and a failure must still name its reason to the script. Made around the operation, the record
// keeps the texts meant for the output pane or a box (not the status line's progress) and the errors,
// one a line. Records nest; the innermost keeps.
class KVLIB_API HeldMessages {
public:
    HeldMessages();
    ~HeldMessages();
    HeldMessages(const HeldMessages&) = delete;
    HeldMessages& operator=(const HeldMessages&) = delete;

    // The texts kept, joined by line feeds; empty when there were none.
    const CString& text() const { return m_text; }
    // Adds a text to the innermost record, when there is one.
    static void keep(const wchar_t* text);

private:
    HeldMessages* m_outer;
    CString m_text;
};

} // namespace kvcore
