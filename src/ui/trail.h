#pragma once
// The action trail: the last few things the user did in the interface, in
// plain words ("Button: Save"). Nothing shows it; crash reports copy it so a
// report tells what led up to the failure.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

inline constexpr size_t kTrailEntries = 30;
inline constexpr size_t kTrailEntryBytes = 120;
// How much of a text the scrubber reads: room for a secret that straddles
// the cut to be seen whole.
inline constexpr size_t kTrailScrubbedBytes = 8 * kTrailEntryBytes;

// Records one action, cleaned by the scrubber when one is set. An empty
// text, or the same (cleaned) text as the newest entry, adds nothing. Called by widgets on the main thread only.
void addTrail(std::string_view text);

// A copy of the entries, oldest first. Safe from any thread.
std::vector<std::string> actionTrail();

// The number of entries added since start (skipped texts do not count).
int32_t trailVersion();

// Called after every addition, outside any lock; none at start.
using TrailChangedHook = void (*)();
void setTrailChangedHook(TrailChangedHook hook);

// Cleans each text before it is cut to its stored length, so that a secret
// the cut would halve is found whole; none at start (texts are kept as
// given). Set once, before the first addition.
using TrailScrubber = std::string (*)(std::string_view);
void setTrailScrubber(TrailScrubber scrubber);

// Empties the trail at shutdown (the counter and hook stay).
void freeTrail();

}  // namespace qm
