// Where the hand-over commands put the files they hand to the desktop program: the drawing's
// working folder (".dx\" beside the drawing, or the ".dx\" folder the drawing already lies in) and
// its "dxf\" sub-folder, and whether a drawing lies in a cloud-drive or central folder.
#pragma once

#include <string>

// Makes the working folder's "dxf\" sub-folder of a drawing; false when it cannot be made.
bool PrepareWorkingFolder(const std::wstring& drawing);
// The file of the "dxf\" sub-folder named by the drawing's base name, a suffix and an extension
// (".dxf", "-s" ".dwg"); with setAside an existing file is moved to ".old" first. Empty on failure.
std::wstring WorkingFileName(const std::wstring& drawing, const wchar_t* suffix, const wchar_t* extension,
                             bool setAside);
// True when the path contains one of the cloud-drive or central folder markers of the settings
// value "KvCentrals" (its default when missing), without regard to case.
bool IsCloudOrCentral(const std::wstring& path);
