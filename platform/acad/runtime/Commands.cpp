// Commands that modules run (acedCommandS, acedCommandC) and text they queue for the command
// line once the current command has ended.
#include <cstdarg>
#include <deque>
#include "Documents.h"
#include "Runtime.h"

namespace {

// Turns the variable argument lists of acedCommandS and acedCommandC into plain words and hands
// them, in one call, to the runner the host has set. Text meant for later takes another path: it
// waits in a queue that the host empties one string at a time through nextQueuedString. The
// runner, the queue and the main window are shared by the whole process.
kvstandin::CommandRunner g_runner = nullptr;
void* g_runnerContext = nullptr;
std::deque<std::wstring> g_queue;
// Keeps the string last taken from the queue alive, because nextQueuedString returns a pointer
// into it.
std::wstring g_taken;
HWND g_mainWindow = nullptr;

std::wstring number(double value)
{
    // Sixteen significant digits keep 0.1 as "0.1"; seventeen would print 0.10000000000000001.
    return kvrt::format(L"%.16g", value);
}

// The words of a type/value list up to RTNONE; false for a type the stand-in does not take.
bool collect(int type, va_list args, std::vector<std::wstring>& words)
{
    // Each pass must read exactly the value its type promises before it fetches the next type, or
    // the later arguments would be misread. A type of 0 ends the list as RTNONE does.
    for (; type != RTNONE && type != 0; type = va_arg(args, int)) {
        switch (type) {
        case 5005: { // RTSTR
            const wchar_t* text = va_arg(args, const wchar_t*);
            words.push_back(text ? text : L"");
            break;
        }
        case 5003: // RTSHORT (promoted)
        case 5010: // RTLONG
            words.push_back(std::to_wstring(va_arg(args, int)));
            break;
        case 5001: // RTREAL
            words.push_back(number(va_arg(args, double)));
            break;
        case 5009: { // RT3DPOINT
            const double* p = va_arg(args, const double*);
            words.push_back(number(p[0]) + L"," + number(p[1]) + L"," + number(p[2]));
            break;
        }
        case 5006: // RTENAME
        case 5007: { // RTPICKS: the selection set travels as its name
            const long long* name = va_arg(args, const long long*);
            words.push_back(kvstandin::selectionWord(name[0], name[1]));
            break;
        }
        // The size of an unknown value is not known, so the walk cannot step over it; the callers
        // then run nothing and answer RTERROR.
        default: return false;
        }
    }
    return true;
}

int run(const std::vector<std::wstring>& words)
{
    if (words.empty()) return RTNORM;
    if (!g_runner) return RTERROR;
    std::vector<const wchar_t*> pointers;
    // The pointers borrow from words, so they hold only for the length of the runner's call.
    for (const std::wstring& w : words) pointers.push_back(w.c_str());
    return g_runner(pointers.data(), (int)pointers.size(), g_runnerContext);
}

} // namespace

std::wstring kvstandin::selectionWord(long long first, long long second)
{
    return kvrt::format(L"\x01SET %I64d %I64d", first, second);
}

void kvrt::queueString(const std::wstring& text)
{
    g_queue.push_back(text);
}

void kvstandin::setCommandRunner(CommandRunner runner, void* context)
{
    g_runner = runner;
    g_runnerContext = context;
}

const wchar_t* kvstandin::nextQueuedString()
{
    if (g_queue.empty()) return nullptr;
    g_taken = g_queue.front();
    g_queue.pop_front();
    return g_taken.c_str();
}

int acedCommandS(int type, ...)
{
    std::vector<std::wstring> words;
    va_list args;
    va_start(args, type);
    bool ok = collect(type, args, words);
    va_end(args);
    return ok ? run(words) : RTERROR;
}

int acedCommandC(AcEdCoroutineCallback callback, void* data, int type, ...)
{
    std::vector<std::wstring> words;
    va_list args;
    va_start(args, type);
    bool ok = collect(type, args, words);
    va_end(args);
    if (!ok) return RTERROR;
    int rc = run(words);
    // The callback runs before this function returns, and also after a failed command; only a
    // rejected argument list skips it.
    if (callback) callback(data);
    return rc;
}

int ads_queueexpr(const wchar_t* expression)
{
    if (!expression || !*expression) return RTERROR;
    kvrt::queueString(expression);
    return RTNORM;
}

int acedAlert(const wchar_t* text)
{
    if (!text) return RTERROR;
    kvrt::print(std::wstring(L"\n** Alert: ") + text + L"\n");
    return RTNORM;
}

void kvstandin::setMainWindow(void* window)
{
    g_mainWindow = static_cast<HWND>(window);
}

HWND adsw_acadMainWnd()
{
    return g_mainWindow;
}
