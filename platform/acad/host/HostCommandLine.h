// The host programs' command-line switches: /i drawing, /s script (console), /b script (the full
// program), /p profile, /product code, /l language, /readonly, /nologo, /nossm, and for the full
// program a drawing named before the switches.
#pragma once

#include <string>
#include <vector>

namespace kvhost {

enum class HostMode { Console, Full };

struct HostOptions {
    std::wstring drawing;  // /i, or the drawing before the switches (full program)
    std::wstring script;   // /s (console) or /b (full program)
    std::wstring profile;  // /p
    std::wstring product;  // /product
    std::wstring language; // /l
    std::wstring support;  // /s of the full program: support folders, not used
    bool readOnly = false;
    bool noLogo = false;
    bool noSsm = false;
};

// Reads the arguments (without the program name); false with a message for an unknown switch, a
// switch without its value or a second drawing.
bool parseHostOptions(const std::vector<std::wstring>& args, HostMode mode, HostOptions& options, std::wstring& error);

} // namespace kvhost
