// Reads one DXF file into a snapshot with the drawing agent's reader and writes the snapshot back as
// DXF text (lines ending in CR LF, in the drawing's encoding) to a second file; check_dxfout_ezdxf.py
// reads the result with an independent DXF library. Exit code 0 after a write, 1 on a failure, 2 on a
// usage error.
#include "CiMoxelAgent.h"
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgDxfText.h"
#include "MoxelDxfReader.h"
#include "kvmodal.h"
#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: dxfwrite IN.dxf OUT.dxf\n");
        return 2;
    }
    KvModal::SetBatch(true);
    CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t* t, bool, bool, bool, bool, bool) {
        CW2A utf8(t, CP_UTF8);
        fprintf(stderr, "%s\n", static_cast<const char*>(utf8));
    };
    CiMoxelDxfReader::resetSettings();
    CiMoxelDxfReader::m_sCurrentFile = argv[1];
    IRbl rows, columns;
    IRb link;
    if (!CiMoxelDxfReader::DataLoadDxf(&rows, &columns, &link))
        return 1;
    CStringArray lines;
    std::string text;
    if (!CiMoxelDwgEngine::dataDxfLines(&lines, &rows, &columns) ||
        !kvdwg::dxfFileBytes(&text, lines, kvdwg::dxfTextEncoding(&rows, &columns)))
        return 1;
    FILE* out = _wfopen(argv[2], L"wb");
    if (!out)
        return 1;
    bool ok = fwrite(text.data(), 1, text.size(), out) == text.size();
    ok = fclose(out) == 0 && ok;
    return ok ? 0 : 1;
}
