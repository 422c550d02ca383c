// Helpers the drawing agent's load and write roads share: the link record's row and texts, file kinds
// by extension and names made absolute against a document's folder.
#pragma once

#include "kvafx.h"
#include "irb.h"
#include "irbl.h"

class CDocument;

namespace kvroad {

// A copy of row 0 of the link list; an empty record when the list has no rows.
IRb linkRecord(IRbl* links);
// Puts the record back as row 0 (appended when the list is empty).
void storeRecord(IRbl* links, const IRb& record);
// A group of the record as text; empty when absent.
CString linkText(const IRb& record, int code);
// Whether the name ends with the extension (with its dot), ignoring case.
bool hasExtension(const CString& name, const wchar_t* extension);
// A name without a folder part taken relative to the document's folder, else the current folder. An
// empty name stays empty.
CString absolute(CDocument* doc, const CString& name);
// Whether a file (not a folder) exists.
bool fileExists(const CString& path);

} // namespace kvroad
