// The last failure of the engine: libgit2's error class and message, kept for LastError.
#pragma once

#include <string>

class GitError {
public:
    // Forgets the last failure, libgit2's pending error included.
    void clear();
    // Records the failure that a libgit2-style call just answered with code (< 0).
    void capture(int code);
    int errorClass() const { return m_class; }
    const char* message() const { return m_message.c_str(); }

    // Sets a failure of the engine's own as libgit2's pending error; answers -1 for the caller to return.
    static int fail(int errorClass, const std::string& message);

private:
    int m_class = 0;
    std::string m_message;
};
