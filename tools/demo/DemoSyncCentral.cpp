// korvane-demo ws central: Sync Central's Sync Now as the drawing agent runs it (the tracking summary,
// the task dialog answered by its default command, the listing of changed files and the sync of every
// tracked project), timed from the command to its end.
#include "DemoWorkshare.h"
#include "CiMoxelAgentDwg.h"
#include "CiMoxelEngine.h"
#include "iwnd.h"
#include "kvmodal.h"

#include <cstdio>

int cmdSyncCentral()
{
    CiMoxelAgentDwg agent;
    KvModal::Install();
    if (IsUserElevated(false)) {
        KvModal::Push(IDYES); // a process that runs elevated goes on
        IsUserElevated(true);
    }
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    agent.OnCmdMsg(41434, 0, nullptr, nullptr);
    QueryPerformanceCounter(&end);
    double seconds = double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    // The Sync Now handler lets its dialog show the finished bar for one second before it closes.
    printf("Sync Central took %.3f s (%.3f s without the closing pause)\n", seconds, seconds - 1.0);
    for (int i = 0; i < KvModal::GetCount(); ++i)
        printf("    %s\n", static_cast<const char*>(CW2A(KvModal::GetRecord(i).text, CP_UTF8)));
    KvModal::Remove();
    return 0;
}
