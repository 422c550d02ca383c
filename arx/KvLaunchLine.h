// The command lines the plug-in hands to the desktop program, built as text only: every path and
// value that may hold a blank or a quote is quoted so that the program's argument splitter gives it
// back unchanged, and the switches stand in the order the program's parser pairs them in.
#pragma once

#include <cstdint>
#include <string>

namespace kvlaunch {

// zlib's CRC-32 of the bytes (without a terminator). The identity values of the hand-over are
// these sums; they are names for a user and a machine, never a proof of either.
uint32_t Crc32(const std::string& bytes);

// The text as one argument of a command line: in double quotes, with backslashes before a quote
// doubled and quotes escaped, so that the program reads it back exactly (a folder's closing
// backslash included).
std::wstring QuoteArg(const std::wstring& text);

// The prefix that hands the online user id over when the settings lack it: "/dxid=" with the id
// quoted, and "/plugin", which the program asks for before it adopts an id; then a blank.
std::wstring UserIdPrefix(const std::wstring& userId);

// "/kvhist", "/kvpub" or "/kvshare", and the quoted path of a titled drawing (a titled drawing
// whose file is gone passes an empty path: the quotes stand alone).
std::wstring WorkshareArgs(const wchar_t* sw, bool titled, const std::wstring& drawing);
// KVMERGEAPP: the quoted drawing, "/kvm", the quoted patch.
std::wstring MergeAppArgs(const std::wstring& drawing, const std::wstring& patch);

// CSVOUT's section filter with its "-q"; written without quotes.
extern const wchar_t* const kCsvSections;

// The -DXEDIT filter as it goes after "-dxs=": "R12," in front with the R12 option, double quotes
// made single (a quoted switch cannot carry them), the whole quoted, " -q" after it for a CSV.
std::wstring DxEditSections(const std::wstring& filter, bool r12, bool csv);

// A handle seed as the switches carry it: upper-case hexadecimal without leading zeros.
std::wstring HexSeed(uint64_t seed);

// The export form: the quoted snapshot; [" -dxs=" sections]; [" -dxbhd=" seed when not 0];
// [" -dxd " quoted drawing when the drawing lies in a cloud or central folder]; [" -dxc " quoted
// CSV]. Empty texts leave their item out.
std::wstring ExportArgs(const std::wstring& snapshot, const std::wstring& sections, uint64_t handseed,
                        const std::wstring& centralDrawing, const std::wstring& csv);

// The compare form: the quoted snapshot; " -dxp" or " -dxp=0x<flags>"; in custom-object mode
// " -dxbhd=" previous seed and " -dxphd=" current seed, each when not 0; the quoted earlier version;
// [" -dxd " quoted drawing].
std::wstring CompareArgs(const std::wstring& snapshot, uint32_t patchFlags, bool customObjects,
                         uint64_t previousSeed, uint64_t currentSeed, const std::wstring& earlier,
                         const std::wstring& centralDrawing);

// -DXPATCH's detail level by its first letter (an empty answer counts as P), 0 for an unknown one.
uint32_t DetailPatchFlags(wchar_t letter);
// The exclusion answer applied: C comments the excluded objects (bit 0x8000 cleared), anything else
// removes them (bit set).
uint32_t WithExclusion(uint32_t flags, wchar_t letter);

} // namespace kvlaunch
