// Commands whose features are not built yet: each says so and does nothing else.
#include "KvCommands.h"
#include "aced.h"

namespace {

void notBuilt(const wchar_t* name)
{
    acutPrintf(L"\n%s is not built in this version.\n", name);
}

} // namespace

void cmdKVMERGEAPP() { notBuilt(L"KVMERGEAPP"); }
