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
    // The program has its frame on the desktop before anyone clicks Sync Now; the desktop that this
    // process would make for its first window (under Wine a process of its own) is made untimed.
    GetDesktopWindow();
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    agent.OnCmdMsg(41434, 0, nullptr, nullptr);
    QueryPerformanceCounter(&end);
    double seconds = double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    // The Sync Now handler lets its dialog show the finished bar for one second before it closes, and
    // the sync it runs waits one second after its progress reaches its end: two seconds of nothing.
    printf("Sync Central took %.3f s (%.3f s without the closing pause, %.3f s without both pauses)\n", seconds,
           seconds - 1.0, seconds - 2.0);
    for (int i = 0; i < KvModal::GetCount(); ++i)
        printf("    %s\n", static_cast<const char*>(CW2A(KvModal::GetRecord(i).text, CP_UTF8)));
    KvModal::Remove();
    return 0;
}
