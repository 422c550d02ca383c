/*
 * Accepts a single command form, which sets one configuration value in the repository named by
 * --git-dir, and turns any other line into a failure that quotes it.
 */
#include "GitCommand.h"

#include <cstring>

#include "GitError.h"
#include "GitRepository.h"

int GitCommand::run(int argc, const char* const* argv)
{
    static const char kGitDir[] = "--git-dir=";
    bool config = argc == 5 && argv && argv[1] && argv[2] && argv[3] && argv[4] &&
                  strncmp(argv[1], kGitDir, sizeof kGitDir - 1) == 0 && strcmp(argv[2], "config") == 0;
    if (!config)
        return GitError::fail(GIT_ERROR_INVALID, "unsupported git command: " + joined(argc, argv));
    GitRepository repo;
    // sizeof counts the terminating null, so minus 1 lands on the path's first character.
    int rc = repo.open(argv[1] + sizeof kGitDir - 1);
    return rc < 0 ? rc : repo.setConfig(argv[3], argv[4]);
}

std::string GitCommand::joined(int argc, const char* const* argv)
{
    std::string line;
    for (int i = 1; argv && i < argc; ++i)
        line += std::string(i > 1 ? " " : "") + (argv[i] ? argv[i] : "(null)");
    return line;
}
