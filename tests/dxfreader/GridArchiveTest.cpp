// The snapshot grid of every shared ASCII sample (and of the reader's fixtures and the demonstration
// drawing) stored in its archive form, loaded back and compared cell by cell.
#include <gtest/gtest.h>
#include "ArchiveSupport.h"
#include "CiMoxelAgent.h"
#include "GridCells.h"
#include "MoxelDxfReader.h"
#include "TestSupport.h"
#include "kvmodal.h"

#include <map>
#include <string>
#include <vector>

namespace {

// Every DXF file under folder + relative, recursively, as paths relative to folder.
void dxfFiles(const std::wstring& folder, const std::wstring& relative, std::vector<std::wstring>* out)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + relative + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            dxfFiles(folder, relative + name + L"\\", out);
        else if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".dxf") == 0)
            out->push_back(relative + name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

// Samples whose grid cannot be made, each with its reason; any other that fails to read fails the test.
const std::map<std::wstring, const char*> kNotReadable = {
    {L"ezdxf\\integration_tests\\data\\bin_dxf_r14.dxf", "binary DXF"},
    {L"ezdxf\\integration_tests\\data\\recover01.dxf", "damaged: SECTION expected at line 1157"},
};

struct Quiet {
    Quiet()
    {
        *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
        CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t*, bool, bool, bool, bool, bool) {};
        KvModal::Install();
    }
    ~Quiet()
    {
        KvModal::Remove();
        *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
    }
};

bool readGrid(const std::wstring& path, IRbl* rows, IRbl* columns)
{
    CiMoxelDxfReader::resetSettings();
    CiMoxelDxfReader::m_sCurrentFile = path.c_str();
    IRb link;
    return CiMoxelDxfReader::DataLoadDxf(rows, columns, &link);
}

// The first difference of a table and its archive form loaded back; empty when there is none.
std::string roundTrip(IRbl& table)
{
    std::string bytes = storeBytes(table);
    IRbl back;
    if (loadBytes(back, bytes) != -1)
        return "does not load back";
    std::string diff = kvtest::firstDifference(table, back);
    if (diff.empty() && storeBytes(back) != bytes)
        diff = "stores different bytes the second time";
    return diff;
}

} // namespace

TEST(GridArchive, EverySampleGridRoundTrips)
{
    Quiet quiet;
    std::vector<std::wstring> files;
    dxfFiles(kvtest::samplesFolder(), L"", &files);
    const std::wstring fixtures = kvtest::testData(L"tests\\fixtures\\dxfreader\\");
    dxfFiles(fixtures, L"", &files);
    files.push_back(L"..\\fuzz-repro\\base-demo-A.dxf"); // the demonstration's drawing
    int compared = 0;
    for (const std::wstring& name : files) {
        std::wstring path = (name.find(L'\\') == std::wstring::npos ? fixtures : kvtest::samplesFolder()) + name;
        SCOPED_TRACE(static_cast<const char*>(CW2A(name.c_str(), CP_UTF8)));
        IRbl rows, columns;
        bool read = readGrid(path, &rows, &columns);
        if (kNotReadable.count(name)) {
            EXPECT_FALSE(read) << "now reads: take it off the list of samples without a grid";
            printf("[ SKIPPED  ] %ls: %s\n", name.c_str(), kNotReadable.at(name));
            continue;
        }
        ASSERT_TRUE(read);
        EXPECT_EQ(roundTrip(rows), "");
        EXPECT_EQ(roundTrip(columns), "");
        ++compared;
    }
    EXPECT_GE(compared, 29); // 25 samples, 3 fixtures and the demonstration drawing
}
