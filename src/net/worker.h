#pragma once
// A thread beside the window that runs jobs one at a time, in the order they
// were handed over, and keeps their results until the UI thread takes them.
// A job may block for minutes (a call to the service, a download), so the
// lock is never held while one runs, and stopping cancels the call under way
// through the HttpCancel the job is given instead of waiting for it. The
// thread starts with the first job; it is joined by join() or, at the
// latest, by the destructor, so none outlives its owner. Nothing a job
// raises leaves the thread: it is that job's failure (Fail), made once
// there is memory for it, so a job never ends the program nor goes
// unanswered.
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/thread_start.h"
#include "core/ui_wake.h"
#include "net/http.h"

namespace qm {

template <typename Job, typename Result>
class Worker {
public:
    // Runs on the worker thread and touches nothing the UI thread uses.
    using Run = std::function<Result(const Job&, const HttpCancel&)>;
    // The result of a job that raised `failure`, on the worker thread too;
    // without one, a Result made empty.
    using Fail = std::function<Result(const Job&, const std::exception_ptr& failure)>;

    explicit Worker(Run run, Fail fail = {})
        : m_run(std::move(run))
        , m_fail(std::move(fail))
    {
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker()
    {
        stop();
        join();
    }

    // Queues a job, starting the thread on first use; once stopped, the job
    // is dropped and the answer is false. Without memory to queue it, or
    // room to start the thread (core/thread_start.h), it raises bad_alloc
    // and the job is still the caller's; the next job tries the thread
    // again. UI thread only.
    bool submit(Job&& job)
    {
        // Only the UI thread stops the worker, so the flag read here holds
        // until the job is queued; the thread starts first, as a job queued
        // for a thread that failed to start would wait for ever.
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_stop)
                return false;
        }
        if (!m_thread.joinable())
            m_thread = startThread([this] { loop(); });
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_queue.push_back(std::move(job));
        }
        m_wake.notify_one();
        return true;
    }

    // Takes the queued jobs `picked` chooses back before they start: they
    // never run and give no result. Answers how many it took. UI thread only.
    template <typename Pick>
    std::size_t withdraw(const Pick& picked)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto kept = std::remove_if(m_queue.begin(), m_queue.end(), picked);
        const std::size_t count = std::size_t(m_queue.end() - kept);
        m_queue.erase(kept, m_queue.end());
        if (count > 0)
            m_idle.notify_all();
        return count;
    }

    // Hands over what takes long to free (a whole budget and its figures):
    // the thread drops it between jobs, rather than the UI thread in a
    // frame. Before the thread started or once stopped, it is dropped here.
    // It never fails, so a caller that hands over what it is done with has
    // nothing to undo: without memory to list it, it takes one of the places
    // made with the worker (freeing it here could need memory too: a
    // document's destructor does). UI thread only.
    void release(std::shared_ptr<const void> leftovers) noexcept
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_stop || !m_thread.joinable())
                return;
            try {
                m_released.push_back(std::move(leftovers));
            } catch (const std::bad_alloc&) {
                auto place = std::find(m_spare.begin(), m_spare.end(), nullptr);
                if (place == m_spare.end())
                    return;
                *place = std::move(leftovers);
            }
        }
        m_wake.notify_one();
    }

    // The results finished since the last call, oldest first. Needs no
    // memory: the list itself changes hands, and the room made beforehand
    // takes its place, so that the place of a result under way survives.
    std::vector<Result> take() noexcept
    {
        std::vector<Result> out;
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_results.empty())
            return out;
        out.swap(m_results);
        m_results.swap(m_room);
        return out;
    }

    // Returns once no job is queued or under way (what was handed over to
    // be released may still be). UI thread only.
    void waitUntilIdle()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_idle.wait(guard, [this] { return m_stop || (m_queue.empty() && !m_running); });
    }

    // Moves the oldest finished result into `slot`, which the caller made
    // beforehand, and answers whether there was one: a result is never
    // held by nothing between the worker and its taker.
    bool takeOne(Result& slot) noexcept
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_results.empty())
            return false;
        slot = std::move(m_results.front());
        m_results.erase(m_results.begin());
        return true;
    }

    // Drops the queued jobs, cancels the one under way and tells the thread
    // to end; no result comes after this.
    void stop()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stop = true;
            m_queue.clear();
        }
        m_cancel.cancel();
        m_wake.notify_all();
        m_idle.notify_all();
    }

    // Waits for the thread to end; call stop() first. UI thread only.
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        for (;;) {
            m_wake.wait(guard, [this] { return m_stop || !m_queue.empty() || holdsReleased(); });
            if (m_stop)
                return;
            if (holdsReleased()) {
                std::vector<std::shared_ptr<const void>> leftovers;
                leftovers.swap(m_released);
                Spare spare;
                spare.swap(m_spare);
                guard.unlock();
                leftovers.clear();
                spare = {};
                guard.lock();
                continue;
            }
            // The result's place is made before the job leaves the queue:
            // a result that found no room would be lost with the work done
            // for it. Without room the job waits for memory to come back.
            // take() hands the list out and puts the spare room in its place,
            // so both have room for one more.
            try {
                m_results.reserve(m_results.size() + 1);
                m_room.reserve(1);
            } catch (const std::bad_alloc&) {
                m_wake.wait_for(guard, kRoomRetry);
                continue;
            }
            Job job = std::move(m_queue.front());
            m_queue.pop_front();
            m_running = true;
            guard.unlock();
            std::optional<Result> result = runJob(job);
            // The job goes here, on this thread, rather than with the lock held.
            {
                [[maybe_unused]] Job done = std::move(job);
            }
            guard.lock();
            m_running = false;
            if (!m_stop && result) {
                m_results.push_back(std::move(*result));
                wakeUiThread();
            }
            m_idle.notify_all();
        }
    }

    // The job's result, or its failure's; none only once stopped while
    // memory for the failure was still out.
    std::optional<Result> runJob(const Job& job) noexcept
    {
        std::exception_ptr failure;
        try {
            return m_run(job, m_cancel);
        } catch (...) {
            // For bad_alloc, the exception itself: no copy is made.
            failure = std::current_exception();
        }
        for (;;) {
            try {
                return m_fail ? m_fail(job, failure) : Result{};
            } catch (...) {
            }
            std::unique_lock<std::mutex> guard(m_lock);
            if (m_stop)
                return std::nullopt;
            m_wake.wait_for(guard, kRoomRetry);
        }
    }

    static constexpr std::chrono::milliseconds kRoomRetry{100};
    // Places for what is released while memory is out.
    using Spare = std::array<std::shared_ptr<const void>, 8>;

    bool holdsReleased() const
    {
        return !m_released.empty() || std::any_of(m_spare.begin(), m_spare.end(), [](const auto& p) { return p; });
    }

    Run m_run;
    Fail m_fail;
    std::mutex m_lock;  // guards the queue, the results, what is released and the stop flag
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_queue;
    std::vector<Result> m_results;
    std::vector<Result> m_room;  // empty, with room for one: take() puts it in place of the results
    bool m_running = false;      // a job left the queue and its result is not in yet
    std::vector<std::shared_ptr<const void>> m_released;
    Spare m_spare;
    bool m_stop = false;
    HttpCancel m_cancel;
    std::thread m_thread;  // UI thread only
};

}  // namespace qm
