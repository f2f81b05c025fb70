// A small pool of worker threads running queued jobs in order of arrival.
// The destructor stops taking jobs, runs `onDrop` for jobs never started, and
// joins the workers; it must not run on one of them.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace chabaka::net {

class WorkQueue {
public:
    struct Job {
        std::function<void()> run;
        std::function<void()> drop; // instead of run when the queue closes first
    };

    explicit WorkQueue(unsigned threads);
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // False (and nothing queued) once the queue is closing.
    bool post(Job job);

private:
    void loop();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_closing = false;
    std::vector<std::thread> m_threads;
};

} // namespace chabaka::net
