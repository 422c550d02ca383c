// Writing a drawing with or without its write settings: unless they are kept, proxy graphics,
// index control, draw order control and thumbnail update are 0 for the write, and the drawing's own
// values come back afterwards, also when the write throws.
#pragma once

#include <utility>
#include "acstatus.h"

namespace kvdbx {

template <class Database>
class WriteSettingsScope {
    using Proxy = decltype(std::declval<Database&>().saveproxygraphics());
    using Flag = decltype(std::declval<Database&>().indexctl());

public:
    WriteSettingsScope(Database& db, bool keep)
        : m_db(db), m_keep(keep), m_proxyGraphics(db.saveproxygraphics()), m_indexCtl(db.indexctl()),
          m_drawOrderCtl(db.drawOrderCtl()), m_updateThumbnail(db.updateThumbnail())
    {
        if (!m_keep)
            apply(0, 0, 0, 0);
    }
    ~WriteSettingsScope()
    {
        if (!m_keep)
            apply(m_proxyGraphics, m_indexCtl, m_drawOrderCtl, m_updateThumbnail);
    }
    WriteSettingsScope(const WriteSettingsScope&) = delete;
    WriteSettingsScope& operator=(const WriteSettingsScope&) = delete;

private:
    void apply(Proxy proxy, Flag index, Flag order, Flag thumbnail)
    {
        m_db.setSaveproxygraphics(proxy);
        m_db.setIndexctl(index);
        m_db.setDrawOrderCtl(order);
        m_db.setUpdateThumbnail(thumbnail);
    }

    Database& m_db;
    bool m_keep;
    Proxy m_proxyGraphics;
    Flag m_indexCtl;
    Flag m_drawOrderCtl;
    Flag m_updateThumbnail;
};

// Runs write(db) inside the settings scope; a throw becomes eNoInputFiler.
template <class Database, class Write>
Acad::ErrorStatus writeDrawing(Database& db, bool keepSettings, Write write)
{
    WriteSettingsScope<Database> scope(db, keepSettings);
    try {
        return write(db);
    } catch (...) {
        return Acad::eNoInputFiler;
    }
}

} // namespace kvdbx
