// The readers the fuzz check runs its inputs through, each with its seed corpus: the DXF reader,
// the patch reader, the merge of a patch into its base drawing, the archive form of row tables and
// the stored account record of the settings.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct ACCOUNT;

namespace kvfuzz {

struct Seed {
    std::string name;
    std::string bytes;
    bool mutated = true; // large reproducers run only as they are
    std::wstring base;   // merge: the drawing the patch was made against
};

// Where the corpus comes from and where inputs are written for readers that read files; each with a
// trailing backslash.
struct Folders {
    std::wstring source; // the source tree
    std::wstring shared; // the shared samples and reproducers beside it
    std::wstring work;   // this run's own scratch folder
};

class Target {
public:
    virtual ~Target() = default;
    virtual const char* name() const = 0;
    // The file extension of a saved input (".dxf", ".dwp", ".kva", ".txt").
    virtual const wchar_t* extension() const = 0;
    // Loads the seeds and what every input needs (base grids); false after printing why.
    virtual bool prepare(const Folders& folders) = 0;
    // Runs one input in process; empty when it passed, else what the input broke. Crashes, hangs and
    // memory are the guard's.
    virtual std::string run(const std::string& input, const Seed& seed) = 0;
    // What a replay of an input of this seed needs on its command line besides the input.
    virtual std::string replayArgs(const Seed&) const { return std::string(); }

    std::vector<Seed> seeds;
};

// A whole file as bytes (empty when it cannot be read), and bytes written to a file.
std::string readBytes(const std::wstring& path);
bool writeBytes(const std::wstring& path, const std::string& bytes);
// Points the stored settings at a profile of the fuzz check's own: the engine's tests, running
// beside, use the product's and theirs.
void useOwnProfile();
// The account's times and texts, as the stored record carries them, in one text to compare.
std::string accountFields(const ACCOUNT& a);

// The command scripts of the AutoCAD stand-in hosts (ScriptTarget.cpp).
std::unique_ptr<Target> makeScriptTarget();
// The block compressor's block, stream and stream-list readers (CompressTarget.cpp).
std::unique_ptr<Target> makeCompressTarget();

// Package files read and unpacked (PackageTarget.cpp).
std::unique_ptr<Target> makePackageTarget();

// Grid document files read by the grid document's archive (GridDocTarget.cpp).
std::unique_ptr<Target> makeGridDocTarget();

// A project's conflicts file and pending record (ConflictsTarget.cpp).
std::unique_ptr<Target> makeConflictsTarget();
// The account profile service's reply read into the account (ReplyTarget.cpp).
std::unique_ptr<Target> makeReplyTarget();
// The grid's paste of clipboard text into cells (PasteTarget.cpp).
std::unique_ptr<Target> makePasteTarget();

// "dxf", "patch", "merge", "archive", "settings", "acaddxf", "acaddwg", "script", "blocks", "package", "griddoc",
// "conflicts", "reply" or "paste"; null for another name.
std::unique_ptr<Target> makeTarget(const std::string& name);
// Every target's name, in the order of a full run.
const std::vector<std::string>& targetNames();

} // namespace kvfuzz
