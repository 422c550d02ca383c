// Private declarations shared by the run-time library's sources.
#pragma once

#include <cstdarg>
#include <memory>
#include <string>
#include <vector>
#include "acdb.h"
#include "aced.h"
#include "acstandin.h"

namespace kvrt {

// Formats as msvcrt's printf does (%s wide in a wide format, %I64X).
std::wstring formatV(const wchar_t* format, va_list args);
std::wstring format(const wchar_t* format, ...);
// Sends text to the print sink (or the standard output).
void print(const std::wstring& text);

// One registered command.
struct Command {
    std::wstring group;
    std::wstring globalName;
    std::wstring localName;
    AcRxFunctionPtr function = nullptr;
    HMODULE module = nullptr; // the module the function lies in (null: not a loaded module)
};

// The command stack under ACRX_COMMAND_DOCK.
class CommandStack : public AcEdCommandStack {
public:
    Acad::ErrorStatus addCommand(const wchar_t* group, const wchar_t* globalName, const wchar_t* localName,
                                 int flags, AcRxFunctionPtr function, void* uiContext, int functionCode,
                                 HINSTANCE resource) override;
    Acad::ErrorStatus removeCmd(const wchar_t* group, const wchar_t* globalName) override;
    // By global name, then by local name; the newest command of a name wins.
    const Command* find(const std::wstring& name) const;
    const Command* at(int index) const;
    // Forgets the commands whose functions lie in a module about to be freed.
    void dropModule(HMODULE module);

private:
    std::vector<Command> m_commands; // in the order added
};

CommandStack& commandStack();

// What the runtime keeps of a loaded module; its address is the module's application packet.
struct ModuleRecord {
    std::wstring path;
    HMODULE module = nullptr;
    AcRxEntryPointFn entry = nullptr;
    bool unlocked = false;
    bool mdiAware = false;
};
// The loaded module whose packet this is, or null.
ModuleRecord* moduleOfPacket(void* packet);
// Sends a message to a module's entry; while it runs, the module is the current one (the one
// acedDefun and acedUndef act for).
AcRx::AppRetCode sendToModule(ModuleRecord* module, AcRx::AppMsgCode msg);
ModuleRecord* currentModule();
void sendToAllModules(AcRx::AppMsgCode msg);
// Text to run at the command line once the current command has ended.
void queueString(const std::wstring& text);
// Forgets the LISP functions of a module about to be freed.
void dropModuleDefuns(ModuleRecord* module);

// What the runtime does with a database beyond its interface.
struct DbAccess {
    // A copy of the content, and putting one back (the undo of a group).
    static std::shared_ptr<const void> save(const AcDbDatabase& db);
    static void restore(AcDbDatabase& db, const std::shared_ptr<const void>& state);
};

// Case-blind comparison of names (command names, DXF names).
bool sameName(const std::wstring& a, const std::wstring& b);

} // namespace kvrt
