#pragma once
// Saves of the open store made beside the UI thread, so that an edit costs
// it a moment rather than the writing of a large budget. A save is written
// by a thread of its own from the store as it was when the save began:
// the long record lists frozen (an edit meanwhile copies the few records
// around the ones it changes, for the writer), the rest copied. It writes
// with saveStore's one change of both files. One save is under way at a
// time: a save asked for meanwhile begins when that one ends, from the store
// as it is then, which holds everything the saves asked for in between. A
// killed program leaves one whole save, as a killed save does.
#include "model/store.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qm {

struct StoreSaver;
using StoreSaverPtr = std::shared_ptr<StoreSaver>;

// Its end waits for the save under way, not for one still to begin.
StoreSaverPtr newStoreSaver();

// Names the save that holds the store as it was when it was asked for; 0
// for a store that has nothing to write.
using SaveTicket = uint64_t;

// Begins a save of the store, or has one begin after the one under way,
// and returns at once. The store is marked clean only once a save holds its
// changes; a save that cannot begin (no memory to copy the store, no room
// to start its thread) is a failed save of that ticket, noted for takeSaveFailure, and leaves the
// store dirty. Without memory even to note that it raises bad_alloc, no
// ticket handed out and the store still dirty. A store without a folder is
// only marked clean.
SaveTicket saveStoreLater(StoreSaver& saver, const LocalStorePtr& store);

// The store's form a save writes, taken by a thread that alone holds the
// store (one that made it, before handing it to the UI thread): the copy of
// a long journal then costs no frame.
struct FrozenStore;
std::shared_ptr<const FrozenStore> freezeForSave(LocalStore& store);
// Whether a save is under way or waits to begin.
bool savesUnderWay(StoreSaver& saver);
// saveStoreLater from `frozen`, the store as it is now, frozen beforehand
// (freezeForSave); only while no save is under way. Without memory (or
// room for its thread) to start the save it raises bad_alloc, nothing
// begun, where saveStoreLater would hand out a ticket that fails.
SaveTicket saveFrozenLater(StoreSaver& saver, const LocalStorePtr& store, std::shared_ptr<const FrozenStore> frozen);

// Notes a save that has ended and begins the one asked for meanwhile;
// never waits. Call it often (every frame). Raises bad_alloc when there is
// no memory to note a failure; the next call notes it.
void pollSaver(StoreSaver& saver);

// Returns when every save asked for is on disk or has failed.
void waitForSaves(StoreSaver& saver);

enum class SaveState : uint8_t { pending, saved, failed };
// Whether the store as it was at that ticket is on disk, as pollSaver last
// saw: saved once a save holding it has ended well, failed when the save
// that held it failed and none later has ended well yet.
SaveState saveState(const StoreSaver& saver, SaveTicket ticket);

struct SaveFailure {
    std::string folder;
    std::string message;
};

// The latest failure since the last call, if any; the failed changes are
// still in memory only, and the store they came from, when it is still
// there, is dirty again.
std::optional<SaveFailure> takeSaveFailure(StoreSaver& saver);
// The same, left in place: for a caller that says it, and takes it only once
// said (saying it may find no memory).
const std::optional<SaveFailure>& saveFailure(const StoreSaver& saver);
// The text of the latest failure, kept after takeSaveFailure.
const std::string& lastSaveFailure(const StoreSaver& saver);

}  // namespace qm
