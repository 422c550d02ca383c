#include "DxfFileAgent.h"

#include "CiMoxelDwgEngine.h"
#include "MoxelDwgDxfText.h"
#include "CiMoxelEngine.h"
#include "MoxelDxfReader.h"
#include "PrintMessage.h"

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
    return path.GetLength() > ext.GetLength() && path.Right(ext.GetLength()).CompareNoCase(ext) == 0;
}

IRbl DxfFileAgent::linkFor(const wchar_t* dxfPath)
{
    IRbl links;
    links.append(IRb(2, dxfPath, 4, dxfPath, RTNONE));
    return links;
}

bool DxfFileAgent::readDxf(const wchar_t* path, IRbl* links, IRbl* rows, IRbl* columns)
{
    IRbl own;
    IRbl* target = links ? links : &own;
    target->empty();
    target->append(IRb(2, path, 4, path, RTNONE));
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
    if (dxf.IsEmpty()) {
        PrintMessage(fmt1(L"Cannot read %s: the DXF file agent reads DXF files only.", drawing), true, false, true);
        return false;
    }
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
    CString temp = path + L".kvtmp";
    HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    ok = CloseHandle(file) && ok;
    if (ok)
        ok = MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING) != 0;
    if (!ok)
        DeleteFileW(temp);
    return ok;
}

bool DxfFileAgent::writeDxf(const wchar_t* path, const IRbl& rows, const IRbl& columns, const wchar_t* copy)
{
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
    if (!drawing.IsEmpty() && !drawingIsDxf) {
        PrintMessage(fmt1(L"Cannot write %s: the DXF file agent has no DWG converter.", drawing), true, false, true);
        return false;
    }
    if (dxf.IsEmpty())
        dxf = drawing;
    if (dxf.IsEmpty()) {
        PrintMessage(L"Cannot write the drawing: the link names no DXF file.", true, false, true);
        return false;
    }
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
