// Reading a command script the way the command line takes it: each answer ends at a space or a line
// end (at a prompt that takes blanks, at the line end only), a quoted text is one answer with its
// spaces, and an AutoLISP expression runs from its opening to its matching closing parenthesis, line
// ends included.
#pragma once

#include <string>

namespace kvhost {

struct ScriptToken {
    enum Kind { Word, Quoted, Lisp };
    Kind kind = Word;
    // Word and Quoted: the answer (empty: an Enter alone); Lisp: the expression's source.
    std::wstring text;
    int line = 1;
    // Lisp: the input ended before the closing parenthesis; Quoted: the line ended before the quote.
    bool unterminated = false;
};

// Script bytes as text: UTF-8 (with or without its byte order mark), else the ANSI code page.
std::wstring decodeScript(const std::string& bytes);

class ScriptReader {
public:
    explicit ScriptReader(std::wstring text);
    // The next answer; false at the end of the script. toLineEnd: the prompt takes blanks, so an
    // unquoted answer runs to its line end, blanks and all.
    bool next(ScriptToken& token, bool toLineEnd = false);
    // The next answer without taking it.
    bool peek(ScriptToken& token);
    bool atEnd() const { return m_pos >= m_text.size(); }

private:
    bool isSeparator(size_t at) const;
    void takeSeparator();
    void readLisp(ScriptToken& token);
    void readQuoted(ScriptToken& token);
    void readWord(ScriptToken& token, bool toLineEnd = false);

    std::wstring m_text;
    size_t m_pos = 0;
    int m_line = 1;
};

} // namespace kvhost
