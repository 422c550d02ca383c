// Reading and writing DXF text pair by pair.
#include "DxfText.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include "acdb.h"

namespace {

using kvrt::DxfMessage;

// Turns ASCII DXF bytes into pairs of group code and value, and pairs back into bytes. parseDxf
// splits the bytes into lines, takes them two at a time, checks each value against the type that
// kindOf gives its code, and hands the pairs to StructureCheck, which follows SECTION, ENDSEC and
// EOF. The first error ends the read and its message is the last one added. writeDxf joins the
// kept lines with the line end noted at reading. The helpers for blanks, code lines and handles
// also serve the entity code.
enum class ValueKind { Text, Real, Integer, Handle, Hex, Undefined };

// The value type of each group code, as DXF defines the ranges; gaps are undefined codes.
ValueKind kindOf(int code)
{
    struct Range {
        int first, last;
        ValueKind kind;
    };
    static const Range ranges[] = {
        {0, 4, ValueKind::Text},         {5, 5, ValueKind::Handle},        {6, 9, ValueKind::Text},
        {10, 59, ValueKind::Real},       {60, 79, ValueKind::Integer},     {90, 99, ValueKind::Integer},
        {100, 102, ValueKind::Text},     {105, 105, ValueKind::Handle},    {110, 149, ValueKind::Real},
        {160, 179, ValueKind::Integer},  {210, 239, ValueKind::Real},      {270, 299, ValueKind::Integer},
        {300, 309, ValueKind::Text},     {310, 319, ValueKind::Hex},       {320, 369, ValueKind::Handle},
        {370, 389, ValueKind::Integer},  {390, 399, ValueKind::Handle},    {400, 409, ValueKind::Integer},
        {410, 419, ValueKind::Text},     {420, 429, ValueKind::Integer},   {430, 439, ValueKind::Text},
        {440, 459, ValueKind::Integer},  {460, 469, ValueKind::Real},      {470, 479, ValueKind::Text},
        {480, 481, ValueKind::Handle},   {999, 999, ValueKind::Text},      {1000, 1003, ValueKind::Text},
        {1004, 1004, ValueKind::Hex},    {1005, 1005, ValueKind::Handle},  {1006, 1009, ValueKind::Text},
        {1010, 1059, ValueKind::Real},   {1060, 1071, ValueKind::Integer},
    };
    for (const Range& r : ranges)
        if (code >= r.first && code <= r.last) return r.kind;
    return ValueKind::Undefined;
}

bool parseInteger(const std::string& text, long long& value)
{
    // The whole trimmed text must be one decimal number: " 70" gives 70, while "7x" stops at the x
    // and fails. strtoll reports overflow through errno but does not clear it, hence the reset.
    std::string t = kvrt::trimmed(text);
    if (t.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = strtoll(t.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

bool isReal(const std::string& text)
{
    std::string t = kvrt::trimmed(text);
    if (t.empty()) return false;
    char* end = nullptr;
    strtod(t.c_str(), &end);
    return end && *end == '\0';
}

bool isHexText(const std::string& text)
{
    // An empty value passes here, which is why parseHandle tests for empty text itself.
    std::string t = kvrt::trimmed(text);
    return t.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// The group 5 of a DIMSTYLE is its arrow block's name (the style's handle is group 105).
bool valueFits(int code, const std::string& value, const std::string& objectType)
{
    if (code == 5 && objectType == "DIMSTYLE") return true;
    long long number = 0;
    uint64_t handle = 0;
    switch (kindOf(code)) {
    case ValueKind::Real: return isReal(value);
    case ValueKind::Integer: return parseInteger(value, number);
    case ValueKind::Handle: return kvrt::parseHandle(value, handle);
    case ValueKind::Hex: return isHexText(value);
    default: return true;
    }
}

std::string lineMessage(const char* what, size_t line)
{
    return std::string(what) + " on line " + std::to_string(line);
}

// Splits the bytes into lines, noting the line end of the first one.
std::vector<std::string> splitLines(const std::string& bytes, size_t start, kvrt::DxfText& text)
{
    std::vector<std::string> lines;
    size_t pos = start;
    bool first = true;
    text.finalEol = false;
    while (pos < bytes.size()) {
        size_t nl = bytes.find('\n', pos);
        size_t end = nl == std::string::npos ? bytes.size() : nl;
        // Every CR before the LF belongs to the line end: a value cannot end in one, or the line
        // end written after it would read back as part of it.
        size_t stop = end;
        while (stop > pos && bytes[stop - 1] == '\r') --stop;
        // The first line decides for the whole text: a CR before its LF gives CRLF, none gives LF.
        // A text without any line end keeps the default of DxfText.
        if (first && nl != std::string::npos) text.eol = stop < end ? "\r\n" : "\n";
        first = false;
        lines.emplace_back(bytes, pos, stop - pos);
        // Overwritten by each line, so after the loop it tells whether the last one had a line
        // end.
        text.finalEol = nl != std::string::npos;
        pos = nl == std::string::npos ? bytes.size() : nl + 1;
    }
    return lines;
}

// Checks the section structure: SECTION with its name, ENDSEC, EOF last.
class StructureCheck {
public:
    explicit StructureCheck(std::vector<DxfMessage>& messages) : m_messages(messages) {}

    // False on an error (reported).
    bool take(const kvrt::DxfPair& pair, const kvrt::DxfPair* next, size_t line)
    {
        if (pair.code != 0) {
            if (m_inSection) return true;
            return fail("ERROR: unexpected GROUP " + std::to_string(pair.code) + " outside a section", line);
        }
        std::string marker = kvrt::trimmed(pair.value);
        if (marker == "SECTION") {
            if (m_inSection) return fail("ERROR: SECTION inside a section (ENDSEC missing)", line);
            // The name sits in the following pair, so parseDxf calls take one pair behind its
            // reading.
            if (!next || next->code != 2) return fail("ERROR: section name (GROUP 2) expected after SECTION", line);
            m_inSection = true;
            return true;
        }
        if (marker == "ENDSEC") {
            if (!m_inSection) return fail("ERROR: ENDSEC without SECTION", line);
            m_inSection = false;
            return true;
        }
        if (marker == "EOF") {
            if (m_inSection) return fail("ERROR: EOF inside a section (ENDSEC missing)", line);
            m_sawEof = true;
            return true;
        }
        // Inside a section other type markers pass; whether an object belongs in that section is
        // not checked.
        if (!m_inSection) return fail("ERROR: " + marker + " outside a section", line);
        return true;
    }
    bool sawEof() const { return m_sawEof; }

private:
    bool fail(const std::string& text, size_t line)
    {
        m_messages.push_back({lineMessage(text.c_str(), line), true});
        return false;
    }
    std::vector<DxfMessage>& m_messages;
    bool m_inSection = false;
    bool m_sawEof = false;
};

Acad::ErrorStatus error(std::vector<DxfMessage>& messages, const std::string& text, Acad::ErrorStatus status)
{
    messages.push_back({text, true});
    return status;
}

bool onlyBlanks(const std::vector<std::string>& lines, size_t from)
{
    for (size_t i = from; i < lines.size(); ++i)
        if (!kvrt::trimmed(lines[i]).empty()) return false;
    return true;
}

} // namespace

namespace kvrt {

std::string trimmed(const std::string& value)
{
    size_t first = value.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    size_t last = value.find_last_not_of(" \t\r");
    return value.substr(first, last - first + 1);
}

std::string codeLine(int code)
{
    // Codes under three digits are padded: 5 becomes two blanks and a 5, 62 one blank and 62,
    // while 1071 stays as it is.
    std::string digits = std::to_string(code);
    return digits.size() < 3 ? std::string(3 - digits.size(), ' ') + digits : digits;
}

bool parseHandle(const std::string& value, uint64_t& handle)
{
    std::string t = trimmed(value);
    // Sixteen hex digits fill 64 bits, so a longer text is refused before strtoull could overflow.
    // On failure handle keeps the caller's value.
    if (t.empty() || t.size() > 16 || !isHexText(t)) return false;
    handle = strtoull(t.c_str(), nullptr, 16);
    return true;
}

std::string handleText(uint64_t handle)
{
    char buffer[20];
    snprintf(buffer, sizeof buffer, "%llX", (unsigned long long)handle);
    return buffer;
}

Acad::ErrorStatus parseDxf(const std::string& bytes, DxfText& text, std::vector<DxfMessage>& messages)
{
    // Clears what an earlier read left, so that pairs are not added to an old drawing and the line
    // end defaults hold again.
    text = DxfText();
    static const char binarySentinel[] = "AutoCAD Binary DXF";
    if (bytes.compare(0, sizeof binarySentinel - 1, binarySentinel) == 0)
        return error(messages, "ERROR: binary DXF is not read; save the drawing as ASCII DXF", Acad::eInvalidInput);
    size_t start = 0;
    // The mark is noted and skipped, as it would otherwise stick to the first group code and make
    // it no number; writeDxf puts it back.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.bom = true;
        start = 3;
    }
    std::vector<std::string> lines = splitLines(bytes, start, text);
    if (onlyBlanks(lines, 0)) return error(messages, "ERROR: the DXF file is empty", Acad::eBadDxfSequence);
    StructureCheck structure(messages);
    std::string objectType;
    size_t i = 0;
    for (; i < lines.size() && !structure.sawEof(); i += 2) {
        // Counted from 1 for messages: the code is on this line and its value on the next, line +
        // 1.
        size_t line = i + 1;
        long long code = 0;
        // The range is tested on the 64-bit number, before the casts to int below could cut it.
        if (!parseInteger(lines[i], code) || code < INT32_MIN || code > INT32_MAX) {
            messages.push_back({lineMessage(("ERROR: invalid GROUP code \"" + lines[i] + "\"").c_str(), line), true});
            throw AcDbStandinFault(Acad::eInvalidDxfCode);
        }
        if (kindOf((int)code) == ValueKind::Undefined)
            return error(messages, lineMessage(("ERROR: undefined GROUP code " + std::to_string(code)).c_str(), line),
                         Acad::eInvalidDxfCode);
        // An odd number of lines leaves a last code without its value.
        if (i + 1 >= lines.size())
            return error(messages, lineMessage("ERROR: premature end of file, value missing", line + 1), Acad::eBadDxfSequence);
        // Set before the value check, so that a DIMSTYLE's group 5 is judged by the type of its
        // own object.
        if (code == 0) objectType = trimmed(lines[i + 1]);
        if (!valueFits((int)code, lines[i + 1], objectType))
            return error(messages,
                         lineMessage(("INVALID value \"" + lines[i + 1] + "\" for GROUP " + std::to_string(code)).c_str(),
                                     line + 1),
                         Acad::eInvalidInput);
        text.pairs.push_back({(int)code, lines[i], lines[i + 1]});
        size_t n = text.pairs.size();
        // SECTION is checked with the pair after it, so check each pair once its successor is known.
        if (n >= 2 && !structure.take(text.pairs[n - 2], &text.pairs[n - 1], line - 2)) return Acad::eBadDxfSequence;
        if (text.pairs.back().code == 0 && trimmed(text.pairs.back().value) == "EOF" &&
            !structure.take(text.pairs.back(), nullptr, line))
            return Acad::eBadDxfSequence;
    }
    // The lines ran out after a whole pair without EOF, as in a file cut between two objects.
    if (!structure.sawEof())
        return error(messages, lineMessage("ERROR: premature end of file, EOF missing", lines.size()), Acad::eBadDxfSequence);
    // i is now the first line after EOF. Blank lines there are dropped silently, other text with a
    // message that is no error.
    if (!onlyBlanks(lines, i)) {
        messages.push_back({lineMessage("Text after EOF IGNORED", i + 1), false});
        // Text followed the EOF line, so that line did have an end, even when the last line of the
        // file had none.
        text.finalEol = true;
    }
    return Acad::eOk;
}

std::string writeDxf(const DxfText& text)
{
    std::string out;
    if (text.bom) out = "\xEF\xBB\xBF";
    for (size_t i = 0; i < text.pairs.size(); ++i) {
        const DxfPair& pair = text.pairs[i];
        out += pair.codeText;
        out += text.eol;
        out += pair.value;
        // The last pair gets a line end only if the file had one there, so a file that stops right
        // after EOF is written the same way.
        if (i + 1 < text.pairs.size() || text.finalEol) out += text.eol;
    }
    return out;
}

} // namespace kvrt
