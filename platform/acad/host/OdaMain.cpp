// The converter stand-in: ODAFileConverter "input folder" "output folder" version type recurse audit
// [filter]. Converts every matching drawing of the input folder (and its sub folders with recurse 1)
// into <base>.<dxf|dwg> in the output folder, mirroring sub folders; failures are listed in a report
// file of the run in the output folder and on standard error.
#include <windows.h>
#include <shlwapi.h>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "acdb.h"
#include "HostWords.h"
#include "acstandin.h"

namespace {

using kvhost::statusName;
using kvhost::upper;

namespace fs = std::filesystem;

// Converts a folder of drawings named on the command line. wmain parses the arguments into one
// Job, lists the sources in full before anything is written, so new output files do not join the
// list, and passes each source through convert, where an empty string means success. Text printed
// by the database gathers in g_messages, which takeMessages empties once per drawing, on success
// and on failure alike, so that no drawing reports another's messages. The exit code is 0 when
// nothing failed, 1 when a drawing failed, and 2 when the arguments or the output folder cannot be
// used.
struct Job {
    fs::path input;
    fs::path output;
    AcDb::AcDbDwgVersion version = AcDb::kDHL_1032;
    bool dxf = true;
    bool recurse = false;
    bool audit = false;
    std::wstring filter = L"*.DWG;*.DXF";
};

void say(DWORD stream, const std::wstring& text)
{
    // The first call only measures: UTF-8 may need more bytes than the text has characters. With
    // an explicit length no terminating null is counted, and empty text gives 0 bytes, so just the
    // line end is written.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
    bytes += "\r\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(stream), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

bool flag(const std::wstring& text, bool& value)
{
    // value stays untouched when the text is neither 0 nor 1.
    if (text != L"0" && text != L"1")
        return false;
    value = text == L"1";
    return true;
}

// Only the formats the drawing database writes; the converter's other versions are refused.
bool version(const std::wstring& text, AcDb::AcDbDwgVersion& value)
{
    std::wstring name = upper(text);
    if (name == L"ACAD2018")
        value = AcDb::kDHL_1032;
    else if (name == L"ACAD2013")
        value = AcDb::kDHL_1027;
    else if (name == L"ACAD12")
        value = AcDb::kDHL_1009;
    else
        return false;
    return true;
}

bool parse(int argc, wchar_t** argv, Job& job, std::wstring& error)
{
    // argc counts the program name too: six required arguments make 7, and the optional filter
    // makes 8.
    if (argc < 7 || argc > 8) {
        error = L"Usage: ODAFileConverter \"input folder\" \"output folder\" version type recurse audit [filter]";
        return false;
    }
    std::error_code ec;
    // Absolute paths let sameFile compare source and target as text, even when one folder was
    // typed relative.
    job.input = fs::absolute(argv[1], ec);
    job.output = fs::absolute(argv[2], ec);
    std::wstring type = upper(argv[4]);
    // The first check that fails supplies the message. version and flag also store their results
    // in job as they run, so the Release 12 check has to come after the version check.
    if (!fs::is_directory(job.input, ec))
        error = L"The input folder does not exist: " + std::wstring(argv[1]);
    else if (!version(argv[3], job.version))
        error = L"Version not supported: " + std::wstring(argv[3]) + L" (ACAD2018, ACAD2013, ACAD12)";
    else if (type != L"DXF" && type != L"DWG")
        error = L"Type not supported: " + std::wstring(argv[4]) + L" (DXF, DWG)";
    else if (!flag(argv[5], job.recurse) || !flag(argv[6], job.audit))
        error = L"Recurse and audit are 0 or 1.";
    else if (job.version == AcDb::kDHL_1009 && type == L"DWG")
        error = L"Release 12 is written as DXF only.";
    if (!error.empty())
        return false;
    job.dxf = type == L"DXF";
    // An empty filter argument keeps the default patterns.
    if (argc == 8 && argv[7][0])
        job.filter = argv[7];
    return true;
}

bool sameFile(const fs::path& a, const fs::path& b)
{
    // Compares normalized text without regard to case and without touching the disk, so the target
    // need not exist yet. C:\a\.\X.dxf and c:\a\x.DXF count as the same file.
    return CompareStringOrdinal(a.lexically_normal().c_str(), -1, b.lexically_normal().c_str(), -1, TRUE) ==
           CSTR_EQUAL;
}

std::wstring convertOne(const Job& job, const fs::path& source, const fs::path& target)
{
    // Happens when the output folder is the input folder and the type matches the source's
    // extension. Without this check the write would go over the source.
    if (sameFile(source, target))
        return L"the output would replace its input";
    auto database = std::make_unique<AcDbDatabase>(false, true);
    try {
        std::wstring ext = upper(source.extension().wstring());
        // Only the extension picks the reader: whatever else the filter lets through is read as a
        // container.
        Acad::ErrorStatus status = ext == L".DXF" ? database->readDxfFile(source.c_str())
                                                  : database->readDwgFile(source.c_str());
        if (status != Acad::eOk)
            return L"cannot be read (" + statusName(status) + L")";
        // The number of errors found is not used: findings are printed and do not make the
        // conversion fail.
        if (job.audit)
            database->audit(true);
        // Mirrored sub folders may not exist yet. Passing ec keeps a failure here from throwing a
        // filesystem error, which the handlers below do not catch.
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        status = job.dxf ? database->dxfOut(target.c_str(), 16, job.version)
                         : database->saveAs(target.c_str(), false, job.version);
        if (status != Acad::eOk)
            return L"cannot be written (" + statusName(status) + L")";
    } catch (const AcDbStandinFault& fault) {
        // Turning the fault into text lets the loop in wmain go on with the next drawing.
        return L"failed (" + statusName(fault.status()) + L")";
    } catch (const std::bad_alloc&) {
        return L"failed (out of memory)";
    }
    return {};
}

// What the database prints while one drawing is converted (its reasons, the audit's findings).
std::wstring g_messages;

void collect(const wchar_t* text, void*)
{
    g_messages += text;
}

// The collected messages as one line.
std::wstring takeMessages()
{
    std::wstring text;
    for (wchar_t c : g_messages)
        text += c == L'\n' || c == L'\r' ? L' ' : c;
    g_messages.clear();
    size_t first = text.find_first_not_of(L' ');
    // With the line ends turned into blanks, "\nA\nB\n" has become " A B " and is returned as "A
    // B". Text of line ends alone gives an empty string, so callers can test for empty.
    return first == std::wstring::npos ? std::wstring() : text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

std::wstring withMessages(const std::wstring& failure)
{
    std::wstring messages = takeMessages();
    return messages.empty() ? failure : failure + L": " + messages;
}

// One drawing: read (DXF by extension, else the container), audited on request, written.
std::wstring convert(const Job& job, const fs::path& source, const fs::path& target)
{
    std::wstring failure = convertOne(job, source, target);
    // On success the messages stay in g_messages, for wmain to take and print.
    return failure.empty() ? failure : withMessages(failure);
}

std::vector<fs::path> sources(const Job& job)
{
    std::vector<fs::path> found;
    std::error_code ec;
    auto take = [&](const fs::directory_entry& entry) {
        // PathMatchSpecW accepts several patterns separated by semicolons and ignores case, so the
        // default filter matches plan.dwg. Only the file name is matched, not its folder.
        if (entry.is_regular_file(ec) && PathMatchSpecW(entry.path().filename().c_str(), job.filter.c_str()))
            found.push_back(entry.path());
    };
    if (job.recurse)
        for (const auto& entry : fs::recursive_directory_iterator(job.input, ec))
            take(entry);
    else
        for (const auto& entry : fs::directory_iterator(job.input, ec))
            take(entry);
    return found;
}

void writeReport(const Job& job, const std::vector<std::wstring>& failures)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t name[64];
    // Zero-padded fields keep the names in time order when sorted: 9:03:05 ends in _090305. The
    // name has 36 characters, well within the buffer.
    swprintf(name, 64, L"ODAFileConverter_%04u%02u%02u_%02u%02u%02u.err", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond);
    std::wstring text;
    for (const std::wstring& line : failures)
        text += line + L"\r\n";
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
    HANDLE file = CreateFileW((job.output / name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    // If the report cannot be created it is skipped; each failure has already gone to standard
    // error.
    if (file != INVALID_HANDLE_VALUE) {
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // A converter copies drawings; it opens no session that would take handles.
    kvstandin::setSessionHandles(false);
    Job job;
    std::wstring error;
    if (!parse(argc, argv, job, error)) {
        say(STD_ERROR_HANDLE, error);
        return 2;
    }
    std::error_code ec;
    fs::create_directories(job.output, ec);
    // The folder itself is tested because create_directories also answers false when the folder
    // already exists.
    if (!fs::is_directory(job.output, ec)) {
        say(STD_ERROR_HANDLE, L"The output folder cannot be made: " + job.output.wstring());
        return 2;
    }
    kvstandin::setPrintSink(collect, nullptr);
    std::vector<std::wstring> failures;
    int converted = 0;
    for (const fs::path& source : sources(job)) {
        // For input C:\in, output C:\out and source C:\in\a\b.dwg, the relative path is a\b.dwg
        // and its parent a, so a DXF run writes C:\out\a\b.dxf.
        fs::path target = job.output / source.lexically_relative(job.input).parent_path() /
                          (source.stem().wstring() + (job.dxf ? L".dxf" : L".dwg"));
        std::wstring failure = convert(job, source, target);
        if (failure.empty()) {
            converted++;
            // A converted drawing can still have messages, such as audit findings. Taking them
            // here also empties the buffer for the next drawing.
            if (std::wstring messages = takeMessages(); !messages.empty())
                say(STD_OUTPUT_HANDLE, messages);
            say(STD_OUTPUT_HANDLE, L"Converted " + source.wstring() + L" to " + target.wstring());
        } else {
            failures.push_back(source.wstring() + L": " + failure);
            say(STD_ERROR_HANDLE, failures.back());
        }
    }
    // A run without failures leaves no report file.
    if (!failures.empty())
        writeReport(job, failures);
    say(STD_OUTPUT_HANDLE, std::to_wstring(converted) + L" converted, " + std::to_wstring(failures.size()) + L" failed.");
    return failures.empty() ? 0 : 1;
}
