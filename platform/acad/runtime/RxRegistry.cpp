// Run-time objects, the system registry and the command stack in it.
#include "Runtime.h"

AcRxObject::~AcRxObject() = default;

namespace {

// The system registry: the stand-in registers only the command stack.
class SysRegistry : public AcRxDictionary {
public:
    // The stack returned is the shared static one, so callers must not delete it. Any other key,
    // or null, gives null.
    AcRxObject* at(const wchar_t* key) const override
    {
        if (key && kvrt::sameName(key, ACRX_COMMAND_DOCK)) return &kvrt::commandStack();
        return nullptr;
    }
};

bool validName(const wchar_t* name) { return name && *name && !wcschr(name, L' '); }

HMODULE moduleOfFunction(AcRxFunctionPtr function)
{
    HMODULE module = nullptr;
    // The flags make the call take an address inside the module in place of a name, and leave the
    // reference count alone, so that asking does not keep the module loaded. If no module holds
    // the address, the result stays null.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(reinterpret_cast<uintptr_t>(function)), &module);
    return module;
}

} // namespace

namespace kvrt {

bool sameName(const std::wstring& a, const std::wstring& b)
{
    // Ordinal comparison does not depend on the user's locale, so a name matches the same way on
    // each machine.
    return CompareStringOrdinal(a.c_str(), (int)a.size(), b.c_str(), (int)b.size(), TRUE) == CSTR_EQUAL;
}

CommandStack& commandStack()
{
    static CommandStack stack;
    return stack;
}

Acad::ErrorStatus CommandStack::addCommand(const wchar_t* group, const wchar_t* globalName,
                                           const wchar_t* localName, int, AcRxFunctionPtr function, void*, int,
                                           HINSTANCE)
{
    if (!validName(group) || !validName(globalName) || !function) return Acad::eInvalidInput;
    // The local name is optional: null or empty passes here and is replaced by the global name
    // below. One with a space is refused.
    if (localName && *localName && !validName(localName)) return Acad::eInvalidInput;
    // A duplicate means the same group and global name. The same global name in another group is
    // accepted, and find then picks the newer.
    for (const Command& c : m_commands)
        if (sameName(c.group, group) && sameName(c.globalName, globalName)) return Acad::eDuplicateKey;
    Command command;
    command.group = group;
    command.globalName = globalName;
    command.localName = localName && *localName ? localName : globalName;
    command.function = function;
    // Recorded now so that dropModule can remove the command before its module is freed; otherwise
    // the stack would keep a pointer to unloaded code.
    command.module = moduleOfFunction(function);
    // Adding may move the stored commands, so pointers from find or at do not outlast it.
    m_commands.push_back(command);
    return Acad::eOk;
}

Acad::ErrorStatus CommandStack::removeCmd(const wchar_t* group, const wchar_t* globalName)
{
    if (!group || !globalName) return Acad::eInvalidInput;
    for (auto it = m_commands.begin(); it != m_commands.end(); ++it) {
        if (sameName(it->group, group) && sameName(it->globalName, globalName)) {
            m_commands.erase(it);
            return Acad::eOk;
        }
    }
    return Acad::eKeyNotFound;
}

const Command* CommandStack::find(const std::wstring& name) const
{
    // A group added later shadows an earlier one: search from the newest command back.
    for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it)
        if (sameName(it->globalName, name)) return &*it;
    // Local names are tried only after every global name has failed, so an older command with the
    // global name X wins over a newer one with the local name X.
    for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it)
        if (sameName(it->localName, name)) return &*it;
    return nullptr;
}

const Command* CommandStack::at(int index) const
{
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    return index >= 0 && (size_t)index < m_commands.size() ? &m_commands[(size_t)index] : nullptr;
}

void CommandStack::dropModule(HMODULE module)
{
    std::erase_if(m_commands, [module](const Command& c) { return c.module == module; });
}

} // namespace kvrt

AcRxDictionary* acrxSysRegistry()
{
    static SysRegistry registry;
    return &registry;
}

bool acrxUnlockApplication(void* appPacket)
{
    // The packet is only compared with the addresses of loaded records, not read through, so a
    // null or outdated one simply yields false.
    kvrt::ModuleRecord* record = kvrt::moduleOfPacket(appPacket);
    if (!record) return false;
    record->unlocked = true;
    return true;
}

bool acrxRegisterAppMDIAware(void* appPacket)
{
    kvrt::ModuleRecord* record = kvrt::moduleOfPacket(appPacket);
    if (!record) return false;
    record->mdiAware = true;
    return true;
}

bool kvstandin::commandAt(int index, const wchar_t** group, const wchar_t** globalName, const wchar_t** localName)
{
    const kvrt::Command* command = kvrt::commandStack().at(index);
    if (!command) return false;
    // The names point into the stored command and hold until the stack changes. Each output may be
    // null if not wanted. Removing a command shifts the indexes after it.
    if (group) *group = command->group.c_str();
    if (globalName) *globalName = command->globalName.c_str();
    if (localName) *localName = command->localName.c_str();
    return true;
}
