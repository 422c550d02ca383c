/*
 * Classifies single characters with the C runtime's wide tests and skips spaces and tabs, stopping
 * at the terminator.
 */
#include "QSTextParser.h"

#include <wctype.h>

IMPLEMENT_DYNAMIC(CQSTextParser, CObject)

bool CQSTextParser::IsLetter(wchar_t c)
{
    return c && iswalpha(c);
}

bool CQSTextParser::IsLetterOrDigit(wchar_t c)
{
    return c && iswalnum(c);
}

LPCWSTR CQSTextParser::SkipBlanks(LPCWSTR p)
{
    while (IsBlank(*p))
        ++p;
    return p;
}
