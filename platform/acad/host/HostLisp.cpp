/*
 * Reads one AutoLISP expression from text, evaluates it and prints values. evaluate() runs a
 * Parser over the source, which turns the text into a tree of LispValue, and hands the tree to
 * eval(), which sends non-empty lists to call(). call() works the built-in forms itself and passes
 * other names to the LispHost. Variables live in m_symbols and last from one evaluate() to the
 * next. Errors travel as a thrown LispFault up to evaluate(), which turns them into a message.
 */
#include "HostLisp.h"

#include <cerrno>
#include <cwchar>
#include <cwctype>
#include <stdexcept>

namespace kvhost {

namespace {

// Bounds the recursion of both read() and eval(), so that deep nesting ends in a message and not
// in an exhausted stack. Counting starts at 0, so depth 200 still passes and 201 throws.
constexpr int kMaxDepth = 200;

std::wstring upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

class Parser {
public:
    explicit Parser(const std::wstring& source) : m_src(source) {}

    LispValue readTop()
    {
        LispValue value = read(0);
        skipBlanks();
        // One call takes one expression: blanks and comments may follow the value, but other text
        // fails, so "1 2" is refused as well as "1)".
        if (m_pos < m_src.size())
            throw LispFault{L"extra right paren on input"};
        return value;
    }

private:
    void skipBlanks()
    {
        while (m_pos < m_src.size()) {
            wchar_t c = m_src[m_pos];
            if (c == L';') {
                while (m_pos < m_src.size() && m_src[m_pos] != L'\n')
                    m_pos++;
            } else if (std::iswspace(c))
                m_pos++;
            else
                break;
        }
    }

    LispValue read(int depth)
    {
        if (depth > kMaxDepth)
            throw LispFault{L"too deeply nested"};
        skipBlanks();
        if (m_pos >= m_src.size())
            throw LispFault{L"malformed list on input"};
        wchar_t c = m_src[m_pos];
        if (c == L'(')
            return readList(depth);
        if (c == L')')
            throw LispFault{L"extra right paren on input"};
        if (c == L'"')
            return readText();
        // 'x becomes the list (QUOTE x), so call() needs no case of its own for the short form.
        // The quoted part counts as one level deeper, so a long run of quotes meets the depth
        // limit too.
        if (c == L'\'') {
            m_pos++;
            LispValue quoted;
            quoted.type = LispValue::List;
            LispValue quote;
            quote.type = LispValue::Symbol;
            quote.text = L"QUOTE";
            quoted.items = {quote, read(depth + 1)};
            return quoted;
        }
        return readAtom();
    }

    LispValue readList(int depth)
    {
        m_pos++;
        LispValue list;
        list.type = LispValue::List;
        for (;;) {
            skipBlanks();
            if (m_pos >= m_src.size())
                throw LispFault{L"malformed list on input"};
            if (m_src[m_pos] == L')') {
                m_pos++;
                return list;
            }
            list.items.push_back(read(depth + 1));
        }
    }

    LispValue readText()
    {
        m_pos++;
        std::wstring text;
        while (m_pos < m_src.size() && m_src[m_pos] != L'"') {
            wchar_t c = m_src[m_pos++];
            if (c == L'\\' && m_pos < m_src.size()) {
                wchar_t e = m_src[m_pos++];
                c = e == L'n' ? L'\n' : e == L't' ? L'\t' : e == L'r' ? L'\r' : e == L'e' ? L'\x1b' : e;
            }
            text += c;
        }
        if (m_pos >= m_src.size())
            throw LispFault{L"malformed string on input"};
        m_pos++;
        return LispValue::makeText(std::move(text));
    }

    LispValue readAtom()
    {
        size_t start = m_pos;
        while (m_pos < m_src.size() && !std::iswspace(m_src[m_pos]) && m_src[m_pos] != L'(' &&
               m_src[m_pos] != L')' && m_src[m_pos] != L'"' && m_src[m_pos] != L';')
            m_pos++;
        std::wstring word = m_src.substr(start, m_pos - start);
        LispValue value;
        if (number(word, value))
            return value;
        value.type = LispValue::Symbol;
        // Symbols are stored in upper case, so the comparisons in call() and the lookup in eval()
        // need no case folding. NIL and T get types of their own, and SETQ, which demands a
        // Symbol, therefore refuses them.
        value.text = upper(word);
        if (value.text == L"NIL")
            value.type = LispValue::Nil;
        else if (value.text == L"T")
            value.type = LispValue::True;
        return value;
    }

    static bool number(const std::wstring& word, LispValue& value)
    {
        if (word.empty())
            return false;
        wchar_t* end = nullptr;
        errno = 0;
        // The whole word must be a number: 12 is an Int, while 1.5 stops at the point and is tried
        // as a Real. An integer beyond 64 bits sets errno and becomes a Real as well; errno is
        // cleared first because wcstoll does not reset it.
        long long integer = std::wcstoll(word.c_str(), &end, 10);
        if (end && *end == 0 && errno == 0) {
            value.type = LispValue::Int;
            value.integer = integer;
            return true;
        }
        double real = std::wcstod(word.c_str(), &end);
        // wcstod also accepts words such as inf and nan; the check of the first character leaves
        // those as symbols. A lone + or - converts nothing, so end stays at its start and it is a
        // symbol too.
        if (end && *end == 0 && (std::iswdigit(word[0]) || word[0] == L'-' || word[0] == L'+' || word[0] == L'.')) {
            value.type = LispValue::Real;
            value.real = real;
            return true;
        }
        return false;
    }

    // Held by reference, so the source text must outlive the parser.
    const std::wstring& m_src;
    size_t m_pos = 0;
};

} // namespace

LispValue LispValue::makeText(std::wstring value)
{
    LispValue v;
    v.type = Text;
    v.text = std::move(value);
    return v;
}

std::wstring lispPrint(const LispValue& value)
{
    switch (value.type) {
    case LispValue::Nil:
        return L"nil";
    case LispValue::True:
        return L"T";
    case LispValue::Int:
        return std::to_wstring(value.integer);
    case LispValue::Real: {
        wchar_t buffer[64];
        swprintf(buffer, 64, L"%g", value.real);
        return buffer;
    }
    case LispValue::Text: {
        std::wstring out = L"\"";
        for (wchar_t c : value.text)
            out += c == L'"' ? std::wstring(L"\\\"") : c == L'\\' ? std::wstring(L"\\\\") : std::wstring(1, c);
        return out + L"\"";
    }
    case LispValue::Symbol:
        return value.text;
    case LispValue::List:
        break;
    }
    if (value.items.empty())
        return L"nil";
    std::wstring out = L"(";
    for (size_t i = 0; i < value.items.size(); i++)
        out += (i ? L" " : L"") + lispPrint(value.items[i]);
    return out + L")";
}

std::wstring lispAnswer(const LispValue& value)
{
    if (value.type == LispValue::Text)
        return value.text;
    return value.isNil() ? std::wstring() : lispPrint(value);
}

const LispValue* LispEvaluator::symbol(const std::wstring& name) const
{
    // The pointer given back refers into the map, so a later SETQ of the same name changes what it
    // shows; null means the name was never set.
    auto found = m_symbols.find(upper(name));
    return found == m_symbols.end() ? nullptr : &found->second;
}

bool LispEvaluator::evaluate(const std::wstring& source, LispHost& host, LispValue& result, std::wstring& error)
{
    try {
        Parser parser(source);
        result = eval(parser.readTop(), host, 0);
        return true;
    } catch (const LispFault& fault) {
        error = fault.message;
    } catch (const std::bad_alloc&) {
        error = L"insufficient memory";
    }
    // A failure leaves nil in result, while assignments made before it remain in m_symbols.
    result = LispValue();
    return false;
}

LispValue LispEvaluator::eval(const LispValue& form, LispHost& host, int depth)
{
    if (depth > kMaxDepth)
        throw LispFault{L"too deeply nested"};
    if (form.type == LispValue::Symbol) {
        auto found = m_symbols.find(form.text);
        // An unset variable is nil, not an error.
        return found == m_symbols.end() ? LispValue() : found->second;
    }
    if (form.type != LispValue::List || form.items.empty())
        return form;
    return call(form, host, depth);
}

LispValue LispEvaluator::call(const LispValue& form, LispHost& host, int depth)
{
    const LispValue& head = form.items[0];
    if (head.type != LispValue::Symbol)
        throw LispFault{L"bad function: " + lispPrint(head)};
    const std::wstring& name = head.text;
    size_t count = form.items.size() - 1;
    if (name == L"QUOTE") {
        if (count != 1)
            throw LispFault{L"bad argument count"};
        return form.items[1];
    }
    if (name == L"SETQ") {
        if (count == 0 || count % 2)
            throw LispFault{L"too few arguments"};
        LispValue value;
        for (size_t i = 1; i < form.items.size(); i += 2) {
            if (form.items[i].type != LispValue::Symbol)
                throw LispFault{L"bad argument type: symbolp " + lispPrint(form.items[i])};
            value = eval(form.items[i + 1], host, depth + 1);
            // Pairs are stored one by one, so a later one sees the earlier: (setq a 1 b a) gives b
            // the value 1. If a later pair throws, the earlier ones stay set.
            m_symbols[form.items[i].text] = value;
        }
        return value;
    }
    if (name == L"IF") {
        if (count < 2 || count > 3)
            throw LispFault{count < 2 ? L"too few arguments" : L"too many arguments"};
        if (!eval(form.items[1], host, depth + 1).isNil())
            return eval(form.items[2], host, depth + 1);
        return count == 3 ? eval(form.items[3], host, depth + 1) : LispValue();
    }
    if (name == L"COMMAND") {
        std::vector<std::wstring> answers;
        for (size_t i = 1; i < form.items.size(); i++)
            answers.push_back(lispAnswer(eval(form.items[i], host, depth + 1)));
        if (!answers.empty())
            host.command(answers);
        return LispValue();
    }
    if (name == L"ARXLOAD") {
        if (count < 1 || count > 2)
            throw LispFault{count < 1 ? L"too few arguments" : L"too many arguments"};
        LispValue path = eval(form.items[1], host, depth + 1);
        if (path.type != LispValue::Text)
            throw LispFault{L"bad argument type: stringp " + lispPrint(path)};
        std::wstring reason;
        if (host.arxload(path.text, reason))
            return path;
        // The second argument is evaluated only after a failed load and then becomes the result in
        // place of an error.
        if (count == 2)
            return eval(form.items[2], host, depth + 1);
        throw LispFault{reason};
    }
    // Arguments are evaluated left to right before the host is asked for the name, so their
    // assignments happen even when the function turns out to be undefined.
    std::vector<LispValue> args;
    for (size_t i = 1; i < form.items.size(); i++)
        args.push_back(eval(form.items[i], host, depth + 1));
    LispValue result;
    if (host.callFunction(name, args, result))
        return result;
    throw LispFault{L"no function definition: " + name};
}

} // namespace kvhost
