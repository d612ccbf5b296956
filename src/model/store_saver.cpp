#include "model/store_saver.h"

#include "core/errors.h"
#include "core/failure_reason.h"
#include "core/thread_start.h"
#include "core/ui_wake.h"
#include "model/store_text_internal.h"

#include <pthread.h>

#include <atomic>
#include <new>
#include <thread>

namespace qm {

struct StoreSaver {
    std::thread writer;                // the save under way, if any
    std::atomic<bool> ended{false};    // set by the writer when its files are done
    std::string message;               // the writer's failure, empty on success; read once ended
    std::string folder;                // the folder it writes
    std::weak_ptr<LocalStore> saving;  // the store it was frozen from
    LocalStorePtr queued;              // a save asked for while it runs
    std::optional<SaveFailure> failure;
    std::string lastFailure;
    SaveTicket asked = 0;          // the last ticket handed out
    SaveTicket running = 0;        // the last ticket the save under way holds
    SaveTicket landed = 0;         // the last ticket on disk
    SaveTicket failedThrough = 0;  // the last ticket of the last failed save

    // The end of the program's saves: a failure that cannot be noted then
    // has nobody left to tell.
    ~StoreSaver()
    {
        try {
            reap(true);
        } catch (const std::bad_alloc&) {
        }
    }

    // Notes the end of the save under way; false when it still runs. A
    // failed save's changes are owed again (the store dirty) before its
    // failure is noted, which takes memory: without it, reap raises
    // bad_alloc and the next reap notes the failure.
    bool reap(bool wait)
    {
        if (writer.joinable()) {
            if (!wait && !ended.load(std::memory_order_acquire))
                return false;
            writer.join();
            // The lists' copies kept for the writer go now, not at the next edit.
            if (LocalStorePtr store = saving.lock()) {
                if (!message.empty())
                    store->dirty = true;
                thawLists(*store);
            }
            saving.reset();
            if (message.empty())
                landed = running;
        }
        if (!message.empty()) {
            fail(folder, message, running);
            message.clear();
        }
        return true;
    }

    // Whole or not at all: nothing is noted when memory runs out here.
    void fail(const std::string& in, const std::string& text, SaveTicket through)
    {
        SaveFailure noted{in, text};
        std::string last = text;
        failure = std::move(noted);
        lastFailure.swap(last);
        failedThrough = through;
    }

    static void thawLists(LocalStore& store)
    {
        store.budget->transactions.thaw();
        store.budget->transaction_adjustments.thaw();
    }

    // Begins the save of the store as it is now, for every ticket asked so
    // far; gives whether it began. A save that cannot begin is a failed save
    // of those tickets, and the store keeps its changes owed (dirty). Raises
    // bad_alloc only when there is not even the memory to note that.
    bool begin(const LocalStorePtr& store)
    {
        try {
            start(store, std::make_shared<const FrozenStore>(freezeStore(*store)), asked);
            return true;
        } catch (const std::exception& e) {
            store->dirty = true;
            thawLists(*store);
            fail(store->folder, "could not start the save: " + failureReason(e), asked);
            return false;
        }
    }

    // Begins the save of the frozen store, for the tickets up to that one;
    // without memory to begin it raises bad_alloc, nothing begun or noted.
    void start(const LocalStorePtr& store, std::shared_ptr<const FrozenStore> frozen, SaveTicket ticket)
    {
        std::string into = store->folder;
        ended.store(false, std::memory_order_relaxed);
        writer = write(std::move(frozen));
        running = ticket;
        folder.swap(into);
        saving = store;
    }

    std::thread write(std::shared_ptr<const FrozenStore> frozen)
    {
        // The failure's words are made in room held from here, as the
        // thread may find no memory left for them.
        std::string room;
        room.reserve(32);
        // A thread that cannot start raises as memory does: begin() makes
        // it a failed save, saveFrozenLater's caller keeps what it had.
        return startThread([this, frozen, text = std::move(room)]() mutable {
            // Named, so that a save under way can be seen from outside
            // (ps, a debugger, the tests that end the program mid-save).
            pthread_setname_np(pthread_self(), "quenmrk-save");
            // Nothing may leave the thread: words that do not fit in the
            // room held give way to words that do.
            try {
                saveFrozenStore(*frozen);
            } catch (const std::exception& e) {
                try {
                    text = *e.what() ? failureReason(e) : "the save failed";
                } catch (const std::bad_alloc&) {
                    text.assign("not enough memory");
                }
            } catch (...) {
                text.assign("the save failed");
            }
            // The frozen lists let go before the save counts as ended,
            // so that the UI thread finds them free to thaw.
            frozen.reset();
            message = std::move(text);
            ended.store(true, std::memory_order_release);
            wakeUiThread();
        });
    }
};

StoreSaverPtr newStoreSaver() { return std::make_shared<StoreSaver>(); }

SaveTicket saveStoreLater(StoreSaver& saver, const LocalStorePtr& store)
{
    if (store->folder.empty()) {
        store->dirty = false;
        return 0;
    }
    // A save of another folder that waits goes first, with the tickets it
    // already holds.
    if (saver.queued && saver.queued != store)
        waitForSaves(saver);
    // The store is clean only once a save holds its changes: one begun, or
    // one that waits for the save under way.
    const SaveTicket ticket = saver.asked + 1;
    if (!saver.reap(false)) {
        saver.queued = store;
        saver.asked = ticket;
        store->dirty = false;
        return ticket;
    }
    saver.asked = ticket;
    try {
        if (saver.begin(store))
            store->dirty = false;
    } catch (...) {
        // Nothing begun nor noted: no ticket is handed out, and the store
        // stays dirty for the next save.
        --saver.asked;
        throw;
    }
    saver.queued = nullptr;
    return ticket;
}

std::shared_ptr<const FrozenStore> freezeForSave(LocalStore& store)
{
    return std::make_shared<const FrozenStore>(freezeStore(store));
}

bool savesUnderWay(StoreSaver& saver) { return !saver.reap(false) || saver.queued; }

SaveTicket saveFrozenLater(StoreSaver& saver, const LocalStorePtr& store, std::shared_ptr<const FrozenStore> frozen)
{
    if (savesUnderWay(saver))
        throw ValueError("a save is under way");
    if (store->folder.empty()) {
        store->dirty = false;
        return 0;
    }
    saver.start(store, std::move(frozen), saver.asked + 1);
    store->dirty = false;
    return ++saver.asked;
}

void pollSaver(StoreSaver& saver)
{
    if (!saver.reap(false) || !saver.queued)
        return;
    // Let go of only once begun or its failure noted: the store it holds
    // was marked clean when it was queued.
    saver.begin(saver.queued);
    saver.queued = nullptr;
}

void waitForSaves(StoreSaver& saver)
{
    saver.reap(true);
    if (saver.queued) {
        saver.begin(saver.queued);
        saver.queued = nullptr;
        saver.reap(true);
    }
}

SaveState saveState(const StoreSaver& saver, SaveTicket ticket)
{
    if (ticket <= saver.landed)
        return SaveState::saved;
    if (ticket <= saver.failedThrough)
        return SaveState::failed;
    return SaveState::pending;
}

const std::optional<SaveFailure>& saveFailure(const StoreSaver& saver) { return saver.failure; }

std::optional<SaveFailure> takeSaveFailure(StoreSaver& saver)
{
    std::optional<SaveFailure> failure = std::move(saver.failure);
    saver.failure.reset();
    return failure;
}

const std::string& lastSaveFailure(const StoreSaver& saver) { return saver.lastFailure; }

}  // namespace qm
