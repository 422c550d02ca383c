// Reads a DXF file into a snapshot with the drawing agent's reader and writes the snapshot back as
// DXF text (lines ending in CR LF, in the drawing's encoding) to a second file, for each pair of files
// named; check_dxfout_ezdxf.py reads the result with an independent DXF library and
// check_dxfout_sums.py pins its bytes. Exit code 0 after every write, 1 when one failed (the others
// are still written), 2 on a usage error.
#include "CiMoxelAgent.h"
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgDxfText.h"
#include "MoxelDxfReader.h"
#include "kvmodal.h"
#include <cstdio>
#include <string>

namespace {

// One drawing read and written back; false after a failure (its messages on stderr).
bool writeBack(const wchar_t* in, const wchar_t* out)
{
    CiMoxelDxfReader::resetSettings();
    CiMoxelDxfReader::m_sCurrentFile = in;
    IRbl rows, columns;
    IRb link;
    if (!CiMoxelDxfReader::DataLoadDxf(&rows, &columns, &link))
        return false;
    std::string text;
    if (!kvdwg::dxfGridBytes(&text, &rows, &columns))
        return false;
    FILE* file = _wfopen(out, L"wb");
    if (!file)
        return false;
    bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
    return fclose(file) == 0 && ok;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3 || argc % 2 == 0) {
        fprintf(stderr, "usage: dxfwrite IN.dxf OUT.dxf [IN.dxf OUT.dxf]...\n");
        return 2;
    }
    KvModal::SetBatch(true);
    CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t* t, bool, bool, bool, bool, bool) {
        CW2A utf8(t, CP_UTF8);
        fprintf(stderr, "%s\n", static_cast<const char*>(utf8));
    };
    bool ok = true;
    for (int a = 1; a + 1 < argc; a += 2)
        ok = writeBack(argv[a], argv[a + 1]) && ok;
    return ok ? 0 : 1;
}
