// CMFCRibbonBar and its elements: the resource reader, layout, drawing and clicks.
#include "kvafx.h"
#include "kvpanedraw.h"
#include <algorithm>
#include <cwctype>
#include <string>

// Reads a ribbon from an XML-like resource, lays it out below a row of tabs, draws it and turns
// clicks into commands for the frame. LoadFromResource() decodes the bytes, LoadFromBuffer()
// parses them into Nodes, and build() makes categories that own panels that own elements.
// RecalcLayout() gives rectangles to the visible tabs and the active category's elements and
// empties the rest; painting, clicks and tips go by these rectangles, so a change of text,
// contents or active category has to end in a layout. Reading errors travel as a thrown
// std::wstring and end as a trace and FALSE.
IMPLEMENT_DYNAMIC(CMFCRibbonBaseElement, CCmdTarget)
IMPLEMENT_DYNAMIC(CMFCRibbonButton, CMFCRibbonBaseElement)
IMPLEMENT_DYNAMIC(CMFCRibbonCheckBox, CMFCRibbonButton)
IMPLEMENT_DYNAMIC(CMFCRibbonComboBox, CMFCRibbonButton)
IMPLEMENT_DYNAMIC(CMFCRibbonPanel, CObject)
IMPLEMENT_DYNAMIC(CMFCRibbonCategory, CObject)
IMPLEMENT_DYNAMIC(CMFCRibbonBar, CBasePane)

namespace {

// Both the extra width a button with a menu asks for and the width of the part that opens it, so
// the two cannot drift apart.
const int kArrowWidth = 12;
// RecalcLayout() and CalcThickness() both use it, so the panels and the bar's height change
// together.
const int kRows = 3; // small elements stacked in a panel column
const COLORREF kContextTab = RGB(255, 226, 160);
const int kContextBand = 4; // the context colour's band along the top of a context tab

int tabHeight() { return kvpane::lineHeight() + 10; }
int rowHeight() { return kvpane::lineHeight() + 8; }
int panelCaptionHeight() { return kvpane::lineHeight() + 4; }

// ---- The ribbon resource reader ------------------------------------------------------------

struct Node {
    std::wstring name;
    std::vector<std::pair<std::wstring, std::wstring>> attrs;
    std::vector<Node> children;
    // Null means that the attribute is absent, which callers tell apart from an empty value. The
    // pointer is good as long as the node's attributes are not changed.
    const std::wstring* attr(const wchar_t* key) const
    {
        for (const auto& a : attrs)
            if (a.first == key) return &a.second;
        return nullptr;
    }
};

// A recursive-descent reader for the part of XML a ribbon needs: elements, quoted attributes,
// comments, declarations and five entities. Its functions move the index i forward and leave it
// just after what they have read. It keeps a reference to the text, so the string must outlive the
// reader.
class Reader {
public:
    explicit Reader(const std::wstring& text) : s(text) {}

    // fail() throws from whatever depth the recursion has reached, and the reason is caught here
    // and handed over in error. An error inside the element tree leaves root as it was, since the
    // assignment happens after the whole tree has been read.
    bool parse(Node& root, std::wstring& error)
    {
        try {
            skipMisc();
            root = element();
            skipMisc();
            if (i != s.size()) fail(L"text after the end of the ribbon");
            return true;
        } catch (const std::wstring& e) {
            error = e;
            return false;
        }
    }

private:
    [[noreturn]] void fail(const std::wstring& what)
    {
        int line = 1 + (int)std::count(s.begin(), s.begin() + std::min(i, s.size()), L'\n');
        throw what + L" (line " + std::to_wstring(line) + L")";
    }
    // At the end of the text compare() sees an empty piece and reports no match, so callers need
    // no length check. The index must not pass s.size(), where compare() would throw
    // std::out_of_range, a type parse() does not catch.
    bool at(const wchar_t* lit) const { return s.compare(i, wcslen(lit), lit) == 0; }
    void skipSpace()
    {
        while (i < s.size() && std::iswspace(s[i])) i++;
    }
    void skipTo(const wchar_t* end)
    {
        size_t e = s.find(end, i);
        if (e == std::wstring::npos) fail(std::wstring(L"missing ") + end);
        i = e + wcslen(end);
    }
    // White space, comments and declarations between elements.
    void skipMisc()
    {
        for (;;) {
            skipSpace();
            if (at(L"<!--")) skipTo(L"-->");
            else if (at(L"<?")) skipTo(L"?>");
            else return;
        }
    }
    // A colon is an ordinary name character here, so a prefixed name is one name, prefix included.
    std::wstring name()
    {
        size_t start = i;
        while (i < s.size() && (std::iswalnum(s[i]) || s[i] == L'_' || s[i] == L'-' || s[i] == L':')) i++;
        if (start == i) fail(L"a name is missing");
        return s.substr(start, i - start);
    }
    // The closing quote must be of the same kind as the opening one, so a value in double quotes
    // can hold an apostrophe. The end is searched in the raw text and entities are replaced
    // afterwards, so &quot; does not end a value.
    std::wstring value()
    {
        if (i >= s.size() || (s[i] != L'"' && s[i] != L'\'')) fail(L"an attribute value must be quoted");
        wchar_t quote = s[i++];
        size_t end = s.find(quote, i);
        if (end == std::wstring::npos) fail(L"an attribute value is not closed");
        std::wstring raw = s.substr(i, end - i);
        i = end + 1;
        return unescape(raw);
    }
    // Replaces the entities in one pass and does not look at its own output again: &amp;lt;
    // becomes the text &lt; and stays so. A bare & and numeric forms such as &#65; are refused.
    std::wstring unescape(const std::wstring& raw)
    {
        static const std::pair<const wchar_t*, wchar_t> entities[] = {
            {L"&amp;", L'&'}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&quot;", L'"'}, {L"&apos;", L'\''}};
        std::wstring out;
        for (size_t k = 0; k < raw.size();) {
            if (raw[k] != L'&') {
                out += raw[k++];
                continue;
            }
            bool known = false;
            for (const auto& e : entities)
                if (raw.compare(k, wcslen(e.first), e.first) == 0) {
                    out += e.second;
                    k += wcslen(e.first);
                    known = true;
                    break;
                }
            if (!known) fail(L"unknown entity in \"" + raw + L"\"");
        }
        return out;
    }
    // Reads one element and calls itself for each child. A tag ended by a slash returns at once
    // without children; otherwise children are taken until a closing tag, whose name must match
    // the opening one.
    Node element()
    {
        if (!at(L"<")) fail(L"an element is expected");
        i++;
        Node node;
        node.name = name();
        for (;;) {
            skipSpace();
            if (at(L"/>")) {
                i += 2;
                return node;
            }
            if (at(L">")) {
                i++;
                break;
            }
            std::wstring key = name();
            skipSpace();
            if (!at(L"=")) fail(L"attribute " + key + L" has no value");
            i++;
            skipSpace();
            // Without this check a repeat would go unnoticed, because attr() returns the first
            // match.
            if (node.attr(key.c_str())) fail(L"attribute " + key + L" appears twice");
            node.attrs.emplace_back(key, value());
        }
        for (;;) {
            skipMisc();
            // Has to come before the tests below; otherwise a text that ends too early would be
            // reported as stray text inside the element.
            if (i >= s.size()) fail(L"element " + node.name + L" is not closed");
            if (at(L"</")) {
                i += 2;
                if (name() != node.name) fail(L"element " + node.name + L" is closed by another name");
                skipSpace();
                if (!at(L">")) fail(L"a closing tag is not ended");
                i++;
                return node;
            }
            if (!at(L"<")) fail(L"text is not expected inside " + node.name);
            node.children.push_back(element());
        }
    }
    const std::wstring& s;
    size_t i = 0;
};

// A decimal or 0x-hexadecimal id that fits 16 bits unsigned as command ids do.
UINT number(const Node& node, const wchar_t* key, bool required, UINT fallback)
{
    // The fallback is for an absent attribute. One that is present must be right as a whole:
    // "12x", an empty value and 70000 are errors, not fallbacks.
    const std::wstring* v = node.attr(key);
    if (!v) {
        if (required) throw L"<" + node.name + L"> needs " + key;
        return fallback;
    }
    wchar_t* end = nullptr;
    unsigned long n = wcstoul(v->c_str(), &end, 0);
    if (v->empty() || *end || n > 0xFFFF) throw L"<" + node.name + L"> has a bad " + key + L" \"" + *v + L"\"";
    return (UINT)n;
}

// A required attribute has to be present but may be empty; an optional one that is absent reads as
// empty text.
std::wstring text(const Node& node, const wchar_t* key, bool required)
{
    const std::wstring* v = node.attr(key);
    if (!v && required) throw L"<" + node.name + L"> needs " + key;
    return v ? *v : std::wstring();
}

// Makes a misspelt attribute a load error instead of a setting that is silently ignored.
void onlyAttrs(const Node& node, std::initializer_list<const wchar_t*> known)
{
    for (const auto& a : node.attrs)
        if (std::none_of(known.begin(), known.end(), [&](const wchar_t* k) { return a.first == k; }))
            throw L"<" + node.name + L"> has an unknown attribute " + a.first;
}

// Returns a pop-up menu that belongs to the caller. makeElement() hands it to a button, which
// destroys it in the end.
HMENU dropDownMenu(UINT menuID)
{
    HMENU bar = LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(menuID));
    if (!bar) throw L"menu " + std::to_wstring(menuID) + L" is not in the resources";
    // The first pop-up is the drop-down; a menu without one is used as it stands.
    HMENU popup = GetSubMenu(bar, 0);
    if (popup) {
        // DestroyMenu() also destroys the submenus of a menu, so the pop-up is detached from the
        // bar before the bar goes.
        RemoveMenu(bar, 0, MF_BYPOSITION);
        DestroyMenu(bar);
        return popup;
    }
    HMENU own = CreatePopupMenu();
    int n = GetMenuItemCount(bar);
    for (int k = 0; k < n; k++) {
        wchar_t label[256] = L"";
        GetMenuStringW(bar, (UINT)k, label, 256, MF_BYPOSITION);
        UINT id = GetMenuItemID(bar, k);
        // An entry without text becomes a separator.
        AppendMenuW(own, label[0] ? MF_STRING : MF_SEPARATOR, id, label);
    }
    DestroyMenu(bar);
    return own;
}

// Makes one element of a panel and gives its ownership to the caller. Errors are thrown as text,
// so unique_ptr holds a button or combo box while it is being set up, and a failure halfway frees
// it.
CMFCRibbonBaseElement* makeElement(const Node& node)
{
    if (node.name == L"button") {
        onlyAttrs(node, {L"id", L"text", L"menu", L"default", L"name"});
        UINT menu = number(node, L"menu", false, 0);
        auto button = std::make_unique<CMFCRibbonButton>(number(node, L"id", true, 0), text(node, L"text", true).c_str());
        // Menu id 0 stands for no menu. With default nonzero the button is split: its body sends
        // the command and its arrow opens the menu.
        if (menu) button->SetMenu(dropDownMenu(menu), number(node, L"default", false, 0) != 0);
        return button.release();
    }
    if (node.name == L"check") {
        onlyAttrs(node, {L"id", L"text", L"name"});
        return new CMFCRibbonCheckBox(number(node, L"id", true, 0), text(node, L"text", true).c_str());
    }
    if (node.name == L"combo") {
        onlyAttrs(node, {L"id", L"text", L"width", L"name"});
        int width = (int)number(node, L"width", false, 0);
        // A width that is absent or 0 is passed as -1, for which GetNeededWidth() takes 100.
        auto combo = std::make_unique<CMFCRibbonComboBox>(number(node, L"id", true, 0), TRUE, width ? width : -1,
                                                          text(node, L"text", false).c_str());
        for (const Node& item : node.children) {
            if (item.name != L"item") throw L"<combo> holds <" + item.name + L">";
            onlyAttrs(item, {L"text", L"selected"});
            // Added before it is selected, because SelectItem() searches the items present so far.
            // When several items with different texts are marked as selected, the last one wins.
            combo->AddItem(text(item, L"text", true).c_str());
            if (number(item, L"selected", false, 0))
                combo->SelectItem(text(item, L"text", true).c_str());
        }
        return combo.release();
    }
    throw L"unknown element <" + node.name + L">";
}

// Builds the categories of a parsed resource; throws the reason for a malformed one.
std::vector<std::unique_ptr<CMFCRibbonCategory>> build(const Node& root)
{
    if (root.name != L"ribbon") throw std::wstring(L"the resource does not start with <ribbon>");
    std::vector<std::unique_ptr<CMFCRibbonCategory>> out;
    for (const Node& catNode : root.children) {
        if (catNode.name != L"category") throw L"<ribbon> holds <" + catNode.name + L">";
        onlyAttrs(catNode, {L"name", L"context"});
        auto category = std::make_unique<CMFCRibbonCategory>(text(catNode, L"name", true).c_str());
        // A nonzero id makes this a context category, which LoadFromBuffer() starts out hidden.
        category->SetContextID(number(catNode, L"context", false, 0));
        for (const Node& panelNode : catNode.children) {
            if (panelNode.name != L"panel") throw L"<category> holds <" + panelNode.name + L">";
            onlyAttrs(panelNode, {L"name"});
            CMFCRibbonPanel* panel = category->AddPanel(text(panelNode, L"name", true).c_str());
            // The panel takes over the element. The category belongs to no bar yet, so Add()
            // causes no layout while the tree is being built.
            for (const Node& elemNode : panelNode.children) panel->Add(makeElement(elemNode));
        }
        out.push_back(std::move(category));
    }
    return out;
}

// The first bytes decide the encoding: FF FE means UTF-16, copied as it stands; EF BB BF is a
// UTF-8 mark and is skipped; without a mark the data is read as UTF-8. The halved size of UTF-16
// data drops an odd last byte.
std::wstring decode(const BYTE* data, DWORD size)
{
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE)
        return std::wstring(reinterpret_cast<const wchar_t*>(data + 2), (size - 2) / 2);
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        data += 3;
        size -= 3;
    }
    // Measures the text and, through MB_ERR_INVALID_CHARS, returns 0 for broken UTF-8. Empty data
    // gives 0 as well but is no error here: it goes on as an empty text, which the reader then
    // refuses.
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<LPCSTR>(data), (int)size, nullptr, 0);
    if (n <= 0 && size) throw std::wstring(L"the resource is not UTF-8 text");
    std::wstring out((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<LPCSTR>(data), (int)size, out.data(), n);
    return out;
}

void traceLoadFailure(const std::wstring& why)
{
    OutputDebugStringW((L"Ribbon not loaded: " + why + L"\n").c_str());
}

// ---- Idle update of the elements -----------------------------------------------------------

class RibbonCmdUI : public CCmdUI {
public:
    // Must be set before DoUpdate(): the overrides pass what a handler decides to this element, in
    // place of a menu item, and do not test it for null.
    CMFCRibbonBaseElement* element = nullptr;
    void Enable(BOOL bOn) override
    {
        // Tells DoUpdate() that a handler has decided the state, so that the command is not
        // disabled for want of one.
        m_bEnableChanged = TRUE;
        element->SetEnabled(bOn);
    }
    void SetCheck(int nCheck) override { element->SetCheck(nCheck != 0); }
    void SetRadio(BOOL bOn) override { element->SetCheck(bOn); }
    void SetText(LPCWSTR lpszText) override { element->SetText(lpszText); }
};

} // namespace

// ---- Elements --------------------------------------------------------------------------------

CMFCRibbonBaseElement::CMFCRibbonBaseElement()
    : m_nID(0), m_bIsDisabled(FALSE), m_bIsChecked(FALSE), m_pParentPanel(nullptr), m_rect{0, 0, 0, 0}
{
}

CMFCRibbonBaseElement::~CMFCRibbonBaseElement() = default;

CMFCRibbonCategory* CMFCRibbonBaseElement::GetParentCategory() const
{
    return m_pParentPanel ? m_pParentPanel->GetParentCategory() : nullptr;
}

// Null until panel, category and bar are linked. The setters allow for that, so an element can be
// filled in before it joins a bar.
CMFCRibbonBar* CMFCRibbonBaseElement::GetParentRibbonBar() const
{
    CMFCRibbonCategory* category = GetParentCategory();
    return category ? category->GetParentRibbonBar() : nullptr;
}

void CMFCRibbonBaseElement::SetText(LPCWSTR lpszText)
{
    CString text = lpszText ? lpszText : L"";
    // Update handlers tend to set the same text again on every idle pass. A real change costs a
    // layout of the whole bar, because the element's width depends on its text.
    if (text == m_strText) return;
    m_strText = text;
    if (CMFCRibbonBar* bar = GetParentRibbonBar()) bar->RecalcLayout();
}

void CMFCRibbonBaseElement::SetEnabled(BOOL bEnabled)
{
    // The negation gives 0 or 1, so every nonzero bEnabled counts as TRUE in the comparison.
    if (m_bIsDisabled == !bEnabled) return;
    m_bIsDisabled = !bEnabled;
    Redraw();
}

void CMFCRibbonBaseElement::SetCheck(BOOL bChecked)
{
    if (m_bIsChecked == bChecked) return;
    m_bIsChecked = bChecked;
    Redraw();
}

void CMFCRibbonBaseElement::Redraw()
{
    CMFCRibbonBar* bar = GetParentRibbonBar();
    if (bar && bar->m_hWnd && IsVisible()) ::InvalidateRect(bar->m_hWnd, &m_rect, FALSE);
}

int CMFCRibbonBaseElement::GetNeededWidth() const
{
    return kvpane::textSize(m_strText).cx + 16;
}

void CMFCRibbonBaseElement::OnDraw(HDC hdc)
{
    kvpane::text(hdc, m_strText, m_rect, GetSysColor(m_bIsDisabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT),
                 DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

// An element with id 0 has no command to send. The command is posted, so it runs after the mouse
// message is done; a handler that reloads the ribbon then does not destroy the element in the
// middle of its own click.
void CMFCRibbonBaseElement::OnClick(POINT)
{
    CMFCRibbonBar* bar = GetParentRibbonBar();
    if (!bar || !m_nID || m_bIsDisabled) return;
    // Like a menu command: the frame routes it to its active view, document, itself, the application.
    ::PostMessageW(::GetParent(bar->m_hWnd), WM_COMMAND, MAKEWPARAM(m_nID, 0), 0);
}

CMFCRibbonButton::CMFCRibbonButton() : m_hMenu(nullptr), m_bIsDefaultCommand(FALSE), m_bRightAlign(FALSE)
{
}

CMFCRibbonButton::CMFCRibbonButton(UINT nID, LPCWSTR lpszText) : CMFCRibbonButton()
{
    m_nID = nID;
    m_strText = lpszText ? lpszText : L"";
}

CMFCRibbonButton::~CMFCRibbonButton()
{
    if (m_hMenu) DestroyMenu(m_hMenu);
}

// Takes ownership of the menu: it is destroyed by the destructor or when another replaces it,
// while passing the same handle again keeps it. The layout follows because a menu widens the
// button by kArrowWidth.
void CMFCRibbonButton::SetMenu(HMENU hMenu, BOOL bIsDefaultCommand, BOOL bRightAlign)
{
    if (m_hMenu && m_hMenu != hMenu) DestroyMenu(m_hMenu);
    m_hMenu = hMenu;
    m_bIsDefaultCommand = bIsDefaultCommand;
    m_bRightAlign = bRightAlign;
    if (CMFCRibbonBar* bar = GetParentRibbonBar()) bar->RecalcLayout();
}

// Empty without a menu or while the button has no place. For a button from x 10 to 80 it is the
// strip from 68 to 80, as high as the button.
RECT CMFCRibbonButton::GetDropDownRect() const
{
    if (!m_hMenu || IsRectEmpty(&m_rect)) return RECT{0, 0, 0, 0};
    return RECT{m_rect.right - kArrowWidth, m_rect.top, m_rect.right, m_rect.bottom};
}

int CMFCRibbonButton::GetNeededWidth() const
{
    return CMFCRibbonBaseElement::GetNeededWidth() + (m_hMenu ? kArrowWidth : 0);
}

void CMFCRibbonButton::OnDraw(HDC hdc)
{
    RECT body = m_rect;
    // The OR lifts each colour channel to at least 160, which makes the highlight pale enough for
    // dark text: RGB(0, 120, 215) becomes RGB(160, 248, 247).
    if (m_bIsChecked) kvpane::fill(hdc, m_rect, GetSysColor(COLOR_HIGHLIGHT) | RGB(160, 160, 160));
    kvpane::frame(hdc, m_rect, GetSysColor(COLOR_BTNSHADOW));
    COLORREF ink = GetSysColor(m_bIsDisabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    if (m_hMenu) {
        RECT arrow = GetDropDownRect();
        body.right = arrow.left;
        // The divider marks the arrow as a target of its own; without a default command the whole
        // button opens the menu and none is drawn.
        if (m_bIsDefaultCommand) kvpane::fill(hdc, RECT{arrow.left, arrow.top + 2, arrow.left + 1, arrow.bottom - 2}, GetSysColor(COLOR_BTNSHADOW));
        kvpane::text(hdc, L"\x25BE", arrow, ink, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    kvpane::text(hdc, m_strText, body, ink, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

// Either sends the command or opens the menu. A button with a menu but no default command opens it
// wherever it is hit; with a default command the click has to be inside the arrow's rectangle.
void CMFCRibbonButton::OnClick(POINT pt)
{
    CMFCRibbonBar* bar = GetParentRibbonBar();
    if (!bar || m_bIsDisabled) return;
    RECT arrow = GetDropDownRect();
    if (!m_hMenu || (m_bIsDefaultCommand && !PtInRect(&arrow, pt))) {
        CMFCRibbonBaseElement::OnClick(pt);
        return;
    }
    // The frame owns the menu while it is tracked: it updates the items and receives the command.
    POINT at = {m_bRightAlign ? m_rect.right : m_rect.left, m_rect.bottom};
    ::ClientToScreen(bar->m_hWnd, &at);
    UINT flags = (m_bRightAlign ? TPM_RIGHTALIGN : TPM_LEFTALIGN) | TPM_TOPALIGN | TPM_LEFTBUTTON;
    ::TrackPopupMenu(m_hMenu, flags, at.x, at.y, 0, ::GetParent(bar->m_hWnd), nullptr);
}

int CMFCRibbonCheckBox::GetNeededWidth() const
{
    // Room for the box and the gaps around it. With a line height of 16 OnDraw() starts the label
    // 2 + 14 + 4 = 20 from the left, which leaves 4 behind the text.
    return kvpane::textSize(m_strText).cx + 24;
}

void CMFCRibbonCheckBox::OnDraw(HDC hdc)
{
    int side = kvpane::lineHeight() - 2;
    RECT box = {m_rect.left + 2, m_rect.top + (m_rect.bottom - m_rect.top - side) / 2, 0, 0};
    box.right = box.left + side;
    box.bottom = box.top + side;
    kvpane::fill(hdc, box, GetSysColor(COLOR_WINDOW));
    kvpane::frame(hdc, box, GetSysColor(COLOR_BTNSHADOW));
    COLORREF ink = GetSysColor(m_bIsDisabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    if (m_bIsChecked) kvpane::text(hdc, L"\x2713", box, ink, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    RECT label = m_rect;
    label.left = box.right + 4;
    kvpane::text(hdc, m_strText, label, ink, DT_SINGLELINE | DT_VCENTER);
}

CMFCRibbonComboBox::CMFCRibbonComboBox() : m_iSelected(-1), m_bHasEditBox(TRUE), m_nWidth(-1)
{
}

CMFCRibbonComboBox::CMFCRibbonComboBox(UINT nID, BOOL bHasEditBox, int nWidth, LPCWSTR lpszLabel)
    : CMFCRibbonComboBox()
{
    m_nID = nID;
    m_bHasEditBox = bHasEditBox;
    m_nWidth = nWidth;
    m_strText = lpszLabel ? lpszLabel : L"";
}

CMFCRibbonComboBox::~CMFCRibbonComboBox() = default;

// The item goes into m_items and, once the control exists, into the control too. OnPlaced()
// creates the control without CBS_SORT, so an index means the same item in both; a sorted control
// would break SelectItem() and syncFromControl().
INT_PTR CMFCRibbonComboBox::AddItem(LPCWSTR lpszItem, DWORD_PTR dwData)
{
    m_items.push_back(Item{lpszItem ? lpszItem : L"", dwData});
    if (m_wndCombo.GetSafeHwnd()) m_wndCombo.AddString(m_items.back().text);
    return GetCount() - 1;
}

// Before the control exists the members alone hold the selection and the text, and they are left
// as they are.
void CMFCRibbonComboBox::syncFromControl()
{
    // What the user chose or typed in the control is the element's state.
    if (!m_wndCombo.GetSafeHwnd()) return;
    const_cast<CMFCRibbonComboBox*>(this)->m_iSelected = m_wndCombo.GetCurSel();
    m_wndCombo.GetWindowText(m_strEdit);
}

// Index -1 clears both the selection and the edit text. Other indexes outside the list return
// FALSE and change nothing.
BOOL CMFCRibbonComboBox::SelectItem(int iIndex)
{
    if (iIndex < -1 || iIndex >= GetCount()) return FALSE;
    m_iSelected = iIndex;
    m_strEdit = iIndex >= 0 ? m_items[iIndex].text : CString();
    if (m_wndCombo.GetSafeHwnd()) {
        m_wndCombo.SetCurSel(iIndex);
        m_wndCombo.SetWindowText(m_strEdit);
    }
    return TRUE;
}

BOOL CMFCRibbonComboBox::SelectItem(LPCWSTR lpszText)
{
    // The comparison is exact, case included, and the first of several equal items is taken.
    for (int k = 0; k < GetCount(); k++)
        if (m_items[k].text == (lpszText ? lpszText : L"")) return SelectItem(k);
    return FALSE;
}

// Asks the control first: the bar acts on CBN_SELENDOK but not on typing, so m_strEdit may be
// behind what the user has entered.
CString CMFCRibbonComboBox::GetEditText() const
{
    const_cast<CMFCRibbonComboBox*>(this)->syncFromControl();
    return m_strEdit;
}

// The label's width plus 6 is also what OnDraw() draws the label in and what OnPlaced() leaves
// free before the control; the three have to change together.
int CMFCRibbonComboBox::GetNeededWidth() const
{
    int label = m_strText.IsEmpty() ? 0 : kvpane::textSize(m_strText).cx + 6;
    return label + (m_nWidth > 0 ? m_nWidth : 100);
}

void CMFCRibbonComboBox::OnDraw(HDC hdc)
{
    if (m_strText.IsEmpty()) return;
    RECT label = m_rect;
    label.right = label.left + kvpane::textSize(m_strText).cx + 6;
    kvpane::text(hdc, m_strText, label, GetSysColor(m_bIsDisabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT),
                 DT_SINGLELINE | DT_VCENTER);
}

// Brings the Windows control into line with m_rect. clearRects() calls it with an empty rectangle,
// which hides the control, and RecalcLayout() with the new one, which shows it again.
void CMFCRibbonComboBox::OnPlaced()
{
    CMFCRibbonBar* bar = GetParentRibbonBar();
    if (!bar || !bar->m_hWnd) return;
    if (IsRectEmpty(&m_rect)) {
        if (m_wndCombo.GetSafeHwnd()) {
            syncFromControl();
            m_wndCombo.ShowWindow(SW_HIDE);
        }
        return;
    }
    RECT box = m_rect;
    if (!m_strText.IsEmpty()) box.left += kvpane::textSize(m_strText).cx + 6;
    // Created at the first placing, because it needs the bar's window as its parent. Until then
    // the items, the selection and the text wait in the members.
    if (!m_wndCombo.GetSafeHwnd()) {
        DWORD style = WS_CHILD | WS_VSCROLL | WS_TABSTOP | (m_bHasEditBox ? CBS_DROPDOWN : CBS_DROPDOWNLIST) | CBS_AUTOHSCROLL;
        RECT create = {box.left, box.top, box.right, box.top + 200};
        // The control gets the element's id, so its notifications carry the command id that the
        // bar sends on to the frame.
        if (!m_wndCombo.Create(style, create, bar, m_nID)) return;
        m_wndCombo.SendMessage(WM_SETFONT, (WPARAM)kvpane::guiFont(), FALSE);
        for (const Item& item : m_items) m_wndCombo.AddString(item.text);
        // The order counts: an item must be in the list to be selected, and the text goes in last
        // because selecting -1 clears the edit box, which would lose a text that matches no item.
        m_wndCombo.SetCurSel(m_iSelected);
        m_wndCombo.SetWindowText(m_strEdit);
    }
    // For a combo box the height includes the dropped list, so 200 does not make the closed
    // control taller.
    m_wndCombo.SetWindowPos(nullptr, box.left, box.top + 1, box.right - box.left, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    m_wndCombo.ShowWindow(SW_SHOWNOACTIVATE);
    m_wndCombo.EnableWindow(!m_bIsDisabled);
}

// ---- Panels and categories -------------------------------------------------------------------

CMFCRibbonPanel::CMFCRibbonPanel(LPCWSTR lpszName) : m_strName(lpszName ? lpszName : L""), m_pParent(nullptr), m_rect{0, 0, 0, 0}
{
}

CMFCRibbonPanel::~CMFCRibbonPanel() = default;

// Takes ownership of the element; null is ignored. On a panel that already stands in a bar, each
// call lays the whole bar out again.
void CMFCRibbonPanel::Add(CMFCRibbonBaseElement* pElem)
{
    if (!pElem) return;
    pElem->m_pParentPanel = this;
    m_elements.emplace_back(pElem);
    if (m_pParent && m_pParent->m_pParentRibbonBar) m_pParent->m_pParentRibbonBar->RecalcLayout();
}

CMFCRibbonBaseElement* CMFCRibbonPanel::GetElement(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_elements[nIndex].get() : nullptr;
}

CMFCRibbonBaseElement* CMFCRibbonPanel::FindByID(UINT uiCmdID) const
{
    for (const auto& element : m_elements)
        if (element->GetID() == uiCmdID) return element.get();
    return nullptr;
}

CMFCRibbonCategory::CMFCRibbonCategory(LPCWSTR lpszName)
    : m_strName(lpszName ? lpszName : L""), m_uiContextID(0), m_bIsVisible(TRUE), m_pParentRibbonBar(nullptr),
      m_rectTab{0, 0, 0, 0}
{
}

CMFCRibbonCategory::~CMFCRibbonCategory() = default;

// The category owns the panel. The returned pointer stays good when more panels are added, since
// the vector moves the owning pointers and not the panels.
CMFCRibbonPanel* CMFCRibbonCategory::AddPanel(LPCWSTR lpszPanelName, HICON)
{
    m_panels.push_back(std::make_unique<CMFCRibbonPanel>(lpszPanelName));
    m_panels.back()->m_pParent = this;
    return m_panels.back().get();
}

CMFCRibbonPanel* CMFCRibbonCategory::GetPanel(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetPanelCount() ? m_panels[nIndex].get() : nullptr;
}

CMFCRibbonBaseElement* CMFCRibbonCategory::FindByID(UINT uiCmdID) const
{
    for (const auto& panel : m_panels)
        if (CMFCRibbonBaseElement* element = panel->FindByID(uiCmdID)) return element;
    return nullptr;
}

// ---- The bar ---------------------------------------------------------------------------------

CMFCRibbonBar::CMFCRibbonBar() : m_pActiveCategory(nullptr), m_bWindows7Look(FALSE), m_hWndToolTip(nullptr)
{
}

CMFCRibbonBar::~CMFCRibbonBar()
{
    // The bar's window owns the tip window, so Windows may already have destroyed it along with
    // the bar; the handle is therefore tested first.
    if (m_hWndToolTip && ::IsWindow(m_hWndToolTip)) ::DestroyWindow(m_hWndToolTip);
}

// The bar starts with no size, and a later WM_SIZE lays it out. A ribbon can be loaded before this
// call, since RecalcLayout() does nothing while there is no window.
BOOL CMFCRibbonBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    if (!pParentWnd || !pParentWnd->GetSafeHwnd()) return FALSE;
    DWORD wndStyle = (dwStyle & (WS_VISIBLE | WS_DISABLED)) | WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    if (!CreateEx(0, nullptr, nullptr, wndStyle, 0, 0, 0, 0, pParentWnd->m_hWnd, reinterpret_cast<HMENU>((UINT_PTR)nID)))
        return FALSE;
    RegisterWithFrame(CBRS_ALIGN_TOP);
    return TRUE;
}

BOOL CMFCRibbonBar::LoadFromResource(UINT uiXMLResID, LPCWSTR lpszResType, HINSTANCE hInstance)
{
    return LoadFromResource(MAKEINTRESOURCEW(uiXMLResID), lpszResType, hInstance);
}

BOOL CMFCRibbonBar::LoadFromResource(LPCWSTR lpszXMLResID, LPCWSTR lpszResType, HINSTANCE hInstance)
{
    HINSTANCE module = hInstance ? hInstance : AfxGetResourceHandle();
    HRSRC found = FindResourceW(module, lpszXMLResID, lpszResType);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const BYTE* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    if (!data) {
        traceLoadFailure(L"the ribbon resource is not in the module");
        return FALSE;
    }
    try {
        // decode() throws into the handler below, while LoadFromBuffer() catches its own errors,
        // so a failure is traced once. The decoded string lives until the call has returned.
        return LoadFromBuffer(decode(data, SizeofResource(module, found)).c_str());
    } catch (const std::wstring& why) {
        traceLoadFailure(why);
        return FALSE;
    }
}

// Replaces the whole ribbon or leaves the present one untouched: the new categories are built
// apart and moved in after both parsing and building have succeeded.
BOOL CMFCRibbonBar::LoadFromBuffer(LPCWSTR lpszXMLBuffer)
{
    if (!lpszXMLBuffer) return FALSE;
    std::wstring source(lpszXMLBuffer);
    Node root;
    std::wstring error;
    std::vector<std::unique_ptr<CMFCRibbonCategory>> categories;
    try {
        if (!Reader(source).parse(root, error)) throw error;
        categories = build(root);
    } catch (const std::wstring& why) {
        traceLoadFailure(why);
        return FALSE;
    }
    // Done while the old elements still exist, so that their combo boxes can hide their controls.
    clearRects();
    m_categories = std::move(categories);
    // The pointer may still name a category that the move has just freed, and the loop below tests
    // it.
    m_pActiveCategory = nullptr;
    for (auto& category : m_categories) {
        category->m_pParentRibbonBar = this;
        // Context categories wait for ShowContextCategories(). The first plain category becomes
        // the active one; without one the pointer stays null, which layout and painting allow for.
        category->m_bIsVisible = category->m_uiContextID == 0;
        if (!m_pActiveCategory && category->m_bIsVisible) m_pActiveCategory = category.get();
    }
    RecalcLayout();
    return TRUE;
}

CMFCRibbonCategory* CMFCRibbonBar::GetCategory(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCategoryCount() ? m_categories[nIndex].get() : nullptr;
}

int CMFCRibbonBar::GetCategoryIndex(CMFCRibbonCategory* pCategory) const
{
    for (int k = 0; k < GetCategoryCount(); k++)
        if (m_categories[k].get() == pCategory) return k;
    return -1;
}

BOOL CMFCRibbonBar::SetActiveCategory(CMFCRibbonCategory* pCategory, BOOL)
{
    // The index test comes first because it refuses null and a category that is not in this bar
    // before the pointer is followed.
    if (GetCategoryIndex(pCategory) < 0 || !pCategory->m_bIsVisible) return FALSE;
    if (m_pActiveCategory != pCategory) {
        m_pActiveCategory = pCategory;
        RecalcLayout();
    }
    return TRUE;
}

// Finds a category that is already visible; a hidden one has to be shown by
// ShowContextCategories() first.
BOOL CMFCRibbonBar::ActivateContextCategory(UINT uiContextID)
{
    if (!uiContextID) return FALSE;
    for (auto& category : m_categories)
        if (category->m_uiContextID == uiContextID && category->m_bIsVisible) return SetActiveCategory(category.get());
    return FALSE;
}

BOOL CMFCRibbonBar::ShowContextCategories(UINT uiContextID, BOOL bShow)
{
    // Id 0 marks the plain categories, so letting it through would show or hide all of them at
    // once.
    if (!uiContextID) return FALSE;
    bool any = false;
    for (auto& category : m_categories)
        if (category->m_uiContextID == uiContextID) {
            category->m_bIsVisible = bShow;
            any = true;
        }
    if (!any) return FALSE;
    // When the active category has just been hidden, the first visible one takes its place, or
    // none if none is left.
    if (m_pActiveCategory && !m_pActiveCategory->m_bIsVisible) {
        m_pActiveCategory = nullptr;
        for (auto& category : m_categories)
            if (category->m_bIsVisible) {
                m_pActiveCategory = category.get();
                break;
            }
    }
    RecalcLayout();
    return TRUE;
}

BOOL CMFCRibbonBar::HideAllContextCategories()
{
    bool any = false;
    // The call stands before the || so that it still runs once any is true. Categories that share
    // an id are hidden together by the first call and then skipped here.
    for (auto& category : m_categories)
        if (category->m_uiContextID && category->m_bIsVisible) any = ShowContextCategories(category->m_uiContextID, FALSE) || any;
    return any;
}

CMFCRibbonBaseElement* CMFCRibbonBar::FindByID(UINT uiCmdID, BOOL bVisibleOnly, BOOL) const
{
    // The active category goes first, so that of two elements with the same command id the one in
    // front of the user is found.
    if (m_pActiveCategory)
        if (CMFCRibbonBaseElement* element = m_pActiveCategory->FindByID(uiCmdID)) return element;
    for (const auto& category : m_categories) {
        if (bVisibleOnly && !category->m_bIsVisible) continue;
        if (CMFCRibbonBaseElement* element = category->FindByID(uiCmdID)) return element;
    }
    return nullptr;
}

// Takes the places of the last layout back, so that what is not placed again cannot be hit by a
// click. OnPlaced() runs for elements that had a place and lets a combo box hide its control.
void CMFCRibbonBar::clearRects()
{
    for (auto& category : m_categories) {
        SetRectEmpty(&category->m_rectTab);
        for (auto& panel : category->m_panels) {
            SetRectEmpty(&panel->m_rect);
            for (auto& element : panel->m_elements) {
                if (IsRectEmpty(&element->m_rect)) continue;
                SetRectEmpty(&element->m_rect);
                element->OnPlaced();
            }
        }
    }
}

void CMFCRibbonBar::RecalcLayout()
{
    if (!m_hWnd) return;
    // Comes before the new places are given: the category that was active before may have combo
    // boxes on show, which would otherwise stay on top of the new one.
    clearRects();
    int x = 4;
    for (auto& category : m_categories) {
        if (!category->m_bIsVisible) continue;
        int w = kvpane::textSize(category->m_strName).cx + 20;
        category->m_rectTab = {x, 2, x + w, tabHeight()};
        x += w + 2;
    }
    if (m_pActiveCategory) {
        int left = 4;
        int top = tabHeight() + 4;
        for (auto& panel : m_pActiveCategory->m_panels) {
            // Elements fill columns of kRows rows; a column is as wide as its widest element.
            int colLeft = left + 4, colWidth = 0, row = 0;
            for (auto& element : panel->m_elements) {
                // Five elements fill rows 0 to 2 of the first column; the other two start a second
                // column, 4 beyond the widest of the first three.
                if (row == kRows) {
                    colLeft += colWidth + 4;
                    colWidth = 0;
                    row = 0;
                }
                int w = element->GetNeededWidth();
                element->m_rect = {colLeft, top + row * rowHeight() + 1, colLeft + w, top + (row + 1) * rowHeight() - 1};
                colWidth = std::max(colWidth, w);
                row++;
            }
            int captionWidth = kvpane::textSize(panel->m_strName).cx + 12;
            // The panel is at least as wide as its name needs, even when it has no elements.
            int right = std::max(colLeft + colWidth + 4, left + captionWidth);
            panel->m_rect = {left, top, right, top + kRows * rowHeight() + panelCaptionHeight()};
            left = right + 4;
            // Columns share their widest element's width.
            for (auto& element : panel->m_elements) element->OnPlaced();
        }
    }
    // Follows the placing, because each tip gets a copy of its element's rectangle.
    updateToolTips();
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// One tip per shown element, its text asked for when it shows (the command's state may change).
void CMFCRibbonBar::updateToolTips()
{
    if (!m_hWndToolTip) {
        m_hWndToolTip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                                          AfxGetInstanceHandle(), nullptr);
        if (!m_hWndToolTip) return; // tips are a help, not a part of the ribbon
        ::SendMessageW(m_hWndToolTip, TTM_SETMAXTIPWIDTH, 0, 400);
    }
    // Removes the old tips by index alone. The old element pointers must not be followed here,
    // since LoadFromBuffer() may already have freed those elements.
    for (UINT_PTR i = 0; i < m_tipElements.size(); i++) {
        TOOLINFOW ti{};
        ti.cbSize = sizeof ti;
        ti.hwnd = m_hWnd;
        ti.uId = i;
        ::SendMessageW(m_hWndToolTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
    m_tipElements.clear();
    if (!m_pActiveCategory) return;
    for (auto& panel : m_pActiveCategory->m_panels)
        for (auto& element : panel->m_elements) {
            if (!element->IsVisible()) continue;
            TOOLINFOW ti{};
            ti.cbSize = sizeof ti;
            // With this flag the tip window watches the bar's mouse messages by itself, so
            // WindowProc() has none to relay.
            ti.uFlags = TTF_SUBCLASS;
            ti.hwnd = m_hWnd;
            // The id is the index the element is about to get in m_tipElements, and WM_NOTIFY
            // finds the element by it. An element whose tip could not be added is not appended,
            // which keeps ids and indexes in step.
            ti.uId = m_tipElements.size();
            ti.rect = element->m_rect;
            ti.lpszText = LPSTR_TEXTCALLBACKW;
            if (::SendMessageW(m_hWndToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)))
                m_tipElements.push_back(element.get());
        }
}

// The command's tip and description from the string table ("description\ntip"); a disabled
// command says that it cannot be used now.
CString CMFCRibbonBar::GetToolTipText(const CMFCRibbonBaseElement* element) const
{
    CString text, prompt;
    if (element->GetID() && prompt.LoadString(element->GetID())) {
        const int nl = prompt.Find(L'\n');
        const CString tip = nl >= 0 ? prompt.Mid(nl + 1) : CString();
        const CString description = nl >= 0 ? prompt.Left(nl) : prompt;
        // The string "Save the file\nSave" gives the tip "Save" with "Save the file" on the line
        // below. If one of the two parts is empty, the other stands alone.
        text = tip.IsEmpty() ? description : description.IsEmpty() ? tip : tip + L"\n" + description;
    }
    if (text.IsEmpty()) text = element->GetText();
    if (element->IsDisabled()) text += L"\nNot available now.";
    return text;
}

int CMFCRibbonBar::CalcThickness(int) const
{
    // Matches RecalcLayout(), which starts the panels 4 below the tabs, and leaves 4 under them.
    // With a line height of 16 this is 26 + 8 + 3 * 24 + 20 = 126, and the panels reach from 30 to
    // 122.
    return tabHeight() + 8 + kRows * rowHeight() + panelCaptionHeight();
}

// The active tab opens into the panel body, in its colour; the others stay plain. A context tab
// carries its colour as a band along its top in either state, so it is told apart without looking
// selected.
void CMFCRibbonBar::paintTab(HDC hdc, const CMFCRibbonCategory& category, bool active)
{
    const RECT& tab = category.m_rectTab;
    const COLORREF border = GetSysColor(COLOR_BTNSHADOW);
    if (active) {
        // Reaches one row below the tab and so covers the top row of the body, which joins the two
        // without a line between them. For this paint() has to fill the body before it draws the
        // tabs.
        kvpane::fill(hdc, RECT{tab.left, tab.top, tab.right, tab.bottom + 1}, GetSysColor(COLOR_3DLIGHT));
        kvpane::fill(hdc, RECT{tab.left, tab.top, tab.right, tab.top + 1}, border);
        kvpane::fill(hdc, RECT{tab.left, tab.top, tab.left + 1, tab.bottom + 1}, border);
        kvpane::fill(hdc, RECT{tab.right - 1, tab.top, tab.right, tab.bottom + 1}, border);
    } else {
        kvpane::frame(hdc, tab, border);
    }
    if (category.m_uiContextID)
        kvpane::fill(hdc, RECT{tab.left + 1, tab.top + 1, tab.right - 1, tab.top + 1 + kContextBand}, kContextTab);
    kvpane::text(hdc, category.m_strName, tab, GetSysColor(COLOR_BTNTEXT), DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

void CMFCRibbonBar::paint(HDC hdc, const RECT& rc)
{
    kvpane::fill(hdc, rc, GetSysColor(COLOR_BTNFACE));
    RECT body = {rc.left, tabHeight(), rc.right, rc.bottom};
    kvpane::fill(hdc, body, GetSysColor(COLOR_3DLIGHT));
    kvpane::fill(hdc, RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom}, GetSysColor(COLOR_BTNSHADOW));
    for (auto& category : m_categories) {
        if (!category->m_bIsVisible) continue;
        paintTab(hdc, *category, category.get() == m_pActiveCategory);
    }
    if (!m_pActiveCategory) return;
    for (auto& panel : m_pActiveCategory->m_panels) {
        const RECT& pr = panel->m_rect;
        kvpane::frame(hdc, pr, GetSysColor(COLOR_BTNSHADOW));
        RECT caption = {pr.left, pr.bottom - panelCaptionHeight(), pr.right, pr.bottom};
        COLORREF panelText = CMFCVisualManager::GetInstance()->OnDrawRibbonPanel(nullptr, panel.get(), pr, caption);
        kvpane::fill(hdc, RECT{caption.left + 1, caption.top, caption.right - 1, caption.bottom - 1}, GetSysColor(COLOR_BTNFACE));
        kvpane::text(hdc, panel->m_strName, caption, panelText, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS);
        for (auto& element : panel->m_elements) element->OnDraw(hdc);
    }
}

// Asks the handlers about the commands of the active category. Elements of other categories keep
// their last state until their category is active and this runs again.
void CMFCRibbonBar::OnUpdateCmdUI(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    if (!m_pActiveCategory || !pTarget) return;
    RibbonCmdUI state;
    for (auto& panel : m_pActiveCategory->m_panels)
        for (auto& element : panel->m_elements) {
            if (!element->m_nID) continue;
            state.element = element.get();
            state.m_nID = element->m_nID;
            state.DoUpdate(pTarget, bDisableIfNoHndler);
        }
}

LRESULT CMFCRibbonBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        // Painting covers the whole client area through an off-screen bitmap, so erasing it first
        // would just add flicker.
        return TRUE;
    case WM_PAINT:
        kvpane::onPaint(m_hWnd, [this](HDC hdc, const RECT& rc) { paint(hdc, rc); });
        return 0;
    case WM_PRINTCLIENT: {
        RECT rc;
        GetClientRect(&rc);
        paint(reinterpret_cast<HDC>(wParam), rc);
        return 0;
    }
    case WM_SIZE:
        RecalcLayout();
        break;
    case WM_NOTIFY: {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        // Notifications from other controls, and other ones from the tip window, go on to the base
        // class.
        if (info->hdr.hwndFrom != m_hWndToolTip || info->hdr.code != TTN_GETDISPINFOW) break;
        if (info->hdr.idFrom < m_tipElements.size()) {
            // The tip window reads the text after this message has returned, so it is kept in a
            // member; a local string would be gone by then.
            m_strTip = GetToolTipText(m_tipElements[info->hdr.idFrom]);
            info->lpszText = const_cast<LPWSTR>(m_strTip.GetString());
        }
        return 0;
    }
    case WM_LBUTTONDOWN: {
        POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
        for (auto& category : m_categories)
            if (category->m_bIsVisible && PtInRect(&category->m_rectTab, pt)) {
                SetActiveCategory(category.get());
                // Ends the walk at once: switching the category has moved the rectangles, and the
                // same point must not be tested against the new ones.
                return 0;
            }
        if (m_pActiveCategory)
            for (auto& panel : m_pActiveCategory->m_panels)
                for (auto& element : panel->m_elements)
                    if (PtInRect(&element->m_rect, pt)) {
                        element->OnClick(pt);
                        return 0;
                    }
        return 0;
    }
    case WM_COMMAND:
        // Combo box notifications: a choice made in the control is sent on as the element's command.
        if (lParam && HIWORD(wParam) == CBN_SELENDOK) {
            ::PostMessageW(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(LOWORD(wParam), 0), 0);
            return 0;
        }
        break;
    }
    return CBasePane::WindowProc(message, wParam, lParam);
}
