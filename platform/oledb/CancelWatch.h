// Cancels a statement that runs past its time-out, for drivers that do not bound it themselves.
#pragma once
#include <sql.h>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kvoledb {

class CancelWatch {
public:
    // Calls SQLCancel on statement once seconds (and a grace second for the driver's own time-out)
    // have passed, unless the watch ends first.
    CancelWatch(SQLHSTMT statement, long seconds);
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;
    ~CancelWatch();
    bool fired() const { return m_fired; }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

} // namespace kvoledb
