// The document manager: the open drawings, the current one, and text queued to its command line.
#pragma once

#include "acdb.h"

class KV_ACAPI AcApDocument {
public:
    AcDbDatabase* database() const;
    // The drawing's file; an untitled drawing's name ("Drawing1.dwg").
    const wchar_t* fileName() const;
    // Saves DBMOD, and puts the saved value back: a write of a copy leaves the drawing's saved
    // state as it was. popDbmod without a push: eInvalidInput.
    Acad::ErrorStatus pushDbmod();
    Acad::ErrorStatus popDbmod();
};

class KV_ACAPI AcApDocManager {
public:
    AcApDocument* curDocument() const;
    AcApDocument* mdiActiveDocument() const;
    int documentCount() const;
    // Queues text to run at the document's command line once the current command has ended
    // (LISP when it begins with "(", else words as typed). eOk; eInvalidInput for no document
    // or no text.
    Acad::ErrorStatus sendStringToExecute(AcApDocument* document, const wchar_t* text, bool activate = true,
                                          bool wrapUpInactiveDoc = false, bool echoString = true);
};

KV_ACAPI AcApDocManager* acDocManagerPtr();
