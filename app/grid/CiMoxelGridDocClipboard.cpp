// CiMoxelGridDoc: the rows clipboard form. Whole rows travel as typed items in the DXF-like text form,
// so that a paste into another grid keeps the value types and finds (or makes) its columns by name.
#include "CiMoxelGridDoc.h"

#include "CiMoxelCmdPipe.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelState.h"
#include "MoxelGridPrivate.h"
#include "rbutil.h"
#include "strmfc.h"
#include "uni.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace {

const char kRowEnd[] = "\n5000\n";
const char kListEnd[] = "\n5000\n5000\n";
const wchar_t kNotRows[] = L"Unexpected clipboard format. Copy Rows expected.";

enum : IDFLAG { kIdPointer = 0x40, kIdNotOwnerHandle = 0x200 };

// How one column travels: its code (5000: items carry their column's name), or not at all.
struct ColumnRule {
    short code = RTNONE;
    bool copied = true;
    CString name;
};

ColumnRule columnRule(const resbuf* definition, bool withIds, bool keepPointers)
{
    ColumnRule rule;
    rule.name = rbstring(rbfind(definition, CiMoxelGridDoc::colName));
    const int number = _wtoi(rule.name);
    CString exact;
    exact.Format(L"%d", number);
    // A column named by the text type's own code travels by name: the paste takes a text item that
    // has one after it for a column's name, so its values written bare would read as names.
    if (number != 0 && number != RTSTR && exact == rule.name && number >= SHRT_MIN && number <= SHRT_MAX &&
        dxftypebasic(static_cast<short>(number)) != RTNONE)
        rule.code = static_cast<short>(number);
    if (rule.name == L"RTDXF0")
        rule.code = RTDXF0;
    for (const short flag : {292, 290, 291}) {
        const resbuf* rb = rbfind(definition, flag);
        if (rb && rbint(rb, 0) != 0)
            rule.copied = false;
    }
    if (rule.name == L".bookmark")
        rule.copied = false;
    IDFLAG kind = 0;
    if (!withIds && rule.code != RTNONE && dxfisID(rule.code, 0, &kind, true)) {
        const bool onlyPointers = keepPointers || (kind & kIdNotOwnerHandle);
        if (!onlyPointers || (kind & kIdPointer))
            rule.copied = false;
    }
    return rule;
}

CStringA rowText(const resbuf* row, const std::vector<ColumnRule>& rules, int* fields)
{
    CStringA text;
    *fields = 0;
    size_t p = 0;
    for (const resbuf* rb = row; rb && p < rules.size(); rb = rb->next, ++p) {
        if (rb->type == RBVOID || rb->type == RBVOIDRUN || !rules[p].copied)
            continue;
        if (rb->type != rules[p].code) {
            IRb name(rules[p].name);
            text += sprintrb1(name.m_rb, 3, -1, "\n");
        }
        text += sprintrb1(rb, 3, -1, "\n");
        ++*fields;
    }
    return text + "5000\n";
}

// The items of one row from text, up to the first that does not read (the row's end among them);
// *read: the characters they took. A point of two coordinates is one whose Z the copy left out as
// not a number; an empty value line is an empty value (an empty text).
resbuf* readItems(const char* text, int* read)
{
    resbuf* head = nullptr;
    resbuf** tail = &head;
    *read = 0;
    for (int n = 0; resbuf* rb = sscanrb1(text + *read, "\n", false, &n, false, true); n = 0) {
        *tail = rb;
        tail = &rb->next;
        if (n == 0) {
            // The reader counts nothing for a value line it found empty: past the code line and it.
            const char* at = text + *read;
            while (*at == '\n')
                ++at;
            const char* end = strchr(at, '\n');
            if (!end || end[1] != '\n')
                break; // no value line at all: stop rather than read the same text again
            n = static_cast<int>(end + 2 - (text + *read));
        }
        *read += n;
    }
    return head;
}

// The rows of the form, each its items, read element by element: a row ends at a "5000" code line,
// the list at a last one. So a row of nothing copied (written as its end alone) stays a row, and a
// value "5000" stays a value. False for text that does not read to its end so.
bool readRows(const CStringA& text, std::vector<std::unique_ptr<IRb>>* rows)
{
    const int n = text.GetLength();
    int at = 0;
    for (;;) {
        int read = 0;
        resbuf* parsed = readItems(text.GetString() + at, &read);
        rows->push_back(std::make_unique<IRb>(&parsed));
        at += read;
        while (at < n && text[at] == '\n')
            ++at;
        if (text.Mid(at, 5) != kRowEnd + 1)
            return false;
        at += 5;
        if (at + 5 == n && text.Mid(at) == kRowEnd + 1)
            return true;
    }
}

// The bytes hold UTF-8 beyond ASCII: the earlier form's widened bytes decode as such.
bool isUtf8Beyond7Bit(const CStringA& bytes)
{
    bool high = false;
    for (int i = 0; i < bytes.GetLength(); ++i)
        high |= (static_cast<BYTE>(bytes[i]) & 0x80) != 0;
    return high && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, bytes.GetLength(), nullptr, 0) > 0;
}

// The rows of the rows form, or false (reported) for text in another form.
bool rowsForm(const CString& clipboard, std::vector<std::unique_ptr<IRb>>* rows)
{
    CStringA text = CiMoxelGridDoc::RowsTextBytes(clipboard);
    text.Remove('\r');
    // The list end alone is the copy of one row of nothing copied.
    if ((text == kListEnd + 1 || (text.GetLength() >= 11 && text.Right(11) == kListEnd)) && readRows(text, rows))
        return true;
    CQSAppServices::Get()->Output(kNotRows, CQSAppServices::outBox | CQSAppServices::outPane);
    return false;
}

} // namespace

// ---- Copy -------------------------------------------------------------------------------------------------

CString CiMoxelGridDoc::CopyRowsText(const std::vector<int>& rows, bool withIds, bool keepPointers, int* fields)
{
    std::vector<ColumnRule> rules;
    for (int i = 0; i < m_columns.count(); ++i)
        rules.push_back(columnRule(rblat(m_columns.m_rbl, i)->rb, withIds, keepPointers));
    CStringA text;
    int most = 0;
    for (const int r : rows) {
        if (r < 0 || r >= m_rows.count())
            continue;
        IRb row(rblat(m_rows.m_rbl, r)->rb);
        rbvoids(row.m_rb, false);
        int written = 0;
        text += rowText(row.m_rb, rules, &written);
        most = std::max(most, written);
    }
    text += "5000\n";
    text.Replace("\n", "\r\n");
    if (fields)
        *fields = most;
    // Text values are UTF-8 in the form: the clipboard gets them as the characters they are.
    return Utf8ToUni(text);
}

bool CiMoxelGridDoc::CopyRows(const std::vector<int>& rows, bool withIds, bool keepPointers)
{
    int fields = 0;
    const CString text = CopyRowsText(rows, withIds, keepPointers, &fields);
    CString message;
    message.Format(L"Copy rows: %d rows copied (%d fields).", static_cast<int>(rows.size()), fields);
    moxelgrid::report(message, false);
    if (sclipcopy(text))
        return true;
    moxelgrid::report(L"The rows could not be put on the clipboard.", true);
    return false;
}

// ---- Paste ------------------------------------------------------------------------------------------------

CStringA CiMoxelGridDoc::RowsTextBytes(const CString& clipboard)
{
    // The earlier form widened every byte through the ANSI code page: narrowed back the same way
    // without loss, its bytes are the form's own UTF-8.
    BOOL lost = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, 0, clipboard, clipboard.GetLength(), nullptr, 0, nullptr, &lost);
    if (!lost && n > 0) {
        CStringA bytes;
        WideCharToMultiByte(CP_ACP, 0, clipboard, clipboard.GetLength(), bytes.GetBuffer(n), n, nullptr, &lost);
        bytes.ReleaseBuffer(n);
        if (!lost && CString(bytes) == clipboard && isUtf8Beyond7Bit(bytes))
            return bytes;
    }
    return UniToUtf8(clipboard);
}

bool CiMoxelGridDoc::PasteRowsText(const CString& clipboard, int startRow)
{
    if (startRow < 0)
        return false; // needs a current cell
    std::vector<std::unique_ptr<IRb>> rows;
    if (!rowsForm(clipboard, &rows))
        return false;
    std::map<CString, int> columnOf;
    for (int i = 0; i < m_columns.count(); ++i)
        columnOf.emplace(rbstring(rbfind(rblat(m_columns.m_rbl, i)->rb, colName)), i);
    CiMoxelState editing(CiMoxelState::eStateRowColEdit);
    int target = startRow;
    for (const std::unique_ptr<IRb>& pasted : rows) {
        const IRb& items = *pasted;
        IRb row;
        if (target < m_rows.count())
            row = IRb(rblat(m_rows.m_rbl, target)->rb);
        rbvoids(row.m_rb, false);
        while (row.length() < m_columns.count())
            row.appendvoid(false);
        for (const resbuf* rb = items.m_rb; rb; rb = rb->next) {
            if (rb->type == RTNONE)
                continue;
            CString name;
            if (rb->type == RTSTR && rb->next) {
                name = rbstring(rb);
                rb = rb->next;
            } else {
                name.Format(L"%d", rb->type);
            }
            auto found = columnOf.find(name);
            if (found == columnOf.end()) {
                short code = 0;
                IRb definition;
                if (!dxfparsegc(name, &code) || !CiMoxelDwgEngine::dxfColumn(&definition, code, 0, -1, false)) {
                    CString message;
                    message.Format(L"Paste data stopped: no column can be made for \"%s\".", name.GetString());
                    moxelgrid::report(message, true);
                    return false;
                }
                // Another spelling of a group's code ("010") finds the group's column.
                const CString made = rbstring(rbfind(definition.m_rb, colName));
                found = columnOf.find(made);
                if (found != columnOf.end()) {
                    found = columnOf.emplace(name, found->second).first;
                } else {
                    moxelgrid::report(L"Adding column: " + name, false);
                    // The new column is outside the channel: what came before cannot be undone over it.
                    IRbl columns(m_columns);
                    columns.append(definition);
                    if (!SetColumns(static_cast<const IRbl&>(columns)))
                        return false;
                    RefreshGrid(false, true, true, true);
                    columnOf.emplace(made, m_columns.count() - 1);
                    found = columnOf.emplace(name, m_columns.count() - 1).first;
                    row.appendvoid(false);
                }
            }
            resbuf* element = rbfindnth(row.m_rb, static_cast<unsigned>(found->second), false);
            if (element)
                rbcopyval(element, rb, true);
        }
        IRb insert(RTLONG, target, 0);
        insert += row;
        if (target < m_rows.count() && !SendMsg(cmdDeleteRow, IRb(RTLONG, target, 0)))
            return false;
        if (!SendMsg(cmdInsertRow, insert))
            return false;
        ++target;
    }
    return true;
}

bool CiMoxelGridDoc::PasteRowsNewText(const CString& clipboard, int currentRow)
{
    std::vector<std::unique_ptr<IRb>> rows;
    if (!rowsForm(clipboard, &rows))
        return false;
    const int blocks = static_cast<int>(rows.size());
    const int first = currentRow >= 0 ? currentRow + 1 : m_rows.count();
    for (int i = 0; i < blocks; ++i)
        if (!(currentRow >= 0 ? SendMsg(cmdInsertRow, IRb(RTLONG, first, 0)) : AppendRow()))
            return false;
    return PasteRowsText(clipboard, first);
}

bool CiMoxelGridDoc::PasteRows(int startRow)
{
    CString text;
    if (!sclippaste(&text))
        text.Empty();
    return PasteRowsText(text, startRow);
}

bool CiMoxelGridDoc::PasteRowsNew(int currentRow)
{
    CString text;
    if (!sclippaste(&text))
        text.Empty();
    return PasteRowsNewText(text, currentRow);
}
