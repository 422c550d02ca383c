/*
 * Turns the bytes of a script into text and cuts that text into tokens: AutoLISP expressions,
 * quoted answers and plain words. The reader keeps one position and one line number, and next
 * picks the reading method by the first character. Each of these methods also takes the single
 * separator after its token, so a second separator in a row reads as an empty answer: "AUDIT",
 * line end, line end gives "AUDIT" and then "".
 */
#include "HostScript.h"

#include <windows.h>

namespace kvhost {

namespace {

// The first conversion call only measures, the second fills the text. With MB_ERR_INVALID_CHARS in
// the flags, bytes that do not fit the code page make the measuring fail, which sets ok to false;
// empty input is a success.
std::wstring decodeWith(UINT codePage, DWORD flags, const std::string& bytes, bool& ok)
{
    ok = true;
    if (bytes.empty())
        return {};
    int size = static_cast<int>(bytes.size());
    int length = MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
    if (length <= 0) {
        ok = false;
        return {};
    }
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, flags, bytes.data(), size, text.data(), length);
    return text;
}

} // namespace

// Strict UTF-8 is tried first, without its byte order mark. A lone byte E9 is not valid UTF-8, so
// such a script is read in the system's ANSI code page.
std::wstring decodeScript(const std::string& bytes)
{
    std::string body = bytes;
    if (body.size() >= 3 && body.compare(0, 3, "\xEF\xBB\xBF") == 0)
        body.erase(0, 3);
    bool ok = false;
    std::wstring text = decodeWith(CP_UTF8, MB_ERR_INVALID_CHARS, body, ok);
    if (ok)
        return text;
    return decodeWith(CP_ACP, 0, body, ok);
}

ScriptReader::ScriptReader(std::wstring text) : m_text(std::move(text)) {}

// The caller must have checked that the position lies inside the text.
bool ScriptReader::isSeparator(size_t at) const
{
    wchar_t c = m_text[at];
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// One space, tab or line end (CR LF counts as one) ends the answer before it.
void ScriptReader::takeSeparator()
{
    if (m_pos >= m_text.size() || !isSeparator(m_pos))
        return;
    wchar_t c = m_text[m_pos++];
    if (c == L'\r' && m_pos < m_text.size() && m_text[m_pos] == L'\n')
        m_pos++;
    if (c == L'\r' || c == L'\n')
        m_line++;
}

// Reads up to the parenthesis that closes the first one: in "(a (b))" the depth goes 1, 2, 1, 0.
// Parentheses inside a string do not count. If the text ends first, the token takes all the rest
// and is marked unterminated.
void ScriptReader::readLisp(ScriptToken& token)
{
    token.kind = ScriptToken::Lisp;
    size_t start = m_pos;
    int depth = 0;
    bool inText = false;
    for (; m_pos < m_text.size(); m_pos++) {
        wchar_t c = m_text[m_pos];
        if (c == L'\n')
            m_line++;
        if (inText) {
            // Skips the escaped character, so that \" does not end the string.
            if (c == L'\\' && m_pos + 1 < m_text.size())
                m_pos++;
            else if (c == L'"')
                inText = false;
            continue;
        }
        if (c == L'"')
            inText = true;
        else if (c == L'(')
            depth++;
        else if (c == L')' && --depth == 0) {
            m_pos++;
            token.text = m_text.substr(start, m_pos - start);
            takeSeparator();
            return;
        }
    }
    token.text = m_text.substr(start);
    token.unterminated = true;
}

// A quoted answer ends at its closing quote; what follows up to the next separator belongs to it
// (the command line takes it so). A line end before the closing quote ends it as well.
void ScriptReader::readQuoted(ScriptToken& token)
{
    token.kind = ScriptToken::Quoted;
    m_pos++;
    size_t close = m_text.find_first_of(L"\"\r\n", m_pos);
    if (close == std::wstring::npos || m_text[close] != L'"') {
        close = close == std::wstring::npos ? m_text.size() : close;
        token.text = m_text.substr(m_pos, close - m_pos);
        token.unterminated = true;
        m_pos = close;
        takeSeparator();
        return;
    }
    token.text = m_text.substr(m_pos, close - m_pos);
    m_pos = close + 1;
    // Appends what directly follows the quote: "a b".dxf becomes a b.dxf.
    readWord(token);
}

// Appends to the token's text instead of replacing it, which readQuoted relies on. With toLineEnd
// blanks and tabs belong to the answer.
void ScriptReader::readWord(ScriptToken& token, bool toLineEnd)
{
    size_t start = m_pos;
    while (m_pos < m_text.size() && !(toLineEnd ? m_text[m_pos] == L'\r' || m_text[m_pos] == L'\n' : isSeparator(m_pos)))
        m_pos++;
    token.text += m_text.substr(start, m_pos - start);
    takeSeparator();
}

bool ScriptReader::next(ScriptToken& token, bool toLineEnd)
{
    token = ScriptToken();
    if (atEnd())
        return false;
    token.line = m_line;
    wchar_t c = m_text[m_pos];
    if (c == L'(')
        readLisp(token);
    else if (c == L'"')
        readQuoted(token);
    else
        readWord(token, toLineEnd);
    return true;
}

// Reads with next and then puts position and line back, the only state that reading changes. It
// splits at blanks, so it foretells a next without toLineEnd.
bool ScriptReader::peek(ScriptToken& token)
{
    size_t pos = m_pos;
    int line = m_line;
    bool found = next(token);
    m_pos = pos;
    m_line = line;
    return found;
}

} // namespace kvhost
