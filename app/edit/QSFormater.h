// CQSFormater: the language-service interface of the code editor. A formatter splits text into
// classed tokens for colouring, finds block-comment markers, corrects the case of recognised
// words, parses the expression before the caret for member lists and quick info, keeps the
// built-in names with their signatures and formats declarations for the script framework.
// The code edit control borrows one; the script engines own them.
#pragma once

#include "kvafx.h"

// Token classes: one WORD of bits per character; 0 is default text.
#define QSTC_KEYWORD 0x0001
#define QSTC_COMMENT 0x0002
#define QSTC_OPERATOR 0x0008
#define QSTC_NUMBER 0x0010
#define QSTC_STRING 0x0020
#define QSTC_CONSTANT 0x0100
#define QSTC_FUNCTION 0x0200

// One block-comment marker found in a text. state is the control's pairing (0 = not paired).
struct QSMLCOMMENTPOS {
    int nPos;     // character index of the marker
    int nLength;  // its length in characters
    int nOpening; // 1 opener, 0 closer
    int nState;
};

class CQSMLCOMMENTPOSArray : public CArray<QSMLCOMMENTPOS, const QSMLCOMMENTPOS&> {
};

// The expression left of a member, as member lists and quick info need it.
struct QSEXPRINFO {
    CString sObject;     // dotted expression left of the member, calls removed (obj.f for obj.f(1).m)
    CString sMember;     // the identifier at the position
    int nArgument = -1;  // argument index; not filled by the formatters
    int nObjectStart = -1; // -1 none; 0 when the object scan failed (open parenthesis or string)
    int nMemberStart = -1;
};

class CQSFormater : public CObject {
    DECLARE_DYNAMIC(CQSFormater)
public:
    ~CQSFormater() override = default;

    virtual BOOL IsCaseSensitive() = 0;
    virtual CString GetLineComment() = 0;
    virtual CString GetLineComment2() = 0;
    virtual CString GetBlockCommentOpen() = 0;
    virtual CString GetBlockCommentClose() = 0;
    virtual BOOL ParseLine(LPCWSTR text, int length, WORD* classes) = 0;
    virtual void ClassifyWords(LPCWSTR text, int length, WORD* classes) = 0;
    virtual void FindCommentMarkers(LPCWSTR text, int length, CQSMLCOMMENTPOSArray& out) = 0;
    virtual WORD LookupWord(LPCWSTR word) = 0;
    virtual BOOL FixWordCase(LPWSTR word, WORD wordClass) = 0;
    virtual CString FormatProcedure(LPCWSTR name, LPCWSTR params, VARTYPE result, const GUID* iid) = 0;
    virtual CString FormatEventHandler(LPCWSTR object, LPCWSTR event, LPCWSTR params, VARTYPE result) = 0;
    virtual CString FormatProcedureEnd(LPCWSTR a, LPCWSTR b, VARTYPE result) = 0;
    virtual CString FormatParameter(LPCWSTR name, LPCWSTR bounds, VARTYPE type, const GUID* iid) = 0;
    virtual CString FormatArgument(LPCWSTR name, VARTYPE type, BOOL byVal, BOOL optional, BOOL typed,
                                   const GUID* iid) = 0;
    virtual CString GetTypeName(VARTYPE type, const GUID* iid) = 0;
    virtual BOOL ParseExpression(LPWSTR text, int pos, QSEXPRINFO& out) = 0;
    virtual void GetNames(CStringArray& out) = 0;
    virtual CString GetNameDescription(LPCWSTR member, LPCWSTR object) = 0;
    virtual WORD GetWordClass(LPCWSTR word, int state) = 0;
    virtual BOOL LineHook(LPCWSTR text, int length, WORD* classes, BOOL atLineStart, int* tokenStart,
                          int* pos, WORD* tokenClass, int* state) = 0;
    virtual WORD ScanNumber(LPCWSTR text, int length, int* tokenStart, int* pos) = 0;
    // The words of the word map with any bit of the mask, in the letter case the formatter
    // corrects them to, sorted without regard to case (the member lists of constants, keywords
    // and operators).
    virtual void GetWords(WORD classMask, CStringArray& out) = 0;

protected:
    CQSFormater() = default;
};
