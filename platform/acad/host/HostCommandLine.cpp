/*
 * Turns the host's argument list into HostOptions in one pass from left to right. Each argument is
 * a bare word, a flag or a switch whose value is the next argument; the name, in lower case, is
 * looked up first among the flags and then among the switches that the mode allows. The first
 * error ends the pass with a message, and the options read before it stay set.
 */
#include "HostCommandLine.h"

#include <cwctype>

namespace kvhost {

namespace {

std::wstring lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// A letter must follow the sign, so "-5" or a lone "/" is a plain word and can be a value.
bool isSwitch(const std::wstring& arg)
{
    return arg.size() > 1 && (arg[0] == L'/' || arg[0] == L'-') && std::iswalpha(arg[1]);
}

// The switch's value slot, or null when the switch takes none.
std::wstring* valueOf(const std::wstring& name, HostMode mode, HostOptions& options)
{
    if (name == L"i" && mode == HostMode::Console)
        return &options.drawing;
    if (name == L"s")
        return mode == HostMode::Console ? &options.script : &options.support;
    if (name == L"b" && mode == HostMode::Full)
        return &options.script;
    if (name == L"p")
        return &options.profile;
    if (name == L"product")
        return &options.product;
    if (name == L"l")
        return &options.language;
    return nullptr;
}

bool* flagOf(const std::wstring& name, HostOptions& options)
{
    if (name == L"readonly")
        return &options.readOnly;
    if (name == L"nologo")
        return &options.noLogo;
    if (name == L"nossm")
        return &options.noSsm;
    return nullptr;
}

} // namespace

bool parseHostOptions(const std::vector<std::wstring>& args, HostMode mode, HostOptions& options, std::wstring& error)
{
    for (size_t i = 0; i < args.size(); i++) {
        const std::wstring& arg = args[i];
        if (!isSwitch(arg)) {
            if (mode == HostMode::Console || !options.drawing.empty() || arg.empty()) {
                error = L"Unexpected argument: " + arg;
                return false;
            }
            options.drawing = arg;
            continue;
        }
        std::wstring name = lower(arg.substr(1));
        if (bool* flag = flagOf(name, options)) {
            *flag = true;
            continue;
        }
        std::wstring* value = valueOf(name, mode, options);
        if (!value) {
            error = L"Unknown switch: " + arg;
            return false;
        }
        // "/p /nologo" fails here instead of making "/nologo" the profile.
        if (i + 1 >= args.size() || args[i + 1].empty() || isSwitch(args[i + 1])) {
            error = L"The switch " + arg + L" needs a value.";
            return false;
        }
        // Only the drawing is refused when repeated; for the other switches the last value wins.
        if (value == &options.drawing && !options.drawing.empty()) {
            error = L"Only one drawing can be opened: " + args[i + 1];
            return false;
        }
        *value = args[++i];
    }
    return true;
}

} // namespace kvhost
