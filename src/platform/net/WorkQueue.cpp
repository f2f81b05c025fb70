/*
 * One mutex guards the job list and the closing flag; jobs and drops run outside it, so they may
 * call post themselves.
 */
#include "platform/net/WorkQueue.h"

#include <algorithm>

namespace chabaka::net {

WorkQueue::WorkQueue(unsigned threads) {
    // Asking for 0 threads still starts one, or queued jobs would never run.
    for (unsigned i = 0; i < std::max(1u, threads); ++i)
        m_threads.emplace_back([this] { loop(); });
}

WorkQueue::~WorkQueue() {
    std::deque<Job> left;
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        // Emptied under the same lock that sets the flag, so no job is both run and dropped.
        left.swap(m_jobs);
    }
    m_wake.notify_all();
    for (auto& job : left)
        if (job.drop)
            job.drop();
    for (auto& t : m_threads)
        t.join();
}

bool WorkQueue::post(Job job) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closing)
            return false;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
    return true;
}

void WorkQueue::loop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_closing || !m_jobs.empty(); });
            if (m_closing)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job.run();
    }
}

} // namespace chabaka::net
