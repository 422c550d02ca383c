// CRchTextBlockBase: the text of an editor window (UTF-16 with CR LF line breaks) with one record
// per character, a table of visual lines and a table of paragraphs, kept in step with every edit,
// and their layout (RchTextBlockLayout.cpp). Text and character records are gap arrays, so that
// typing costs the same anywhere in a long text.
#pragma once

#include "RchCharAttr.h"
#include "RchParaAttr.h"
#include "RchTextAttributes.h"
#include "RchGapBuffer.h"

struct CRchCharProp {
    int x;                 // from the left edge of the layout, pixels
    int width;             // advance, pixels
    CRchCharAttr* attr;    // one reference held
};

struct CRchLineProp {
    int start;             // first character
    int para;              // paragraph index
    int height;            // pixels
    int ascent;            // pixels
    int width;             // pixels (GetLineWidth), kept by the layout so that the extent is cheap
};

struct CRchParaProp {
    int start;             // first character
    CRchParaAttr* attr;    // one reference held
};

class CRchTextBlockBase {
public:
    // Option bits.
    enum { optUniform = 1, optWordWrap = 2, optScrollBars = 4 };
    // Change flags, collected during a window's change bracket.
    enum {
        chText = 1, chLayout = 2, chCharAttr = 4, chSelection = 8, chExtent = 16, chResized = 32,
        chAll = 63
    };

    CRchTextBlockBase();
    CRchTextBlockBase(const CRchTextBlockBase&) = delete;
    CRchTextBlockBase& operator=(const CRchTextBlockBase& other);

    virtual BOOL GetText(wchar_t* buffer, int size, int start, int end) const;
    virtual BOOL GetAttributes(CRchTextAttributes& record, int start, int end) const;
    virtual void Reset();
    virtual void InvalidateAll();
    virtual void Recalc();
    virtual ~CRchTextBlockBase();

    // Edits: counts of characters inserted, deleted or put in place.
    int InsertText(int pos, const wchar_t* text, int count = -1);
    // Throws the invalid-argument exception, leaving the block unchanged, when the record's runs
    // do not fit the text (IsConsistent).
    int InsertFormattedText(int pos, const wchar_t* text, const CRchTextAttributes& record);
    int DeleteText(int start, int end);
    int ReplaceText(int start, int end, const wchar_t* text, int count = -1);

    BOOL SetCharFormat(const CHARFORMATW& cf, int start, int end);
    BOOL SetParaFormat(const PARAFORMAT& pf, int start, int end);
    BOOL SetDefaultCharFormat(const CHARFORMATW& cf);
    DWORD GetDefaultCharFormat(CHARFORMATW& cf) const;
    DWORD GetCharFormat(CHARFORMATW& cf, int start, int end) const;
    DWORD GetParaFormat(PARAFORMAT& pf, int start, int end) const;

    void SetOptions(int mask, int value);
    void SetLayoutWidth(int width);
    void LockLayout(bool lock);
    const CRchCharAttr* GetCharAttrAt(int pos) const;

    int LineFromChar(int pos) const;
    int GetLineStart(int line) const;
    int LineLength(int pos) const;
    int GetLineHeight() const { return m_defaultAttr.m_fontHeight; }

    // Layout, hit testing and drawing (RchTextBlockLayout.cpp).
    void LayoutParagraph(int para);
    int GetLineWidth(int line) const;
    int GetLineTop(int line) const;
    int GetLineIndent(int line) const;
    POINT PosFromChar(int pos) const;
    void DrawText(HDC dc, const RECT& rect, double angle = 0) const;
    // Steps 3 and 4 of Recalc alone: the extent from the present line records.
    void UpdateExtent();

    // Read access for windows and tests.
    int GetTextLength() const { return m_length; }
    // The text in one piece with its NUL: moves the gap, O(length) after an edit elsewhere; valid
    // until the next edit. GetText and GetCharAt read without moving anything.
    const wchar_t* GetTextBuffer() const { return m_text.contiguous(); }
    wchar_t GetCharAt(int pos) const { return m_text[pos]; }
    int GetCapacity() const { return m_text.capacity(); }
    int GetLineCount() const { return (int)m_lines.GetSize() - 1; }
    int GetParaCount() const { return (int)m_paras.GetSize() - 1; }
    const CRchLineProp& GetLineProp(int line) const { return m_lines[line]; }
    const CRchParaProp& GetParaProp(int para) const { return m_paras[para]; }
    const CRchCharProp& GetCharProp(int pos) const { return m_chars[pos]; }
    int GetParaFromChar(int pos) const { return m_lines[LineFromChar(pos)].para; }
    int GetOptions() const { return m_options; }
    int GetLayoutWidth() const { return m_layoutWidth; }
    int GetTabSize() const { return m_tabSize; }
    int GetUniformWidth() const { return m_uniformWidth; }
    SIZE GetExtent() const { return {m_extentWidth, m_extentHeight}; }
    int GetChangeFlags() const { return m_changeFlags; }
    void SetChangeFlags(int flags) { m_changeFlags |= flags; }
    void ClearChangeFlags() { m_changeFlags = 0; }
    int GetDirtyCount() const { return (int)m_dirty.GetSize(); }
    bool IsLayoutLocked() const { return m_layoutLock > 0; }
    bool IsUniform() const { return (m_options & optUniform) != 0; }
    const CRchCharAttr& GetDefaultCharAttr() const { return m_defaultAttr; }

protected:
    int m_extentWidth = 1;
    int m_extentHeight = 1;
    rch::GapArray<wchar_t> m_text; // capacity in steps of m_growBy, always one more than the text
    int m_length = 0;
    int m_growBy = 2048;
    int m_layoutWidth = 1440;
    int m_options = optUniform;
    int m_changeFlags = 0;
    rch::GapArray<CRchCharProp> m_chars;
    CRchArray<CRchLineProp> m_lines;
    CRchArray<CRchParaProp> m_paras;
    CRchArray<int> m_dirty;
    CRchCharAttr m_defaultAttr;
    int m_layoutLock = 0;
    int m_tabSize = 4;
    int m_uniformWidth = 0;

private:
    void ReleaseAllRecords();
    void LayoutLine(int& line, int para, int end);
    int LayoutUniform(int line, int from, int end, int x);
    int LayoutProportional(int line, int para, int from, int end, int wrapWidth);
    void AlignParagraph(int firstLine, int para, int wrapWidth);
    void SetLineMetrics(int line, int from, int end);
};
