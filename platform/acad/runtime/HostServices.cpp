// The host application services the database asks for files, and the engine's set-up.
#include "Runtime.h"

namespace {

// Borrowed pointer: acdbSetHostApplicationServices stores it and nothing here deletes it. It is
// null until a host sets one, and again once that object is destroyed.
AcDbHostApplicationServices* g_services = nullptr;

bool isFile(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring currentFolder()
{
    // With no buffer the call returns the size needed including the terminator; the second call
    // returns the length without it, so the resize drops the spare character. For C:\Work that is
    // 8, then 7.
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(n, L'\0');
    n = GetCurrentDirectoryW(n, folder.data());
    folder.resize(n);
    return folder;
}

} // namespace

std::wstring kvrt::programFolder()
{
    wchar_t path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring folder(path, n);
    size_t slash = folder.find_last_of(L"\\/");
    // The result has no trailing separator: C:\App\host.exe gives C:\App, so findFile adds its own
    // before the name.
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
}

AcLocale::AcLocale(const wchar_t* language, const wchar_t* country)
{
    // The limit of 8 counts the terminator, so at most seven characters of each name are kept; a
    // null name becomes empty.
    lstrcpynW(m_language, language ? language : L"", 8);
    lstrcpynW(m_country, country ? country : L"", 8);
}

AcDbHostApplicationServices::AcDbHostApplicationServices(bool, void*) {}

AcDbHostApplicationServices::~AcDbHostApplicationServices()
{
    // Destroying an object that is not the registered one must leave the registered one in place.
    if (g_services == this) g_services = nullptr;
}

Acad::ErrorStatus AcDbHostApplicationServices::findFile(wchar_t* fullPathOut, int bufferLength, const wchar_t* fileName,
                                                        AcDbDatabase*, int)
{
    if (!fullPathOut || bufferLength <= 0 || !fileName || !*fileName) return Acad::eInvalidInput;
    fullPathOut[0] = L'\0';
    std::wstring name = fileName;
    std::vector<std::wstring> candidates{name};
    // A bare name (or one with a leading separator, as enabler requests have) in the two folders.
    std::wstring bare = name.substr(name.find_first_not_of(L"\\/") == std::wstring::npos ? name.size()
                                                                                         : name.find_first_not_of(L"\\/"));
    // Only a name without a folder or drive gets the two extra places: \a.dwg is also tried as
    // a.dwg in both, while sub\a.dwg is tried just as given.
    if (!bare.empty() && bare.find_first_of(L"\\/:") == std::wstring::npos) {
        candidates.push_back(currentFolder() + L"\\" + bare);
        candidates.push_back(kvrt::programFolder() + L"\\" + bare);
    }
    for (const std::wstring& candidate : candidates) {
        if (!isFile(candidate)) continue;
        // The first file that exists decides: a short buffer ends the search instead of trying the
        // next folder, and the output stays empty. A path of 10 characters needs a buffer of 11.
        if (candidate.size() >= (size_t)bufferLength) return Acad::eBufferTooSmall;
        wmemcpy(fullPathOut, candidate.c_str(), candidate.size() + 1);
        return Acad::eOk;
    }
    return Acad::eFileNotFound;
}

AcDbDatabase* AcDbHostApplicationServices::workingDatabase() const { return m_working; }

void AcDbHostApplicationServices::setWorkingDatabase(AcDbDatabase* database) { m_working = database; }

bool AcDbHostApplicationServices::notifyCorruptDrawingFoundOnOpen(AcDbObjectId, Acad::ErrorStatus) { return false; }

Acad::ErrorStatus acdbSetHostApplicationServices(AcDbHostApplicationServices* services)
{
    if (!services) return Acad::eInvalidInput;
    g_services = services;
    return Acad::eOk;
}

AcDbHostApplicationServices* acdbHostApplicationServices() { return g_services; }

Acad::ErrorStatus acdbValidateSetup(const AcLocale& locale)
{
    bool english = kvrt::sameName(locale.language(), L"en") && kvrt::sameName(locale.country(), L"us");
    return english ? Acad::eOk : Acad::eInvalidInput;
}

Acad::ErrorStatus acdbValidateSetup(unsigned long lcid) { return lcid == 1033 ? Acad::eOk : Acad::eInvalidInput; }
