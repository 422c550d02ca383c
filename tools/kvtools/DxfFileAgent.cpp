/*
 * Moves snapshot grids between row and column lists and DXF files, with the first row of a link
 * table naming the files. DataLoad and readDxf both end in loadLink, which chooses the DXF, fills
 * the lists and puts the link row back. DataWrite goes by the same row either straight to writeDxf
 * or through writeDrawing, which makes the DXF first and then has the engine convert it. Some
 * state is the engine's own: DataWrite obeys CiMoxelEngine::m_fUpdateType, which must be set
 * before the call, and writePatch hands its inputs over in CiMoxelDwgEngine's fields.
 */
#include "DxfFileAgent.h"

#include "CiDxRepo.h"
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgDxfText.h"
#include "CiMoxelEngine.h"
#include "MoxelDxfReader.h"
#include "PrintMessage.h"
#include "ifu.h"

#include <string>

namespace {

CString fmt1(const wchar_t* format, const wchar_t* a, const wchar_t* b = L"")
{
    CString s;
    s.Format(format, a, b);
    return s;
}

// The link row (first row of the properties table), created when the table is empty.
IRb* linkRow(IRbl* links, IRb* holder)
{
    // With no table or no row the holder stays as the caller made it, so linkText finds neither
    // path and gives empty strings.
    if (links && !links->isempty()) {
        links->top();
        *holder = links->get();
    }
    return holder;
}

void storeLink(IRbl* links, const IRb& link)
{
    if (!links)
        return;
    if (links->isempty()) {
        links->append(link);
        return;
    }
    links->setat(0, link);
}

CString linkText(const IRb& link, int code)
{
    if (!link.bfind(code))
        return CString();
    IRb value = link.find(code);
    const wchar_t* text = static_cast<const wchar_t*>(value);
    return text ? CString(text) : CString();
}

} // namespace

DxfFileAgent::DxfFileAgent()
{
    CiMoxelDwgEngine::m_pAgent = this;
}

DxfFileAgent::~DxfFileAgent()
{
    // Cleared only while they still point here, so that destroying an older agent does not unhook
    // a newer one, and neither field keeps the address of a destroyed object.
    if (CiMoxelDwgEngine::m_pAgent == this)
        CiMoxelDwgEngine::m_pAgent = nullptr;
    if (CiMoxelEngine::m_pAgent == this)
        CiMoxelEngine::m_pAgent = nullptr;
}

CString DxfFileAgent::GetName()
{
    return L"DxfFileAgent";
}

CString DxfFileAgent::GetFileFilter(const wchar_t*, CString* typeName, CString* defaultType)
{
    if (typeName)
        *typeName = L"DXF drawing";
    if (defaultType)
        *defaultType = L"dxf";
    return L"DXF files (*.dxf)|*.dxf|";
}

bool DxfFileAgent::NewDocument(CDocument*, IRbl*, IRbl*, CString*, CString*, CString*)
{
    PrintMessage(L"The DXF file agent makes no documents.", true, false, true);
    return false;
}

bool DxfFileAgent::hasExtension(const CString& path, const wchar_t* extension)
{
    CString ext(extension);
    // The extension comes with its dot, and a path that is nothing but the extension does not
    // count: "A.DXF" matches ".dxf" (5 > 4, case ignored), ".dxf" alone does not.
    return path.GetLength() > ext.GetLength() && path.Right(ext.GetLength()).CompareNoCase(ext) == 0;
}

IRbl DxfFileAgent::linkFor(const wchar_t* path)
{
    IRbl links;
    links.append(linkRowFor(path));
    return links;
}

// A DXF file is its own drawing; another drawing (a DWG) has no DXF yet: its export is made on read.
IRb DxfFileAgent::linkRowFor(const wchar_t* path)
{
    return hasExtension(path, L".dxf") ? IRb(2, path, 4, path, RTNONE) : IRb(2, path, 4, L"", RTNONE);
}

bool DxfFileAgent::readDxf(const wchar_t* path, IRbl* links, IRbl* rows, IRbl* columns)
{
    IRbl own;
    IRbl* target = links ? links : &own;
    target->empty();
    target->append(linkRowFor(path));
    return loadLink(target, rows, columns);
}

bool DxfFileAgent::DataLoad(CDocument*, IRbl* links, IRbl* rows, IRbl* columns)
{
    return loadLink(links, rows, columns);
}

bool DxfFileAgent::loadLink(IRbl* links, IRbl* rows, IRbl* columns)
{
    if (!rows || !columns)
        return false;
    IRb holder;
    IRb* link = linkRow(links, &holder);
    CString drawing = linkText(*link, 2);
    CString dxf = linkText(*link, 4);
    if (dxf.IsEmpty() && hasExtension(drawing, L".dxf"))
        dxf = drawing;
    if (hasExtension(drawing, L".kvg") || hasExtension(drawing, L".dxg") || hasExtension(dxf, L".kvg") ||
        hasExtension(dxf, L".dxg"))
        return false; // a snapshot file is loaded by the program, not by an agent
    // A drawing of another kind (a DWG) is read through its DXF export, made by the converter the
    // engine's settings name.
    if (dxf.IsEmpty() && (drawing.IsEmpty() || !CiDxRepo::dxout(drawing, &dxf)))
        return false;
    // Emptied only once a DXF is settled, so the refusals above leave the caller's grid as it was;
    // a reader failure after this point does not.
    rows->empty();
    columns->empty();
    // With options of the read's own: the demo reads the two drawings of a patch at once.
    if (!CiMoxelDxfReader::DataLoadDxfFile(dxf, rows, columns, link))
        return false;
    storeLink(links, *link);
    return true;
}

bool DxfFileAgent::writeBytes(const CString& path, const std::string& bytes)
{
    // Beside the target, hence on the same volume: MoveFileExW is not given MOVEFILE_COPY_ALLOWED
    // and could not move it to another one.
    CString temp = path + L".kvtmp";
    HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    // CloseHandle stands first so that the handle is closed even after a failed write. The file
    // was opened without sharing, so it has to be closed before the move below can rename it.
    ok = CloseHandle(file) && ok;
    if (ok)
        ok = MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING) != 0;
    if (!ok)
        DeleteFileW(temp);
    return ok;
}

bool DxfFileAgent::writeDxf(const wchar_t* path, const IRbl& rows, const IRbl& columns, const wchar_t* copy)
{
    // The whole text is made before a file is touched. path is replaced before copy is tried, so
    // when only copy fails, path already has the new content.
    std::string text;
    if (!kvdwg::dxfGridBytes(&text, &rows, &columns))
        return false;
    for (const wchar_t* target : {path, copy}) {
        if (target && !writeBytes(target, text)) {
            PrintMessage(fmt1(L"Could not write %s.", target), true, false, true);
            return false;
        }
    }
    return true;
}

bool DxfFileAgent::DataWrite(CDocument*, IRbl* links, IRbl* rows, IRbl* columns)
{
    if (!rows || !columns)
        return false;
    auto mode = CiMoxelEngine::m_fUpdateType;
    if (mode != eUpdate && mode != eView && mode != eWriteDxf && mode != eValidate) {
        PrintMessage(L"The DXF file agent writes drawings only in the update, view and validate modes.", true,
                     false, true);
        return false;
    }
    IRb holder;
    IRb* link = linkRow(links, &holder);
    CString drawing = linkText(*link, 2);
    CString dxf = linkText(*link, 4);
    bool drawingIsDxf = hasExtension(drawing, L".dxf");
    // Only a non-empty group 2 of another kind takes the converter route; an empty one falls
    // through to the DXF of group 4.
    if (!drawing.IsEmpty() && !drawingIsDxf)
        return writeDrawing(drawing, dxf, *rows, *columns, mode == eValidate);
    if (dxf.IsEmpty())
        dxf = drawing;
    if (dxf.IsEmpty()) {
        PrintMessage(L"Cannot write the drawing: the link names no DXF file.", true, false, true);
        return false;
    }
    // Group 4 "a.dxf" with group 2 "A.DXF" is one file and is written once; with "b.dxf" in group
    // 2, a.dxf is written first and then b.dxf.
    bool second = drawingIsDxf && drawing.CompareNoCase(dxf) != 0;
    if (!writeDxf(dxf, *rows, *columns, second ? drawing.GetString() : nullptr))
        return false;
    if (mode == eValidate) {
        IRbl checkRows, checkColumns;
        if (!readDxf(dxf, nullptr, &checkRows, &checkColumns)) {
            PrintMessage(fmt1(L"Cannot validate %s.", dxf), true, false, true);
            return false;
        }
    }
    return true;
}

bool DxfFileAgent::writeDrawing(const CString& drawing, CString dxf, const IRbl& rows, const IRbl& columns,
                                bool validateOnly)
{
    // dxf is a copy, so the name that init fills in is used here and not put back into the link.
    if (dxf.IsEmpty() && !CiDxRepo::init(drawing, &dxf, nullptr, true))
        return false;
    if (!writeDxf(dxf, rows, columns))
        return false;
    // The converter reads the DXF back and, unless only validating, saves it as the drawing (keeping
    // a backup of the drawing it replaces).
    int status = 0;
    CStringA error;
    if (CiMoxelDwgEngine::dxfin(dxf, validateOnly ? nullptr : drawing.GetString(), &status, &error, false))
        return true;
    CString detail;
    detail.Format(L"Cannot write %s from %s (status %d): %S", drawing.GetString(), dxf.GetString(), status,
                  error.GetString());
    PrintMessage(detail, true, false, true);
    return false;
}

bool DxfFileAgent::writePatch(const wchar_t* from, const wchar_t* to, const wchar_t* patch, IRbl* rowsTo,
                              IRbl* columnsTo)
{
    IRbl linksFrom, rowsFrom, columnsFrom, linksTo;
    // A null rowsTo or columnsTo makes the second read return false, so the copies below do not
    // dereference it.
    if (!readDxf(from, &linksFrom, &rowsFrom, &columnsFrom) || !readDxf(to, &linksTo, rowsTo, columnsTo))
        return false;
    // The engine consumes the edited side's lists: it works on copies.
    IRbl rows = *rowsTo, columns = *columnsTo;
    CStringArray lines;
    CiMoxelDwgEngine::clearData();
    CiMoxelDwgEngine::m_pasCmd = &lines;
    CiMoxelDwgEngine::m_sBaseFile = from;
    CiMoxelDwgEngine::m_sDrawingFile = to;
    CiMoxelDwgEngine::m_sGridFile = to;
    CiMoxelEngine::m_iPatchFlag = 0x18FFFE;
    const bool made = CiMoxelDwgEngine::patch_dxg(rowsFrom, columnsFrom, linksFrom, rows, columns, linksTo);
    CiMoxelDwgEngine::clearData();
    // lines is local, so the engine must not keep its address after this method returns; the text
    // itself is still needed for the write below.
    CiMoxelDwgEngine::m_pasCmd = nullptr;
    if (!made || !ifuwritefile(patch, lines, true)) {
        PrintMessage(CString(L"Could not write the patch ") + patch);
        return false;
    }
    return true;
}
