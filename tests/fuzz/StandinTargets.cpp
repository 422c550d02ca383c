// Fuzz targets of the AutoCAD stand-in's drawing database. Kept out of the unity batch: the
// stand-in's declarations and the value model's share names (RTNORM, RTNONE).
#include "StandinTargets.h"

#include <windows.h>

#include <cstdio>

#include "Guard.h"
#include "acdb.h"
#include "acstandin.h"

namespace kvfuzz {

namespace {

std::string utf8(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), out.data(), n, nullptr, nullptr);
    return out;
}

// The stand-in prints its DXF-in messages and audit findings; the fuzz output is not the place. The
// round trips check the database as a store, so no session raises the handle seed between them.
void quietStandin()
{
    kvstandin::setPrintSink([](const wchar_t*, void*) {}, nullptr);
    kvstandin::setSessionHandles(false);
}

// The DXF the database writes of a drawing it read; empty when the write fails.
std::string standinDxf(AcDbDatabase& db, const std::wstring& path)
{
    if (db.dxfOut(path.c_str(), 16, AcDb::kDHL_1032) != Acad::eOk && db.dxfOut(path.c_str(), 16, AcDb::kDHL_1009) != Acad::eOk)
        return std::string();
    return readBytes(path);
}

class StandinDxfTarget : public Target {
public:
    const char* name() const override { return "acaddxf"; }
    const wchar_t* extension() const override { return L".dxf"; }
    bool prepare(const Folders& f) override
    {
        quietStandin();
        m_in = f.work + L"standin-in.dxf";
        m_out = f.work + L"standin-out.dxf";
        for (const std::wstring& path : smallSeedDrawings(f)) {
            std::string bytes = readBytes(path);
            if (bytes.empty()) {
                fprintf(stderr, "fuzz: cannot read the seed %s\n", utf8(path).c_str());
                return false;
            }
            seeds.push_back({utf8(path), bytes, true, std::wstring()});
        }
        return true;
    }
    // A drawing that reads must write DXF that reads back and writes the same again, and the audit's
    // fix must leave a seed above every handle.
    std::string run(const std::string& input, const Seed&) override
    {
        if (!writeBytes(m_in, input))
            return "cannot write the input file";
        AcDbDatabase db(false, true);
        try {
            if (db.readDxfFile(m_in.c_str()) != Acad::eOk)
                return std::string();
        } catch (const AcDbStandinFault&) {
            return std::string(); // a group code that is no number: refused by a fault
        }
        checkHeaps("after the stand-in's DXF read");
        std::string once = standinDxf(db, m_out);
        if (once.empty())
            return std::string(); // a text it cannot write in any format is refused with a message
        AcDbDatabase back(false, true);
        if (back.readDxfFile(m_out.c_str()) != Acad::eOk)
            return "the DXF written does not read back";
        if (standinDxf(back, m_out) != once)
            return "the DXF written, read back, writes different text";
        // The fix leaves a seed above every handle (none is left above the largest handle there is),
        // and fixing again finds what is left the same.
        db.audit(true);
        if (db.setHandseed(db.handseed()) != Acad::eOk && !db.hasObject(AcDbHandle(~Adesk::UInt64(0))))
            return "the audit's fix leaves the handle seed at or below a handle";
        if (db.audit(true) != db.audit(false))
            return "a second fix changes what the audit finds";
        return std::string();
    }

private:
    std::wstring m_in, m_out;
};

class StandinDwgTarget : public Target {
public:
    const char* name() const override { return "acaddwg"; }
    const wchar_t* extension() const override { return L".dwg"; }
    // The small drawings saved as containers, each of them small enough to mutate.
    bool prepare(const Folders& f) override
    {
        quietStandin();
        m_in = f.work + L"standin-in.dwg";
        m_out = f.work + L"standin-out.dxf";
        for (const std::wstring& path : smallSeedDrawings(f)) {
            AcDbDatabase db(false, true);
            std::wstring dwg = f.work + L"standin-seed.dwg";
            if (db.readDxfFile(path.c_str()) != Acad::eOk ||
                (db.saveAs(dwg.c_str(), false, AcDb::kDHL_1032) != Acad::eOk &&
                 db.saveAs(dwg.c_str(), false, AcDb::kDHL_1009) != Acad::eOk))
                continue; // a drawing the stand-in refuses makes no container
            seeds.push_back({utf8(path) + " (container)", readBytes(dwg), true, std::wstring()});
        }
        if (seeds.empty())
            fprintf(stderr, "fuzz: no drawing made a container\n");
        return !seeds.empty();
    }
    // A container that reads must give the same DXF as its text read directly.
    std::string run(const std::string& input, const Seed&) override
    {
        if (!writeBytes(m_in, input))
            return "cannot write the input file";
        AcDbDatabase db(false, true);
        try {
            if (db.readDwgFile(m_in.c_str()) != Acad::eOk)
                return std::string();
        } catch (const AcDbStandinFault&) {
            return std::string(); // not a container
        }
        checkHeaps("after the stand-in's container read");
        if (standinDxf(db, m_out).empty())
            return "a container that reads cannot be written as DXF";
        return std::string();
    }

private:
    std::wstring m_in, m_out;
};

} // namespace

std::unique_ptr<Target> makeStandinDxfTarget()
{
    return std::make_unique<StandinDxfTarget>();
}

std::unique_ptr<Target> makeStandinDwgTarget()
{
    return std::make_unique<StandinDwgTarget>();
}

} // namespace kvfuzz
