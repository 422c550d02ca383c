// Reads one DXF file into a snapshot with the drawing agent's reader and audits it; prints
// "objects=N audit=OK|FAIL" (compare_ezdxf.py checks N against an independent tag count).
// Exit code 0 after a read, 1 when the read fails, 2 on a usage error.
#include "CiMoxelAgent.h"
#include "CiMoxelDwgEngine.h"
#include "MoxelDxfReader.h"
#include "kvmodal.h"
#include <cstdio>

namespace {

const wchar_t* g_phase = L"read: ";

void printUtf8(FILE* out, const CString& text)
{
    CW2A utf8(text, CP_UTF8);
    fprintf(out, "%s\n", static_cast<const char*>(utf8));
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: dxfcount FILE.dxf\n");
        return 2;
    }
    // No window: every box answers its default, every message goes to stderr marked with its phase.
    KvModal::SetBatch(true);
    CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t* t, bool, bool, bool, bool, bool) {
        printUtf8(stderr, CString(g_phase) + t);
    };

    CiMoxelDxfReader::resetSettings();
    CiMoxelDxfReader::m_sCurrentFile = argv[1];
    IRbl rows, columns;
    IRb link;
    if (!CiMoxelDxfReader::DataLoadDxf(&rows, &columns, &link)) {
        fprintf(stderr, "read failed\n");
        return 1;
    }
    const int objects = rows.count();

    g_phase = L"audit: ";
    IRbl props;
    props.append(link);
    CStringArray msgs;
    CiMoxelDwgEngine::clearData();
    const bool audit = CiMoxelDwgEngine::dxg_audit(&rows, &columns, &props, false, &msgs, false, true);
    for (INT_PTR i = 0; i < msgs.GetSize(); ++i)
        printUtf8(stderr, L"audit: " + msgs[i]);
    CiMoxelDwgEngine::clearData();

    printf("objects=%d audit=%s\n", objects, audit ? "OK" : "FAIL");
    return 0;
}
