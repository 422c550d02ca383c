// Run-time classes and archive forms of the named collections.
#include "kvafx.h"

IMPLEMENT_SERIAL(CStringArray, CObject, 0)
IMPLEMENT_SERIAL(CByteArray, CObject, 0)
IMPLEMENT_SERIAL(CWordArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_SERIAL(CObArray, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_SERIAL(CObList, CObject, 0)
IMPLEMENT_SERIAL(CMapStringToString, CObject, 0)

void CStringArray::Serialize(CArchive& ar) { CArray::Serialize(ar); }

// Pointers other than objects have no archive form.
void CPtrArray::Serialize(CArchive&) { AfxThrowNotSupportedException(); }
void CPtrList::Serialize(CArchive&) { AfxThrowNotSupportedException(); }
