// Private helper of the grid document's sources: the recording language and the one road of a
// recorded statement (the application's script line, with its terminator).
#pragma once

#include "CiMoxelApp.h"

namespace moxelgrid {

// Whether JScript is the recording language.
inline bool recordsJScript()
{
    CiMoxelApp* app = CiMoxelApp::Get();
    return app && app->m_bJavaScript;
}

inline void recordStatement(const CString& statement)
{
    if (CiMoxelApp* app = CiMoxelApp::Get())
        app->RecordScriptLine(statement, true);
}

} // namespace moxelgrid
