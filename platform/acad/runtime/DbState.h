// What a database holds, shared by the database's sources (reads and writes in Database.cpp,
// entity access in Entities.cpp).
#pragma once

#include <map>
#include <memory>
#include <string>
#include "DxfText.h"
#include "Runtime.h"

namespace kvrt {

// A header variable of a write setting, and the value a drawing without it has.
struct Setting {
    const char* name;
    int code;
    int defaultValue;
};

struct EntityEdits;

// What the undo keeps of a database: its content when a group began. It is filled only once the
// content first changes after that (a command that changes nothing costs no copy), and a write of
// held entity changes hands it the text it replaces instead of a copy.
struct UndoState {
    DxfText text;
    UINT codePage = CP_UTF8;
    Adesk::UInt8 thumbnail = 15;
    bool taken = false; // false: the content has not changed since, up to the next newer state
};

// What a database holds (a named type, so that the helpers below can take it).
struct DbState {
    DxfText text;
    UINT codePage = CP_UTF8;        // encoding of the held values
    std::map<Adesk::UInt64, size_t> objects; // handle -> pair index of the object's type
    Adesk::UInt8 thumbnail = 15;
    // Entity changes not yet written into the text (see Entities.cpp); null when there are none.
    EntityEdits* edits = nullptr;
    // The undo state saved last, while it still waits for the content's first change.
    std::shared_ptr<UndoState> undoWaiting;

    DbState() = default;
    // A copy has the content, not the pending changes: flush the source first (the undo does).
    DbState(const DbState& other);
    DbState& operator=(const DbState& other);
    ~DbState();
    // Writes the pending entity changes into the text; every reader of the text calls it first.
    void flushEdits();
    // Forgets them (the text is being replaced).
    void dropEdits();
    // Fills the waiting undo state with the content as it is: every change of the text, code page or
    // thumbnail (but the held entity changes' write, which hands over the old text) calls it first.
    void keepForUndo();

    void load(DxfText&& read);
    // The section a pair lies in, by name, and the range of a section's pairs.
    bool sectionRange(const char* name, size_t& first, size_t& end) const;
    size_t headerValue(const Setting& setting) const { return headerValue(setting.name, setting.code); }
    size_t headerValue(const char* name, int code) const;
    void setHeaderValue(const char* name, int code, const std::string& value);
    int setting(const Setting& setting) const;
    Acad::ErrorStatus setSetting(const Setting& setting, int value, int low, int high);
    std::string acadver() const;
    Adesk::UInt64 handseed() const;
    // The handles a session takes for its own objects (see kvstandin::setSessionHandles).
    void takeSessionHandles(Adesk::UInt64 count);
    void reindex();
    void requestEnablers(AcDbDatabase* database) const;
    Acad::ErrorStatus encodeFor(const std::string& format, DxfText& out) const;
    Acad::ErrorStatus textFor(AcDb::AcDbDwgVersion version, std::string& format, std::string& out) const;
};

// The held state of a database (for the entity functions).
struct DatabaseAccess {
    static DbState& state(AcDbDatabase* database);
};

} // namespace kvrt
