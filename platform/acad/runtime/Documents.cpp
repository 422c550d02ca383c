// The document manager: the host's open drawings, their DBMOD, DBMOD stacks and undo groups.
#include "Documents.h"
#include <filesystem>
#include "Runtime.h"

namespace fs = std::filesystem;

namespace {

// Keeps the list of open drawings and which one is current, for the host, which opens, closes and
// activates them, and for modules, which see them as AcApDocument handles. Host calls find a
// drawing by its database, module calls by the address of its handle, and the kvstandin DBMOD,
// undo and selection calls act on g_current. The list holds pointers, so a drawing and the handle
// inside it keep their address while others open or close. For undo, the outermost beginUndoGroup
// saves the drawing, the matching endUndoGroup stacks that save, and undoGroups restores from the
// stack.
std::vector<std::unique_ptr<kvrt::Document>>& documents()
{
    static std::vector<std::unique_ptr<kvrt::Document>> list;
    return list;
}

// Points into documents() without owning; closeDocument moves it on when the drawing it names
// goes.
kvrt::Document* g_current = nullptr;
constexpr size_t kUndoSteps = 32;
// Starts at 1 because currentDocumentId answers 0 for no document. An id is not handed out again
// after a close.
int g_nextId = 1;
int g_untitled = 0;

kvrt::Document* findByDatabase(const AcDbDatabase* database)
{
    for (auto& doc : documents())
        if (doc->database == database) return doc.get();
    return nullptr;
}

kvrt::Document* findByHandle(const AcApDocument* handle)
{
    // Compares addresses without reading through the handle, so a pointer that no open drawing
    // owns gives null and the callers can refuse it.
    for (auto& doc : documents())
        if (&doc->handle == handle) return doc.get();
    return nullptr;
}

// Sends a drawing message to every loaded module with the document current.
void tellModules(kvrt::Document* doc, AcRx::AppMsgCode msg)
{
    kvrt::Document* outer = g_current;
    g_current = doc;
    kvrt::sendToAllModules(msg);
    // Put back so that closing a drawing in the background leaves the user's current one as it
    // was.
    g_current = outer;
}

} // namespace

namespace kvrt {

std::wstring Document::fileName() const
{
    return path.empty() ? untitledName : fs::path(path).filename().wstring();
}

std::wstring Document::folder() const
{
    std::wstring dir = path.empty() ? fs::current_path().wstring() : fs::path(path).parent_path().wstring();
    if (!dir.empty() && dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
    return dir;
}

Document* currentDocument()
{
    return g_current;
}

int currentDocumentId()
{
    return g_current ? g_current->id : 0;
}

void noteDatabaseChange(AcDbDatabase* database, int bits)
{
    if (Document* doc = findByDatabase(database)) doc->dbmod |= bits;
}

void announceDocuments(ModuleRecord* module)
{
    Document* outer = g_current;
    for (auto& doc : documents()) {
        g_current = doc.get();
        sendToModule(module, AcRx::kLoadDwgMsg);
    }
    g_current = outer;
}

} // namespace kvrt

void kvstandin::openDocument(AcDbDatabase* database, const wchar_t* path, bool readOnly)
{
    // One database belongs to one document at most, so a repeated open is ignored and
    // findByDatabase has a single answer.
    if (!database || findByDatabase(database)) return;
    auto doc = std::make_unique<kvrt::Document>();
    doc->database = database;
    doc->path = path ? path : L"";
    doc->readOnly = readOnly;
    doc->id = g_nextId++;
    // The counter moves for untitled drawings alone: Drawing1.dwg, then Drawing2.dwg, however many
    // named ones open in between.
    if (doc->path.empty()) doc->untitledName = L"Drawing" + std::to_wstring(++g_untitled) + L".dwg";
    // Set before the move below, which leaves doc empty.
    g_current = doc.get();
    documents().push_back(std::move(doc));
    tellModules(g_current, AcRx::kLoadDwgMsg);
}

void kvstandin::closeDocument(AcDbDatabase* database)
{
    kvrt::Document* doc = findByDatabase(database);
    if (!doc) return;
    // Modules hear of the close while the drawing is still listed, so their lookups by handle and
    // database still answer.
    tellModules(doc, AcRx::kUnloadDwgMsg);
    kvrt::dropDocumentDefuns(doc->id);
    // Noted before the erase, after which doc points to freed memory. The last drawing in the list
    // then becomes current, or none.
    bool wasCurrent = doc == g_current;
    std::erase_if(documents(), [doc](const auto& d) { return d.get() == doc; });
    if (wasCurrent) g_current = documents().empty() ? nullptr : documents().back().get();
}

void kvstandin::activateDocument(AcDbDatabase* database)
{
    if (kvrt::Document* doc = findByDatabase(database)) g_current = doc;
}

void kvstandin::setDocumentPath(AcDbDatabase* database, const wchar_t* path)
{
    if (kvrt::Document* doc = findByDatabase(database)) doc->path = path ? path : L"";
}

int kvstandin::dbmod()
{
    return g_current ? g_current->dbmod : 0;
}

void kvstandin::clearDbmod()
{
    if (g_current) g_current->dbmod = 0;
}

void kvstandin::noteChange(int bits)
{
    if (g_current) g_current->dbmod |= bits;
}

void kvstandin::beginUndoGroup()
{
    kvrt::Document* doc = g_current;
    if (!doc) return;
    // Depth 0 to 1 takes the copy of the drawing; a nested begin just raises the count, so nested
    // groups are undone as one step.
    if (doc->undoDepth++ == 0) doc->groupStart = kvrt::DbAccess::save(*doc->database);
}

bool kvstandin::endUndoGroup()
{
    kvrt::Document* doc = g_current;
    if (!doc || doc->undoDepth == 0) return false;
    if (--doc->undoDepth == 0) {
        doc->undoStack.push_back(std::move(doc->groupStart));
        doc->groupStart.reset();
        // Each step holds a whole copy of the drawing: the oldest steps go, as UNDO's limit does.
        if (doc->undoStack.size() > kUndoSteps) doc->undoStack.erase(doc->undoStack.begin());
    }
    return true;
}

// Ends the groups still open first, so their changes are the first step taken back, then restores
// from the newest step down. With 2 steps held and a count of 5 it restores twice and returns 2.
int kvstandin::undoGroups(int count)
{
    kvrt::Document* doc = g_current;
    if (!doc) return 0;
    while (doc->undoDepth > 0) endUndoGroup();
    int undone = 0;
    for (; undone < count && !doc->undoStack.empty(); ++undone) {
        kvrt::DbAccess::restore(*doc->database, doc->undoStack.back());
        doc->undoStack.pop_back();
    }
    // Taking a change back is a change of the drawing since its save.
    if (undone) doc->dbmod |= 1;
    return undone;
}

void kvstandin::setPreviousSelection(long long first, long long second)
{
    if (!g_current) return;
    g_current->previous[0] = first;
    g_current->previous[1] = second;
    g_current->hasPrevious = true;
}

bool kvstandin::previousSelection(long long* first, long long* second)
{
    if (!g_current || !g_current->hasPrevious) return false;
    if (first) *first = g_current->previous[0];
    if (second) *second = g_current->previous[1];
    return true;
}

// ---- The document manager of the modules ----------------------------------------------------------

AcDbDatabase* AcApDocument::database() const
{
    kvrt::Document* doc = findByHandle(this);
    return doc ? doc->database : nullptr;
}

const wchar_t* AcApDocument::fileName() const
{
    kvrt::Document* doc = findByHandle(this);
    if (!doc) return L"";
    // The pointer is into the document's own string and lasts until the path changes or the
    // drawing closes.
    return doc->path.empty() ? doc->untitledName.c_str() : doc->path.c_str();
}

Acad::ErrorStatus AcApDocument::pushDbmod()
{
    kvrt::Document* doc = findByHandle(this);
    if (!doc) return Acad::eInvalidInput;
    // With popDbmod this brackets work that shall not count as a change: DBMOD 0 pushed, set to 1
    // by the work, is 0 again after the pop.
    doc->dbmodStack.push_back(doc->dbmod);
    return Acad::eOk;
}

Acad::ErrorStatus AcApDocument::popDbmod()
{
    kvrt::Document* doc = findByHandle(this);
    if (!doc || doc->dbmodStack.empty()) return Acad::eInvalidInput;
    doc->dbmod = doc->dbmodStack.back();
    doc->dbmodStack.pop_back();
    return Acad::eOk;
}

AcApDocument* AcApDocManager::curDocument() const
{
    return g_current ? &g_current->handle : nullptr;
}

AcApDocument* AcApDocManager::mdiActiveDocument() const
{
    return curDocument();
}

int AcApDocManager::documentCount() const
{
    return (int)documents().size();
}

Acad::ErrorStatus AcApDocManager::sendStringToExecute(AcApDocument* document, const wchar_t* text, bool, bool,
                                                      bool)
{
    if (!document || !findByHandle(document) || !text || !*text) return Acad::eInvalidInput;
    kvrt::queueString(text);
    return Acad::eOk;
}

AcApDocManager* acDocManagerPtr()
{
    static AcApDocManager manager;
    return &manager;
}
