// The host services that the library hands the drawing database engine, and its file-finder policy.
#include "KvHostApp.h"
#include <windows.h>
#include <cwchar>
#include "aced.h"

namespace {

// The two object enabler modules whose loading the library prevents (flag kRefuseEnablers).
constexpr const wchar_t* kEnablerModules[] = {L"AcGeomentObj.dbx", L"acismobj25.dbx"};

int g_initFlags = 0;
bool g_cleanEnd = false;

class KvHostApp final : public AcDbHostApplicationServices {
public:
    KvHostApp() : AcDbHostApplicationServices(true, nullptr) {}
    ~KvHostApp() override = default;

    Acad::ErrorStatus findFile(wchar_t* fullPathOut, int bufferLength, const wchar_t* fileName, AcDbDatabase*,
                               int) override;
    bool notifyCorruptDrawingFoundOnOpen(AcDbObjectId, Acad::ErrorStatus) override;
};

Acad::ErrorStatus KvHostApp::findFile(wchar_t* fullPathOut, int bufferLength, const wchar_t* fileName,
                                      AcDbDatabase*, int)
{
    if (fullPathOut && bufferLength > 0)
        fullPathOut[0] = L'\0';
    if ((g_initFlags & kvdbx::kRefuseEnablers) && kvdbx::isEnablerRequest(fileName))
        return Acad::eFileNotFound;
    if (!(g_initFlags & kvdbx::kResolveByExistence))
        return Acad::eOk;
    if (!fileName || !*fileName || !kvdbx::isExistingFile(fileName))
        return Acad::eFileNotFound;
    size_t length = wcslen(fileName);
    // A cut path would name another file: refuse rather than answer it.
    if (!fullPathOut || bufferLength <= 0 || length >= size_t(bufferLength))
        return Acad::eBufferTooSmall;
    wmemcpy(fullPathOut, fileName, length + 1);
    return Acad::eOk;
}

// Going on would convert a drawing whose content is known to be damaged as if it were sound.
bool KvHostApp::notifyCorruptDrawingFoundOnOpen(AcDbObjectId, Acad::ErrorStatus)
{
    acutPrintf(L"\nCorrupt drawing detected!\n");
    return false;
}

KvHostApp g_hostApp;

} // namespace

namespace kvdbx {

bool isExistingFile(const wchar_t* path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool isEnablerRequest(const wchar_t* name)
{
    if (!name)
        return false;
    const wchar_t* base = name;
    for (const wchar_t* p = name; *p; ++p)
        if (*p == L'\\' || *p == L'/' || *p == L':')
            base = p + 1;
    if (!*base)
        return false;
    for (const wchar_t* module : kEnablerModules)
        if (_wcsicmp(base, module) == 0)
            return true;
    return false;
}

bool hostStart(int flags)
{
    if (acdbSetHostApplicationServices(&g_hostApp) != Acad::eOk)
        return false;
#if KV_ACAD_RELEASE == 19
    Acad::ErrorStatus valid = acdbValidateSetup(1033ul);
#else
    Acad::ErrorStatus valid = acdbValidateSetup(AcLocale(L"en", L"us"));
#endif
    if (valid != Acad::eOk)
        return false;
    g_initFlags = flags;
    return true;
}

bool hostEnd()
{
    g_cleanEnd = true;
    return false;
}

bool cleanEnd()
{
    return g_cleanEnd;
}

} // namespace kvdbx
