// Loading run-time extension modules through their entry point, and running their commands.
#include <exception>
#include <memory>
#include "Documents.h"
#include "Runtime.h"

namespace {

// Loaded modules, oldest first; a record's address is the module's application packet.
std::vector<std::unique_ptr<kvrt::ModuleRecord>>& modules()
{
    static std::vector<std::unique_ptr<kvrt::ModuleRecord>> list;
    return list;
}

std::wstring fullPath(const wchar_t* path)
{
    DWORD n = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (n == 0) return {};
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(path, n, full.data(), nullptr);
    full.resize(n);
    return full;
}

kvrt::ModuleRecord* findLoaded(const std::wstring& full)
{
    for (auto& record : modules())
        if (kvrt::sameName(record->path, full)) return record.get();
    return nullptr;
}

kvrt::ModuleRecord* g_current = nullptr;

void forget(kvrt::ModuleRecord* record)
{
    kvrt::commandStack().dropModule(record->module);
    kvrt::dropModuleDefuns(record);
    FreeLibrary(record->module);
    std::erase_if(modules(), [record](const auto& r) { return r.get() == record; });
}

} // namespace

AcRx::AppRetCode kvrt::sendToModule(ModuleRecord* module, AcRx::AppMsgCode msg)
{
    ModuleRecord* outer = g_current;
    g_current = module;
    AcRx::AppRetCode rc = module->entry(msg, module);
    g_current = outer;
    return rc;
}

kvrt::ModuleRecord* kvrt::currentModule()
{
    return g_current;
}

kvrt::ModuleRecord* kvrt::moduleOfPacket(void* packet)
{
    for (auto& record : modules())
        if (record.get() == packet) return record.get();
    return nullptr;
}

Acad::ErrorStatus kvstandin::loadModule(const wchar_t* path)
{
    if (!path || !*path) return Acad::eInvalidInput;
    std::wstring full = fullPath(path);
    DWORD attributes = full.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return Acad::eFileNotFound;
    if (findLoaded(full)) return Acad::eAlreadyActive;
    // The module's own folder serves its dependencies, as it does for AutoCAD's loader.
    HMODULE module = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        acutPrintf(L"\nCannot load %s (system error %lu).", full.c_str(), GetLastError());
        return Acad::eInvalidInput;
    }
    auto entry = reinterpret_cast<AcRxEntryPointFn>(reinterpret_cast<void (*)()>(GetProcAddress(module, "acrxEntryPoint")));
    if (!entry) {
        acutPrintf(L"\n%s is not a run-time extension module (no acrxEntryPoint).", full.c_str());
        FreeLibrary(module);
        return Acad::eInvalidInput;
    }
    auto record = std::make_unique<kvrt::ModuleRecord>();
    record->path = full;
    record->module = module;
    record->entry = entry;
    kvrt::ModuleRecord* packet = record.get();
    modules().push_back(std::move(record));
    if (kvrt::sendToModule(packet, AcRx::kInitAppMsg) != AcRx::kRetOK) {
        acutPrintf(L"\n%s refused to load.", full.c_str());
        forget(packet);
        return Acad::eInvalidInput;
    }
    // A module loaded while drawings are open learns of them as of any drawing opened later.
    kvrt::announceDocuments(packet);
    return Acad::eOk;
}

void kvstandin::unloadModules()
{
    while (!modules().empty()) {
        kvrt::ModuleRecord* record = modules().back().get();
        kvrt::sendToModule(record, AcRx::kUnloadAppMsg);
        forget(record);
    }
}

Acad::ErrorStatus kvstandin::unloadModule(const wchar_t* path)
{
    kvrt::ModuleRecord* record = path ? findLoaded(fullPath(path)) : nullptr;
    if (!record) return Acad::eKeyNotFound;
    kvrt::sendToModule(record, AcRx::kUnloadAppMsg);
    forget(record);
    return Acad::eOk;
}

bool kvstandin::moduleInfo(const wchar_t* path, ModuleInfo* info)
{
    if (!path || !info) return false;
    kvrt::ModuleRecord* record = findLoaded(fullPath(path));
    if (!record) return false;
    info->unlocked = record->unlocked;
    info->mdiAware = record->mdiAware;
    return true;
}

bool kvstandin::runCommand(const wchar_t* name)
{
    if (!name) return false;
    std::wstring command = name;
    while (!command.empty() && (command[0] == L'_' || command[0] == L'.'))
        command.erase(0, 1);
    if (command.empty()) return false;
    // A global name first, then a local one: scripts call a module's command by its local name
    // with the "_" prefix ("_-HANDSEED" for the global WK_KVHANDSEED).
    const kvrt::Command* found = kvrt::commandStack().find(command);
    if (!found) return false;
    // The command may remove itself: call through a copy.
    AcRxFunctionPtr function = found->function;
    // A command is one undo step (the groups it opens inside are part of it).
    kvstandin::beginUndoGroup();
    try {
        function();
    } catch (const std::exception& e) {
        acutPrintf(L"\n%s failed: %S", command.c_str(), e.what());
    }
    kvstandin::endUndoGroup();
    return true;
}

void kvrt::sendToAllModules(AcRx::AppMsgCode msg)
{
    for (size_t i = 0; i < modules().size(); ++i)
        kvrt::sendToModule(modules()[i].get(), msg);
}
