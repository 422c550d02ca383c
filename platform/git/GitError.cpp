#include "GitError.h"

#include <git2.h>

void GitError::clear()
{
    git_error_clear();
    m_class = 0;
    m_message.clear();
}

namespace {

// libgit2 says "failed to lock file '<path>.lock' for writing: <system text>", the system text often
// empty: the user is told what the file is and what to do.
std::string lockedText(const std::string& message)
{
    const std::string head = "failed to lock file '";
    if (message.compare(0, head.size(), head) != 0)
        return message;
    const size_t end = message.find('\'', head.size());
    std::string path = message.substr(head.size(), end == std::string::npos ? std::string::npos : end - head.size());
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return "the lock file " + path + " exists: another sync may be running now, or a sync that was ended left it "
           "behind; when no other sync runs, delete that file and sync again";
}

} // namespace

void GitError::capture(int code)
{
    const git_error* e = git_error_last();
    if (e && e->message) {
        m_class = e->klass;
        m_message = lockedText(e->message);
    } else {
        // A failure that libgit2 did not describe: there is no class to report.
        m_class = 0;
        m_message = "git operation failed (code " + std::to_string(code) + ")";
    }
}

int GitError::fail(int errorClass, const std::string& message)
{
    git_error_set_str(errorClass, message.c_str());
    return -1;
}
