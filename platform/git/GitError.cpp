#include "GitError.h"

#include <git2.h>

void GitError::clear()
{
    git_error_clear();
    m_class = 0;
    m_message.clear();
}

void GitError::capture(int code)
{
    const git_error* e = git_error_last();
    if (e && e->message) {
        m_class = e->klass;
        m_message = e->message;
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
