#include "ui/trail.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace qm {

namespace {

// Only the main thread adds, but a failing worker thread copies the trail
// into its report; the lock keeps that copy whole.
std::mutex trailLock;
std::vector<std::string> entries;
uint32_t additions = 0;
std::atomic<TrailChangedHook> changedHook{nullptr};
std::atomic<TrailScrubber> scrubber{nullptr};

}  // namespace

void addTrail(std::string_view text)
{
    if (text.empty())
        return;
    // Cleaned before the cut: a secret that straddles it would otherwise
    // keep its head, which nothing could recognise afterwards. Only a
    // stretch past the cut is read, so a huge label costs no more a click.
    TrailScrubber clean = scrubber.load();
    const std::string_view head = text.substr(0, kTrailScrubbedBytes);
    std::string cleaned = clean ? clean(head) : std::string(head);
    {
        std::lock_guard<std::mutex> hold(trailLock);
        // Compared before the cut: a long text never equals its stored prefix.
        if (!entries.empty() && entries.back() == cleaned)
            return;
        if (entries.size() >= kTrailEntries)
            entries.erase(entries.begin(), entries.begin() + ptrdiff_t(entries.size() - kTrailEntries + 1));
        cleaned.resize(std::min(cleaned.size(), kTrailEntryBytes));
        entries.push_back(std::move(cleaned));
        ++additions;
    }
    if (TrailChangedHook hook = changedHook.load())
        hook();
}

std::vector<std::string> actionTrail()
{
    std::lock_guard<std::mutex> hold(trailLock);
    return entries;
}

int32_t trailVersion()
{
    std::lock_guard<std::mutex> hold(trailLock);
    return int32_t(additions);
}

void setTrailChangedHook(TrailChangedHook hook) { changedHook.store(hook); }

void setTrailScrubber(TrailScrubber clean) { scrubber.store(clean); }

void freeTrail()
{
    std::lock_guard<std::mutex> hold(trailLock);
    std::vector<std::string>().swap(entries);
}

}  // namespace qm
