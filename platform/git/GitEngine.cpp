#include <windows.h>
#include <git2.h>
struct KvGit;
KvGit* get_kvgit() { git_libgit2_init(); return nullptr; }
