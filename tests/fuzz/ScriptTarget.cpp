// The command-script reader of the AutoCAD stand-in hosts: every answer and AutoLISP expression of a
// script, each expression evaluated (the host's answers are fixed), and the answers read again as
// the hosts' command-line switches. The reader must always move on, and what it hands out must be
// text of the input.
#include "Targets.h"

#include "HostCommandLine.h"
#include "HostLisp.h"
#include "HostScript.h"

namespace kvfuzz {

namespace {

// Loads every module whose name has no "x"; collects the commands.
class FixedHost : public kvhost::LispHost {
public:
    bool arxload(const std::wstring& path, std::wstring& reason) override
    {
        reason = L"not loaded";
        return path.find(L'x') == std::wstring::npos;
    }
    void command(const std::vector<std::wstring>& answers) override { commands += answers.size(); }
    bool callFunction(const std::wstring&, const std::vector<kvhost::LispValue>&, kvhost::LispValue&) override
    {
        return false;
    }
    size_t commands = 0;
};

const char* const kSeeds[][2] = {
    {"export", "_.AUDIT _YES (setq kv_crx (arxload \"C:/Program Files/Korvane/korvane25.crx\")) "
               "(if kv_crx (command \"_-HANDSEED\" 0))\n_.DXFOUT \"C:/work/plan.dxf\" _V 2018 16\n"
               "_.DELAY 1000 _.QUIT _YES\n"},
    {"import", "\xEF\xBB\xBF_.OPEN \"C:/work/plan.dxf\"\n_.DELAY 1000 _.SAVEAS _2018 \"C:\\work\\plan.dwg\"\n_YES "
               "_.QUIT\n"},
    {"forms", "(setq a 1 b \"t\\\"x\" c 'sym) (if a (command \"_.DELAY\" 10) (princ)) (arxload \"x\" nil)\r\n"
              "  \"unterminated\n(setq\n"},
};

class ScriptTarget : public Target {
public:
    const char* name() const override { return "script"; }
    const wchar_t* extension() const override { return L".scr"; }
    bool prepare(const Folders&) override
    {
        for (const auto& seed : kSeeds)
            seeds.push_back({seed[0], seed[1], true, std::wstring()});
        return true;
    }
    std::string run(const std::string& input, const Seed&) override
    {
        std::wstring text = kvhost::decodeScript(input);
        kvhost::ScriptReader reader(text);
        kvhost::LispEvaluator lisp;
        FixedHost host;
        std::vector<std::wstring> answers;
        size_t taken = 0;
        // Every third answer is read as at a prompt that takes blanks (to its line end).
        for (kvhost::ScriptToken token; reader.next(token, taken % 3 == 2);) {
            if (++taken > text.size() + 1)
                return "the script reader does not move on";
            if (token.text.size() > text.size())
                return "an answer longer than the script";
            kvhost::LispValue value;
            std::wstring error;
            if (token.kind == kvhost::ScriptToken::Lisp && !token.unterminated)
                lisp.evaluate(token.text, host, value, error);
            answers.push_back(token.text);
        }
        kvhost::HostOptions options;
        std::wstring error;
        kvhost::parseHostOptions(answers, kvhost::HostMode::Console, options, error);
        kvhost::parseHostOptions(answers, kvhost::HostMode::Full, options, error);
        return std::string();
    }
};

} // namespace

std::unique_ptr<Target> makeScriptTarget()
{
    return std::make_unique<ScriptTarget>();
}

} // namespace kvfuzz
