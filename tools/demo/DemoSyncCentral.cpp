// korvane-demo ws central: Sync Central's Sync Now as the drawing agent runs it (the tracking summary,
// the task dialog answered by its default command, the listing of changed files and the sync of every
// tracked project), timed from the command to its end. It ends as the plug-in's hand-over of the sync
// does: with the exit code of what the sync came to (0 done, 1 failed or cancelled, 2 incomplete, 3
// conflicts left), said on its last line.
#include "DemoWorkshare.h"
#include "CiMoxelAgentDwg.h"
#include "CiMoxelEngine.h"
#include "rb.h"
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
    const IRb answer = agent.Automation(L"Command", IRb(L"KVSHARE"), IRb(L""));
    QueryPerformanceCounter(&end);
    double seconds = double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    // The Sync Now handler lets its dialog show the finished bar for one second before it closes, and
    // the sync it runs waits one second after its progress reaches its end: two seconds of nothing.
    printf("Sync Central took %.3f s (%.3f s without the closing pause, %.3f s without both pauses)\n", seconds,
           seconds - 1.0, seconds - 2.0);
    for (int i = 0; i < KvModal::GetCount(); ++i)
        printf("    %s\n", static_cast<const char*>(CW2A(KvModal::GetRecord(i).text, CP_UTF8)));
    KvModal::Remove();
    // The agent answers the sync's exit code; no answer is no sync.
    const int code = !answer.isempty() && answer.type() == RTLONG ? static_cast<int>(long(answer)) : 1;
    static const char* const kEnds[] = {"done", "failed or cancelled", "incomplete", "conflicts left for review"};
    printf("Sync Central ended: %s (exit code %d)\n", code >= 0 && code <= 3 ? kEnds[code] : "failed", code);
    return code;
}
