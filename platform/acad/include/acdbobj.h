// Objects of a drawing opened by id: erase, copy, append an entity to a block and walk a block's
// entities. An open object is
// a view of the object's groups in its database; close ends the view (and frees it). A copy made by
// clone is in no database until a block record appends it; one never appended is deleted by its
// caller.
#pragma once

#include <vector>
#include "acdb.h"

namespace kvrt {
struct ObjectAccess;
struct HeldCopy;
} // namespace kvrt

class KV_ACAPI AcDbObject : public AcRxObject {
    friend struct kvrt::ObjectAccess;

public:
    AcDbObject() = default;
    AcDbObject(const AcDbObject&) = delete;
    AcDbObject& operator=(const AcDbObject&) = delete;
    ~AcDbObject() override;

    AcDbObjectId objectId() const { return m_id; }
    // Erases (or unerases) the object: eOk; eNotOpenForWrite unless opened for write, eNoDatabase
    // for an object in no database.
    Acad::ErrorStatus erase(bool erasing = true);
    // Ends the view of the object and frees it.
    Acad::ErrorStatus close();
    // A copy in no database (null for an object that cannot be read).
    virtual AcRxObject* clone() const;

private:
    AcDbDatabase* m_database = nullptr;
    AcDbObjectId m_id;
    bool m_write = false;
    kvrt::HeldCopy* m_copy = nullptr;
};

class KV_ACAPI AcDbEntity : public AcDbObject {};

class AcDbBlockTableRecordIterator;

class KV_ACAPI AcDbBlockTableRecord : public AcDbObject {
public:
    // A new iterator (the caller deletes it) over the entities of the block's definition in their
    // order, as they are when it is made; a complex entity's VERTEX, ATTRIB and SEQEND are not among
    // them. eNoDatabase for a record in no database.
    Acad::ErrorStatus newIterator(AcDbBlockTableRecordIterator*& iterator) const;
    // Appends a copy in no database to this block's definition; the entity then belongs to the
    // drawing (close it as any open object). eNotOpenForWrite, eInvalidInput for an entity that is in
    // a database already, eHandleExists when the seed has no handle left.
    Acad::ErrorStatus appendAcDbEntity(AcDbEntity* entity);
};

class KV_ACAPI AcDbBlockTableRecordIterator {
public:
    void start() { m_at = 0; }
    bool done() const { return m_at >= m_ids.size(); }
    void step()
    {
        if (!done()) ++m_at;
    }
    // eOk, or eInvalidInput once done.
    Acad::ErrorStatus getEntityId(AcDbObjectId& id) const;

private:
    friend class AcDbBlockTableRecord;
    std::vector<Adesk::UInt64> m_ids;
    size_t m_at = 0;
};

class KV_ACAPI AcDbBlockTable : public AcDbObject {
public:
    // The id of a block's record by name (case-blind); eKeyNotFound when there is none.
    Acad::ErrorStatus getIdAt(const wchar_t* name, AcDbObjectId& id) const;
};

// Opens an object of the working database by id: an AcDbBlockTableRecord for a block's record,
// an AcDbEntity for an entity, else an AcDbObject. eOk, eKeyNotFound (no such object or erased),
// eNoDatabase (no working database), eOnLockedLayer (for write, an entity on a locked layer).
KV_ACAPI Acad::ErrorStatus acdbOpenObject(AcDbObject*& object, AcDbObjectId id, AcDb::OpenMode mode,
                                          bool openErased = false);
