// Why a remote (HTTPS) central could not be used, in words a user can act on. The git engine's own
// text for a failed connection is often empty ("failed to send request: "), so the central is asked
// once more, directly, to tell a wrong address, a server that is down and an untrusted certificate
// apart. Private to the repository sources.
#pragma once

#include "kvafx.h"

namespace kvremote {

// The reason for an engine failure of the given class (KvGitErrorClass) with a remote central; empty
// when it is none of those told apart. Never holds the address's user part or a password.
CString failureReason(int errorClass, const CString& central);

} // namespace kvremote
