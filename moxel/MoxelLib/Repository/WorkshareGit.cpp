// The git engine slot of the worksharing sources.
#include "WorkshareGit.h"
#include "CiMoxelDwgEngine.h"

// The engine's slot is a protected static of the drawing engine; this accessor is the one way in.
struct GitSlot : CiMoxelDwgEngine {
    static KvGit** slot() { return &m_pgit; }
};

namespace workshare {

KvGit* gitEngine()
{
    KvGit** slot = GitSlot::slot();
    return CiMoxelDwgEngine::LoadGitEngine(slot) ? *slot : nullptr;
}

KvGit* gitLoaded()
{
    return *GitSlot::slot();
}

} // namespace workshare
