// Private to the library: what Core's operations need of the folders above it. Core cannot name
// them, so the library's start (MoxelLib.cpp, the module entry at the library's root) hands each one
// in before any operation runs. A connection that was not handed in says so on the Results page
// ("Not connected: ...", once) and its call is done without it.
#pragma once

#include "kvafx.h"

namespace kvcore {

// From the repositories (Repository/CiDxRepoNames.cpp): their part of CiMoxelEngine::Clear.
class RepositoryConnection {
public:
    // The repository layout forgets its remembered working folder and handle seeds.
    virtual void clearLayout() const = 0;

protected:
    ~RepositoryConnection() = default;
};

// From the data engine (Data/iOleDbError.cpp): what PrintError shows for a failure code.
class DataConnection {
public:
    // The code's text, read with the thread's error records.
    virtual CString errorText(long hr) const = 0;

protected:
    ~DataConnection() = default;
};

struct Connections {
    const RepositoryConnection* repository = nullptr;
    const DataConnection* data = nullptr;
};

// Hands Core its connections (the library's start; null members stay unconnected).
void connect(const Connections& connections);
// The connections handed in; one not handed in reports itself and does nothing (no text).
const RepositoryConnection& repository();
const DataConnection& data();
// Appends the name of each of Core's connections that was not handed in.
void missingConnections(CStringArray& names);

// Says once per name on the Results page that a connection between the library's folders was not
// made, in the words of the program's own start-up check; the folders' stand-ins call it.
void reportNotConnected(const wchar_t* name);

} // namespace kvcore
