// The runtime's documents, as the other runtime sources reach them.
#pragma once

#include <memory>
#include <string>
#include <vector>
#include "acap.h"

namespace kvrt {

struct Document {
    AcApDocument handle; // what modules hold
    AcDbDatabase* database = nullptr;
    std::wstring path; // empty: untitled
    std::wstring untitledName;
    bool readOnly = false;
    int id = 0;
    int dbmod = 0;
    std::vector<int> dbmodStack;
    int undoDepth = 0;
    std::shared_ptr<const void> groupStart;
    std::vector<std::shared_ptr<const void>> undoStack;
    long long previous[2] = {0, 0};
    bool hasPrevious = false;

    std::wstring fileName() const; // name with extension
    std::wstring folder() const;   // with its trailing separator
};

// The current document, or null when no drawing is open.
Document* currentDocument();
int currentDocumentId();
// An entity or object of the database changed: its document's DBMOD gets bit 1. Every change
// of a drawing's content through the runtime calls it.
void noteDatabaseChange(AcDbDatabase* database, int bits = 1);
// Sends kLoadDwgMsg to a module just loaded for each open document, each current in turn.
void announceDocuments(struct ModuleRecord* module);
// Forgets the LISP functions defined in a document that closes.
void dropDocumentDefuns(int documentId);

} // namespace kvrt
