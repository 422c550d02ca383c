/*
 * Runs a timer thread that cancels a statement unless the watch is destroyed first.
 */
#include "CancelWatch.h"
#include <chrono>

namespace kvoledb {

CancelWatch::CancelWatch(SQLHSTMT statement, long seconds) {
    m_thread = std::thread([this, statement, seconds] {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::seconds(seconds + 1), [this] { return m_done; })) return;
        m_fired = true;
        // The destructor joins this thread, so the statement handle must stay valid until the
        // watch is gone.
        SQLCancel(statement);
    });
}

CancelWatch::~CancelWatch() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

} // namespace kvoledb
