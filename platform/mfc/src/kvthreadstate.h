// Inside the framework: the thread object of the calling thread.
#pragma once

class CWinThread;

void kvSetCurrentThread(CWinThread* thread);
CWinThread* kvCurrentThread();
