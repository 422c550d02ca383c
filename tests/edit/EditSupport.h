// Helpers of the text block tests: the text of a block, its structural invariants, formats.
#pragma once

#include "RchTextBlock.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace edittest {

// Read character by character, so that reading leaves the storage's gap where the last edit put it.
inline std::wstring textOf(const CRchTextBlockBase& block)
{
    std::wstring text((size_t)block.GetTextLength(), L'\0');
    for (int i = 0; i < block.GetTextLength(); i++) text[(size_t)i] = block.GetCharAt(i);
    return text;
}

// Every line break a CR LF pair; paragraphs start after each pair; the first line of each
// paragraph starts with it; line starts ascend; sentinels at the end; attributes everywhere.
inline void expectConsistent(const CRchTextBlockBase& block, const char* where = "")
{
    SCOPED_TRACE(where);
    const std::wstring text = textOf(block);
    ASSERT_EQ(0, block.GetTextBuffer()[text.size()]);
    std::vector<int> paraStarts{0};
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == L'\r') {
            ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == L'\n') << "lone CR at " << i;
            paraStarts.push_back((int)i + 2);
        } else if (text[i] == L'\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == L'\r') << "lone LF at " << i;
        }
        ASSERT_NE(nullptr, block.GetCharProp((int)i).attr);
    }
    ASSERT_EQ((int)paraStarts.size(), block.GetParaCount());
    for (size_t p = 0; p < paraStarts.size(); p++) {
        EXPECT_EQ(paraStarts[p], block.GetParaProp((int)p).start) << "paragraph " << p;
        EXPECT_NE(nullptr, block.GetParaProp((int)p).attr);
    }
    EXPECT_EQ(block.GetTextLength(), block.GetParaProp(block.GetParaCount()).start);
    const int lines = block.GetLineCount();
    ASSERT_GE(lines, block.GetParaCount());
    int para = -1;
    for (int l = 0; l < lines; l++) {
        const CRchLineProp& lp = block.GetLineProp(l);
        if (lp.para != para) {
            ASSERT_EQ(para + 1, lp.para) << "line " << l;
            para = lp.para;
            EXPECT_EQ(paraStarts[para], lp.start) << "first line of paragraph " << para;
        } else {
            EXPECT_GT(lp.start, block.GetLineProp(l - 1).start) << "line " << l;
        }
    }
    EXPECT_EQ(block.GetParaCount() - 1, para);
    EXPECT_EQ(block.GetTextLength(), block.GetLineProp(lines).start);
    EXPECT_EQ(block.GetParaCount(), block.GetLineProp(lines).para);
}

inline CHARFORMATW colourFormat(COLORREF colour)
{
    CHARFORMATW cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_COLOR;
    cf.crTextColor = colour;
    return cf;
}

inline CHARFORMATW effectFormat(DWORD mask, DWORD effects)
{
    CHARFORMATW cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = mask;
    cf.dwEffects = effects;
    return cf;
}

} // namespace edittest
