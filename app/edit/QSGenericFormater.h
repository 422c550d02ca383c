// CQSGenericFormater: every formatter operation driven by data (comment markers, delimiters,
// character sets, a word-to-class map, built-in names with descriptions and declaration
// templates). The language formatters fill the data in their constructors.
#pragma once

#include "QSFormater.h"

// Keeps a language's syntax as plain data and answers the CQSFormater calls from it, so that a
// language can be little more than a constructor calling the setters and Add methods.
// CQSJScriptFormater works that way and overrides just number scanning and description lookup,
// while CQSPatchFormater adds no words and decides every token in LineHook. The case flag shapes
// the keys of stored names, so it has to be set before names are added. Word classes and name
// descriptions are separate stores: a built-in goes into both, through AddWord and AddName.
class CQSGenericFormater : public CQSFormater {
    DECLARE_DYNAMIC(CQSGenericFormater)
public:
    CQSGenericFormater();
    ~CQSGenericFormater() override = default;

    BOOL IsCaseSensitive() override { return m_bCaseSensitive; }
    CString GetLineComment() override { return m_sLineComment; }
    CString GetLineComment2() override { return m_sLineComment2; }
    CString GetBlockCommentOpen() override { return m_sBlockOpen; }
    CString GetBlockCommentClose() override { return m_sBlockClose; }
    BOOL ParseLine(LPCWSTR text, int length, WORD* classes) override;
    void ClassifyWords(LPCWSTR text, int length, WORD* classes) override;
    void FindCommentMarkers(LPCWSTR text, int length, CQSMLCOMMENTPOSArray& out) override;
    WORD LookupWord(LPCWSTR word) override;
    // The buffer is writable but comes without a size, so an override can change letters in place
    // and cannot know of room for a longer word.
    BOOL FixWordCase(LPWSTR word, WORD wordClass) override;
    CString FormatProcedure(LPCWSTR name, LPCWSTR params, VARTYPE result, const GUID* iid) override;
    CString FormatEventHandler(LPCWSTR object, LPCWSTR event, LPCWSTR params, VARTYPE result) override;
    CString FormatProcedureEnd(LPCWSTR a, LPCWSTR b, VARTYPE result) override;
    CString FormatParameter(LPCWSTR name, LPCWSTR bounds, VARTYPE type, const GUID* iid) override;
    CString FormatArgument(LPCWSTR name, VARTYPE type, BOOL byVal, BOOL optional, BOOL typed,
                           const GUID* iid) override;
    CString GetTypeName(VARTYPE type, const GUID* iid) override;
    BOOL ParseExpression(LPWSTR text, int pos, QSEXPRINFO& out) override;
    void GetNames(CStringArray& out) override;
    // An override may rewrite the pair before calling the base: the JScript one turns member "abs"
    // of object "Math" into the name "Math.abs" with an empty object.
    CString GetNameDescription(LPCWSTR member, LPCWSTR object) override;
    WORD GetWordClass(LPCWSTR word, int state) override;
    // As CQSPatchFormater uses it, *pos is the token's start on entry; the hook sets *tokenStart,
    // moves *pos just past the token, stores the class and returns TRUE.
    BOOL LineHook(LPCWSTR text, int length, WORD* classes, BOOL atLineStart, int* tokenStart, int* pos,
                  WORD* tokenClass, int* state) override;
    // *pos is the number's first character on entry. An override that takes the number sets
    // *tokenStart to it, moves *pos past the last digit and returns the class.
    WORD ScanNumber(LPCWSTR text, int length, int* tokenStart, int* pos) override;
    void GetWords(WORD classMask, CStringArray& out) override;

    // The word map in the framework's map form (count, then each word and its class).
    void Serialize(CArchive& ar) override;

    // A formatter that overrides LineHook turns this on in its constructor, as CQSPatchFormater
    // does.
    void SetTokenHook(BOOL on) { m_bTokenHook = on; }
    // Changes the flag alone: names already stored keep the keys made under the earlier setting,
    // so call it before AddName.
    void SetCaseSensitive(BOOL on) { m_bCaseSensitive = on; }
    void SetLineComment(LPCWSTR marker) { m_sLineComment = marker; }
    void SetLineComment2(LPCWSTR marker) { m_sLineComment2 = marker; }
    void SetBlockComment(LPCWSTR open, LPCWSTR close) { m_sBlockOpen = open; m_sBlockClose = close; }
    void SetStringDelimiters(LPCWSTR chars) { m_sStringDelimiters = chars; }
    void SetEscapeChar(WCHAR ch) { m_chEscape = ch; }
    void SetOperators(LPCWSTR chars) { m_sOperators = chars; }
    void SetIdentifierChars(LPCWSTR chars) { m_sIdentifierChars = chars; }
    void SetNumberChars(LPCWSTR chars) { m_sNumberChars = chars; }
    // The templates carry %s placeholders. Their number and order must fit the matching Format
    // method, since a printf-style format does not check its arguments.
    void SetProcedureTemplate(LPCWSTR t) { m_sProcedureTemplate = t; }
    void SetEventTemplate(LPCWSTR t) { m_sEventTemplate = t; }
    void SetProcedureEndTemplate(LPCWSTR t) { m_sProcedureEndTemplate = t; }
    void SetFunctionTemplate(LPCWSTR t) { m_sFunctionTemplate = t; }
    void SetEventFunctionTemplate(LPCWSTR t) { m_sEventFunctionTemplate = t; }
    void SetFunctionEndTemplate(LPCWSTR t) { m_sFunctionEndTemplate = t; }
    void SetParameterTemplate(LPCWSTR t) { m_sParameterTemplate = t; }
    void SetArrayParameterTemplate(LPCWSTR t) { m_sArrayParameterTemplate = t; }

    BOOL GetTokenHook() const { return m_bTokenHook; }
    CString GetStringDelimiters() const { return m_sStringDelimiters; }
    WCHAR GetEscapeChar() const { return m_chEscape; }
    CString GetOperators() const { return m_sOperators; }
    CString GetIdentifierChars() const { return m_sIdentifierChars; }
    CString GetNumberChars() const { return m_sNumberChars; }
    CString GetProcedureTemplate() const { return m_sProcedureTemplate; }
    CString GetEventTemplate() const { return m_sEventTemplate; }
    CString GetProcedureEndTemplate() const { return m_sProcedureEndTemplate; }
    CString GetFunctionTemplate() const { return m_sFunctionTemplate; }
    CString GetEventFunctionTemplate() const { return m_sEventFunctionTemplate; }
    CString GetFunctionEndTemplate() const { return m_sFunctionEndTemplate; }
    CString GetParameterTemplate() const { return m_sParameterTemplate; }
    CString GetArrayParameterTemplate() const { return m_sArrayParameterTemplate; }

    // Stores the word as given, replacing an earlier class.
    void AddWord(LPCWSTR word, WORD wordClass);
    void RemoveWord(LPCWSTR word);
    // Adds every space-separated word of the list with the class.
    void AddWords(LPCWSTR list, WORD wordClass);
    // The description is keyed by the name (upper-cased when not case sensitive); the name goes to
    // the name list as written.
    void AddName(LPCWSTR name, LPCWSTR description);
    void ClearNames();

protected:
    BOOL IsLetter(WCHAR c) const;
    BOOL IsIdentifierChar(WCHAR c) const; // may continue a word
    // In JScript, where the identifier characters are "@", both "a" and "@" start a word, which
    // lets "@cc_on" be one.
    BOOL StartsWord(WCHAR c) const { return IsLetter(c) || InSet(m_sIdentifierChars, c); }
    int WordEnd(LPCWSTR text, int length, int pos) const;
    // The zero test matters: searching a CString for the null character finds its terminator, so a
    // null would otherwise count as a member of every set.
    static BOOL InSet(const CString& set, WCHAR c) { return c != 0 && set.Find(c) >= 0; }
    // The text at pos starts with the marker (with or without case as the formatter is).
    BOOL MatchesAt(LPCWSTR text, int length, int pos, const CString& marker, BOOL exact) const;
    BOOL MatchesLineComment(LPCWSTR text, int length, int pos, const CString& marker) const;
    CString WordKey(LPCWSTR word) const; // upper-cased unless case sensitive
    // For a word inside a line, which has no terminator of its own.
    CString WordKey(LPCWSTR word, int length) const;

    BOOL m_bTokenHook = FALSE;
    BOOL m_bCaseSensitive = FALSE;
    CString m_sLineComment;
    CString m_sLineComment2;
    CString m_sBlockOpen;
    CString m_sBlockClose;
    CString m_sStringDelimiters;
    WCHAR m_chEscape = 0;
    CString m_sOperators;
    CString m_sIdentifierChars;
    CString m_sNumberChars;
    // One class for each key, so the last AddWord wins. Keys are owned as CString, while lookups
    // pass a plain pointer and compare the text.
    CMap<CString, LPCWSTR, WORD, WORD> m_mapWords;
    CString m_sProcedureTemplate;
    CString m_sEventTemplate;
    CString m_sProcedureEndTemplate;
    CString m_sFunctionTemplate;
    CString m_sEventFunctionTemplate;
    CString m_sFunctionEndTemplate;
    CString m_sParameterTemplate;
    CString m_sArrayParameterTemplate;
    CStringArray m_asNames;
    // Kept apart from m_asNames because its keys may be upper-cased, while the list keeps the
    // spelling to show.
    CMapStringToString m_mapDescriptions;

private:
    void ScanToken(LPCWSTR text, int length, int& tokenStart, int& pos, WORD& tokenClass, int& state);
    int StringEnd(LPCWSTR text, int length, int pos) const;
};
