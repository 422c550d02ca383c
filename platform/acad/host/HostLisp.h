// The few AutoLISP forms that command scripts use: setq, if, command and arxload, over nil, T,
// numbers, texts and symbols, and the LISP functions of loaded modules. Anything else is reported as the command line reports it.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kvhost {

// An error of an expression; its message follows "; error: ".
struct LispFault {
    std::wstring message;
};

struct LispValue {
    enum Type { Nil, True, Int, Real, Text, Symbol, List };
    Type type = Nil;
    long long integer = 0;
    double real = 0;
    std::wstring text; // Text, Symbol (upper case)
    std::vector<LispValue> items;

    bool isNil() const { return type == Nil || (type == List && items.empty()); }
    static LispValue makeText(std::wstring value);
};

// How a value prints at the command line ("nil", T, 12, "text").
std::wstring lispPrint(const LispValue& value);
// A value as an answer to a prompt (texts without their quotes, nil empty).
std::wstring lispAnswer(const LispValue& value);

// What the evaluator asks of the host program.
class LispHost {
public:
    virtual ~LispHost() = default;
    // Loads a module; answers true with the path on success, else false with the reason.
    virtual bool arxload(const std::wstring& path, std::wstring& reason) = 0;
    // Runs the answers as typed at the command line, the first naming the command.
    virtual void command(const std::vector<std::wstring>& answers) = 0;
    // Calls a function the host provides (getvar, setvar) or a loaded module defined; false when
    // there is none of that name. A failure the command line reports throws LispFault.
    virtual bool callFunction(const std::wstring& name, const std::vector<LispValue>& args, LispValue& result) = 0;
};

class LispEvaluator {
public:
    // Reads and evaluates one expression; on failure answers false with the message that follows
    // "; error: ".
    bool evaluate(const std::wstring& source, LispHost& host, LispValue& result, std::wstring& error);
    const LispValue* symbol(const std::wstring& name) const;

private:
    LispValue eval(const LispValue& form, LispHost& host, int depth);
    LispValue call(const LispValue& form, LispHost& host, int depth);

    std::map<std::wstring, LispValue> m_symbols;
};

} // namespace kvhost
