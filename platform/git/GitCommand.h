// The command lines that RunCommand understands.
#pragma once

#include <string>

class GitCommand {
public:
    // "<program> --git-dir=<repository> config <key> <value>": sets the value in the repository's own
    // configuration. Anything else fails with class 3. Answers 0 on success.
    static int run(int argc, const char* const* argv);

private:
    static std::string joined(int argc, const char* const* argv);
};
