/*
 * Builds command lines as plain text, without asking the drawing or the disk for anything. Paths
 * pass through QuoteArg, seeds and patch flags through HexSeed, and the builders join the pieces
 * with their switches. ExportArgs and CompareArgs share CentralAndCsv for their tail. ExportArgs
 * inserts its sections text as given, so any quoting must be done beforehand, as DxEditSections
 * does.
 */
#include "KvLaunchLine.h"

#include <cwctype>

namespace kvlaunch {

const wchar_t* const kCsvSections =
    L"TABLES(LAYER),TABLES(LTYPE),TABLES(STYLE),TABLES(DIMSTYLE),BLOCKS,ENTITIES -q";

uint32_t Crc32(const std::string& bytes)
{
    uint32_t table[256];
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    // Empty input leaves the start value unchanged, so its sum is 0.
    return crc ^ 0xFFFFFFFFu;
}

std::wstring QuoteArg(const std::wstring& text)
{
    // Backslashes are counted, not written, until the next character decides their number. For
    // a\"b the one before the quote becomes 1 * 2 + 1 = 3, giving "a\\\"b".
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : text) {
        if (c == L'\\') {
            backslashes++;
            continue;
        }
        // Backslashes are literal unless a quote follows them.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

std::wstring UserIdPrefix(const std::wstring& userId)
{
    return L"/dxid=" + QuoteArg(userId) + L" /plugin ";
}

std::wstring WorkshareArgs(const wchar_t* sw, bool titled, const std::wstring& drawing)
{
    std::wstring args = sw;
    if (titled)
        args += L" " + QuoteArg(drawing);
    return args;
}

std::wstring MergeAppArgs(const std::wstring& drawing, const std::wstring& patch)
{
    return QuoteArg(drawing) + L" /kvm " + QuoteArg(patch);
}

std::wstring DxEditSections(const std::wstring& filter, bool r12, bool csv)
{
    std::wstring text = r12 ? L"R12," + filter : filter;
    for (wchar_t& c : text)
        if (c == L'"')
            c = L'\'';
    return QuoteArg(text) + (csv ? L" -q" : L"");
}

std::wstring HexSeed(uint64_t seed)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring text;
    // Takes the lowest four bits each round and puts the digit in front: 500 gives 4, F, 1, so
    // "1F4". The test comes last so that 0 still yields "0".
    do {
        text.insert(text.begin(), digits[seed & 0xF]);
        seed >>= 4;
    } while (seed);
    return text;
}

namespace {

std::wstring CentralAndCsv(const std::wstring& centralDrawing, const std::wstring& csv)
{
    std::wstring args;
    if (!centralDrawing.empty())
        args += L" -dxd " + QuoteArg(centralDrawing);
    if (!csv.empty())
        args += L" -dxc " + QuoteArg(csv);
    return args;
}

} // namespace

std::wstring ExportArgs(const std::wstring& snapshot, const std::wstring& sections, uint64_t handseed,
                        const std::wstring& centralDrawing, const std::wstring& csv)
{
    std::wstring args = QuoteArg(snapshot);
    if (!sections.empty())
        args += L" -dxs=" + sections;
    if (handseed)
        args += L" -dxbhd=" + HexSeed(handseed);
    return args + CentralAndCsv(centralDrawing, csv);
}

std::wstring CompareArgs(const std::wstring& snapshot, uint32_t patchFlags, bool customObjects,
                         uint64_t previousSeed, uint64_t currentSeed, const std::wstring& earlier,
                         const std::wstring& centralDrawing)
{
    std::wstring args = QuoteArg(snapshot) + L" -dxp";
    if (patchFlags)
        args += L"=0x" + HexSeed(patchFlags);
    // In this form -dxbhd carries the previous seed, while ExportArgs puts its single seed there.
    if (customObjects && previousSeed)
        args += L" -dxbhd=" + HexSeed(previousSeed);
    if (customObjects && currentSeed)
        args += L" -dxphd=" + HexSeed(currentSeed);
    return args + L" " + QuoteArg(earlier) + CentralAndCsv(centralDrawing, std::wstring());
}

uint32_t DetailPatchFlags(wchar_t letter)
{
    switch (std::towupper(letter)) {
    case L'A': return 0xFF0001;
    case L'J': return 0xFF0003;
    case L'F': return 0xFF0A5B;
    case L'C': return 0xFFFFFE;
    case 0:
    case L'P': return 0x18FFFE;
    case L'R': return 0xFFFE;
    case L'X': return 0xFFFF0001;
    default: return 0;
    }
}

uint32_t WithExclusion(uint32_t flags, wchar_t letter)
{
    // Only bit 0x8000 changes: with C, 0x18FFFE becomes 0x187FFE; another letter leaves that value
    // as it is.
    return std::towupper(letter) == L'C' ? flags & ~0x8000u : flags | 0x8000u;
}

} // namespace kvlaunch
