// Private to the library: the account record's part of the engine's settings. The record (ACCOUNT)
// belongs to the repositories and worksharing, above the drawing engine, so they install its load
// and store when the library loads (Repository/MoxelAccountSettings.cpp).
#pragma once

namespace kvdwg {

struct AccountSteps {
    // Reads the stored record of the profile section into CiMoxelDwgEngine::ACCOUNT; a damaged record
    // or one of another account id signs the user out.
    void (*load)(const wchar_t* section);
    // Stores CiMoxelDwgEngine::ACCOUNT when a user is signed in, or always with always.
    void (*save)(const wchar_t* section, bool always);
};

void setAccountSteps(const AccountSteps& steps);
// The installed steps (all null before they are installed).
const AccountSteps& accountSteps();

} // namespace kvdwg
