// Package files: the header and member sizes read as the Open Package dialog reads them, then every
// member unpacked. Whatever the input, nothing may be written outside the output folder, and a
// failed unpack leaves the output folder as it was.
#include "Targets.h"

#include <CiMoxelPackage.h>
#include <FolderNames.h>

#include <algorithm>

namespace kvfuzz {

namespace {

void emptyFolder(const std::wstring& folder)
{
    for (const std::wstring& n : kvtest::namesInFolder(folder, true))
        DeleteFileW((folder + n).c_str());
}

class PackageTarget : public Target {
public:
    ~PackageTarget() override
    {
        if (m_root.empty())
            return;
        emptyFolder(m_out);
        RemoveDirectoryW(m_out.c_str());
        emptyFolder(m_root);
        RemoveDirectoryW(m_root.c_str());
    }
    const char* name() const override { return "package"; }
    const wchar_t* extension() const override { return L".qvz"; }
    bool prepare(const Folders& folders) override
    {
        m_root = folders.work + L"package\\";
        m_out = m_root + L"out\\";
        CreateDirectoryW(m_root.c_str(), nullptr);
        CreateDirectoryW(m_out.c_str(), nullptr);
        // Seeds written by the package writer itself: a key and a startup file, a member of two
        // blocks and an empty one, and the smallest package.
        const struct {
            const char* name;
            std::vector<std::pair<std::wstring, std::string>> members;
            const char* key;
        } made[] = {
            {"two members with key", {{L"plan.kvg", "0\r\nSECTION\r\n2\r\nHEADER\r\n0\r\nENDSEC\r\n"}, {L"a.vbs", "MsgBox 1"}}, "Key"},
            {"two blocks and empty", {{L"big.txt", std::string(48100, 'x') + "tail"}, {L"empty.dat", ""}}, ""},
            {"one byte", {{L"b", "b"}}, ""},
        };
        for (const auto& m : made) {
            CStringArray paths;
            for (const auto& member : m.members) {
                std::wstring path = m_root + member.first;
                if (!writeBytes(path, member.second))
                    return false;
                paths.Add(path.c_str());
            }
            std::wstring package = m_root + L"seed.qvz";
            if (!WritePackage(package.c_str(), paths, paths[0], m.key, "", "2026-12-14 10:00:00", 0x12345678))
                return false;
            seeds.push_back({m.name, readBytes(package), true, std::wstring()});
            emptyFolder(m_root);
        }
        return true;
    }
    std::string run(const std::string& input, const Seed&) override
    {
        std::wstring package = m_root + L"input.qvz";
        if (!writeBytes(package, input))
            return "the input cannot be written";
        emptyFolder(m_out);
        CStringArray members;
        CString startup;
        CStringA key, second, stamp;
        DWORD checksum = 0;
        uint32_t total = 0;
        ReadPackage(package.c_str(), members, startup, key, second, stamp, checksum, total);
        bool unpacked = UnpackPackage(package.c_str(), m_out.c_str());
        std::vector<std::wstring> root = kvtest::namesInFolder(m_root, true);
        if (root != std::vector<std::wstring>{L"input.qvz", L"out"})
            return "a file was written beside the output folder";
        std::vector<std::wstring> out = kvtest::namesInFolder(m_out, true);
        if (!unpacked && !out.empty())
            return "a failed unpack left files in the output folder";
        for (const std::wstring& n : out)
            if (!IsPlainMemberName(n.c_str()) || n.rfind(L"~qvz", 0) == 0)
                return "the output folder holds a file that is no member";
        return std::string();
    }

private:
    std::wstring m_root;
    std::wstring m_out;
};

} // namespace

std::unique_ptr<Target> makePackageTarget()
{
    return std::make_unique<PackageTarget>();
}

} // namespace kvfuzz
