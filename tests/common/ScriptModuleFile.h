// A script module file in the archive form the script documents load, made from source text by the
// language's parser (for the tests of programs that link the script framework).
#pragma once

#include "QSJScriptTextParser.h"
#include "QSScriptText.h"
#include "QSVBScriptTextParser.h"
#include <gtest/gtest.h>
#include <string>

namespace kvtest {

// Writes the module to path (a parse or file failure fails the test); answers path.
inline std::wstring writeScriptModule(const std::wstring& path, const wchar_t* text, bool js)
{
    CQSVBScriptTextParser vb;
    CQSJScriptTextParser jscript;
    CQSScriptText code;
    EXPECT_TRUE(code.Parse(text, js ? static_cast<CQSTextParser*>(&jscript) : &vb));
    CFile file;
    EXPECT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    {
        CArchive ar(&file, CArchive::store);
        code.Serialize(ar);
    }
    file.Close();
    return path;
}

} // namespace kvtest
