/*
 * Compares two trees by object id, writes each difference as one tab-separated text, and copies
 * such texts into malloc'd arrays for a C caller. release frees such a list and also undoes a
 * half-built one.
 */
#include "GitChanges.h"

#include <cstdlib>
#include <cstring>

int GitChanges::list(git_repository* repo, git_tree* before, git_tree* after, std::vector<std::string>& entries)
{
    git_diff_options options = GIT_DIFF_OPTIONS_INIT;
    options.flags = GIT_DIFF_SKIP_BINARY_CHECK; // ids are enough, content is not read
    DiffHandle diff;
    int rc = git_diff_tree_to_tree(diff.out(), repo, before, after, &options);
    if (rc < 0)
        return rc;
    for (size_t i = 0, n = git_diff_num_deltas(diff.get()); i < n; ++i) {
        const git_diff_delta* delta = git_diff_get_delta(diff.get(), i);
        const char* path = delta->status == GIT_DELTA_DELETED ? delta->old_file.path : delta->new_file.path;
        // The side on which a file does not exist has an all-zero id: an added file gives its
        // path, its new id, 40 zeros and 1 (GIT_DELTA_ADDED).
        entries.push_back(std::string(path) + '\t' + hex(delta->new_file.id) + '\t' + hex(delta->old_file.id) +
                          '\t' + std::to_string(int(delta->status)));
    }
    return 0;
}

int GitChanges::handOver(const std::vector<std::string>& entries, KvGitStrings* out)
{
    if (!out || entries.empty())
        return 0;
    out->texts = static_cast<char**>(malloc(entries.size() * sizeof(char*)));
    for (size_t i = 0; out->texts && i < entries.size(); ++i) {
        char* text = static_cast<char*>(malloc(entries[i].size() + 1));
        if (!text) {
            // release leaves texts null, which ends the work in the out-of-memory failure below.
            // It frees exactly count texts, so count must be 0 on entry and grows only once a text
            // is stored.
            release(out);
            break;
        }
        memcpy(text, entries[i].c_str(), entries[i].size() + 1);
        out->texts[out->count++] = text;
    }
    if (out->texts)
        return 0;
    git_error_set_oom();
    return -1;
}

void GitChanges::release(KvGitStrings* list)
{
    for (int i = 0; i < list->count; ++i)
        free(list->texts[i]);
    free(list->texts);
    list->texts = nullptr;
    list->count = 0;
}

std::string GitChanges::hex(const git_oid& id)
{
    char text[GIT_OID_HEXSZ + 1];
    git_oid_tostr(text, sizeof text, &id);
    return text;
}
