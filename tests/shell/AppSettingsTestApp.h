// The application object of the settings test program: the program's own class with its profile
// under the product's key (the tests remove what they write), message boxes collected instead of
// shown, and the script services installed for it.
#pragma once

#include <vector>

#include "CiMoxelApp.h"

namespace kvtest {

class AppSettingsTestApp : public CiMoxelApp {
public:
    AppSettingsTestApp();
    int DoMessageBox(LPCWSTR lpszPrompt, UINT nType, UINT nIDPrompt) override;
    std::vector<CString> boxes;
};

AppSettingsTestApp& theTestApp();

} // namespace kvtest
