// What the recording drawing library saw, and what it answers; shared by the library and the tests.
#pragma once

#include <cstdint>

struct RxRecord {
    // Set by the test before a call.
    bool initAnswer = true;
    bool failNextInit = false;   // set at load when KVCONV_FIRST_INIT_FAILS is in the environment
    bool dxfinAnswer = true;
    int dxfinStatus = 0;
    bool dxfoutAnswer = true;
    int dxfoutStatus = 0;
    uint64_t seedBefore = 0;
    uint64_t seedAfter = 0;
    // Seen by the library.
    int loads = 0;
    int initCalls = 0;
    int initFlags = -1;
    int termCalls = 0;
    int dxfinCalls = 0;
    int dxfoutCalls = 0;
    int dependency = 0;          // the answer of the DLL it imports (found only in AutoCAD's folder)
    wchar_t folderAtLoad[260] = {};
    wchar_t folderAtInit[260] = {};
    wchar_t dxfinDrawing[260] = {};
    wchar_t dxfinBackup[260] = {};
    bool dxfinTemp = false;
    bool dxfinRename = false;
    int lastErrname = 12345;
};

// The record, from the loaded library (export "kvrec").
using KvRecFn = RxRecord* (*)();
