#include "net/device_merge.h"

#include "app/budget_io.h"
#include "app/page_state.h"
#include "app/page_table.h"
#include "core/cpus.h"
#include "core/failure_reason.h"
#include "model/projection.h"
#include "model/store.h"
#include "model/store_saver.h"
#include "model/store_sync.h"
#include "net/device_budget.h"
#include "net/device_folder.h"
#include "net/merge_prompt.h"
#include "net/service_sync.h"
#include "net/worker.h"

#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace qm {

namespace {

namespace fs = std::filesystem;

// A folder set aside, deleted when the last holder drops it.
struct DeletedWhenDropped {
    std::string path;
    explicit DeletedWhenDropped(std::string p)
        : path(std::move(p))
    {
    }
    DeletedWhenDropped(const DeletedWhenDropped&) = delete;
    DeletedWhenDropped& operator=(const DeletedWhenDropped&) = delete;
    // Dropped on the thread that held it last, which may be out of memory:
    // a folder left aside is removed at the next start.
    ~DeletedWhenDropped()
    {
        std::error_code ignored;
        try {
            fs::remove_all(path, ignored);
        } catch (const std::bad_alloc&) {
        }
    }
};

enum class MergeStep : uint8_t {
    idle,
    waiting,  // for the sync in flight, whose reply changes the budget
    merging,  // on the merge's thread
    saving,   // swapped in, its save under way
};

// What the merge's thread is handed. The long lists are read from the open
// budget itself, which nothing changes while the merge runs (the prompt
// holds the pages and the sync waits); the rest is small and copied here.
struct MergeJob {
    std::string deviceFolder;
    // The device budget's lists as the prompt's check counted them.
    size_t deviceTransactions = 0;
    size_t deviceAdjustments = 0;
    std::shared_ptr<const Budget> open;
    // The open store with its budget's two long lists left out.
    LocalStorePtr store;
    Date today;
    // What the shown page's first frame on the merged budget asks of its
    // figures, made with them.
    FiguresWork figuresWork;
};

struct MergeOutcome {
    LocalStorePtr merged;
    MergeCounts counts;
    BudgetProjectionPtr projection;
    // The merged store as its save writes it, frozen here.
    std::shared_ptr<const FrozenStore> frozen;
    // The device budget with only what the merge held back; none when it
    // held back nothing.
    LocalStorePtr device;
    std::optional<std::string> failure;
};

// On the merge's thread: the device budget read, merged into a copy of the
// open one, and the copy's figures made and walked up to today, so that the
// frame that swaps it in and the next one do no more than a frame's work.
MergeOutcome runMerge(const MergeJob& job)
{
    MergeOutcome out;
    try {
        // The open budget's lists are copied while the device budget is
        // read, into room for both that the prompt's count sized: the merge's
        // records then fill it without moving. The device budget's name (a
        // pass over its data.json) is taken on that side too.
        LocalStorePtr device;
        std::optional<std::string> deviceName;
        out.merged = job.store;
        LocalStore& merged = *out.merged;
        Budget& b = *merged.budget;
        if (std::exception_ptr failed = runSideBySide({
                [&] { device = openStore(job.deviceFolder); },
                [&] {
                    b.transactions.reserveToFill(job.open->transactions.size() + job.deviceTransactions);
                    b.transaction_adjustments.reserveToFill(
                        job.open->transaction_adjustments.size() + job.deviceAdjustments);
                    b.transactions = job.open->transactions;
                    b.transaction_adjustments = job.open->transaction_adjustments;
                    deviceName = deviceBudgetName(job.deviceFolder);
                },
            }))
            std::rethrow_exception(failed);
        // The figures are made while the merge's ops are journaled. The
        // merge takes the device budget in, its records then held by the
        // journal's ops, and leaves it what it held back, which stays on
        // the device; the rest goes.
        out.counts = mergeBudget(merged, std::move(*device->budget), [&] {
            out.projection = std::make_shared<BudgetProjection>(projectBudget(b));
            accountSummaries(*out.projection, job.today);
            if (job.figuresWork)
                job.figuresWork(*out.projection);
        });
        if (!out.counts.heldBack.empty())
            out.device = std::move(device);
        device.reset();
        // The save that lands the merge names what it took in, so that a
        // start after a kill before the device folder's clean-up finishes it.
        merged.merged_device = takenInName(deviceName, !out.counts.heldBack.empty());
        readyFirstSave(b);
        if (!merged.folder.empty())
            out.frozen = freezeForSave(merged);
    } catch (const std::bad_alloc&) {
        out = {};
        out.failure = "not enough memory";
    } catch (const std::exception& e) {
        out = {};
        out.failure = e.what();
    }
    return out;
}

void mergeFailed(AppState& state, const std::string& reason)
{
    showError(state, "Could not merge the budget kept on this device: " + reason);
}

}  // namespace

struct DeviceMerge {
    MergeStep step = MergeStep::idle;
    std::weak_ptr<LocalStore> store;  // the store the merge began on
    int32_t changeCount = 0;          // that store's when the merge read it
    SaveTicket ticket = 0;
    MergeCounts counts;
    // The device budget left with what the merge held back, if anything.
    LocalStorePtr device;
    // What the swap replaced, put back when the save fails.
    struct Before {
        BudgetPtr budget;
        OpList journal;
        int64_t next_local = -1;
        int32_t next_seq = 1;
        std::string merged_device;
        BudgetProjectionPtr projection;
    };
    std::shared_ptr<Before> before;
    // The merge's outcome, taken from its thread, until acted on (the swap
    // waits for a save under way to end first).
    std::shared_ptr<MergeOutcome> outcome;
    // The holder the next outcome is taken into, made before it is taken.
    std::shared_ptr<MergeOutcome> room;
    // Last, so that its thread ends before the rest goes.
    Worker<MergeJob, MergeOutcome> worker{[](const MergeJob& job, const HttpCancel&) { return runMerge(job); },
        [](const MergeJob&, const std::exception_ptr& failure) {
            // What runMerge's own catch could not say, for want of memory.
            MergeOutcome out;
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                out.failure = failureReason(e);
            } catch (...) {
                out.failure = "the merge failed";
            }
            return out;
        }};
};

namespace {

const char* const mergingText = "Merging into your account\u2026";
const char* const savingText = "Saving the merged budget\u2026";

void endMerge(AppState& state, DeviceMerge& m)
{
    m.step = MergeStep::idle;
    mergePrompt(state).doing.clear();
    state.redrawRequested = true;
}

void submitMerge(AppState& state, DeviceMerge& m)
{
    LocalStore& store = *state.store;
    const Budget& open = *store.budget;
    MergeJob job;
    job.deviceFolder = deviceFolder();
    job.open = std::experimental::get_underlying(store.budget);
    job.store = std::make_shared<LocalStore>();
    LocalStore& copy = *job.store;
    copy.folder = store.folder;
    copy.budget = std::make_shared<Budget>();
    copy.budget->accounts = open.accounts;
    copy.budget->categories = open.categories;
    copy.budget->icons = open.icons;
    copy.budget->running_total_adjustments = open.running_total_adjustments;
    copy.budget->user = open.user;
    copy.journal = store.journal;
    copy.next_local = store.next_local;
    copy.next_seq = store.next_seq;
    copy.last_sync = store.last_sync;
    copy.etag = store.etag;
    copy.sent_up_to = store.sent_up_to;
    copy.unknown_members = store.unknown_members;
    copy.unknown_meta = store.unknown_meta;
    const MergePrompt& prompt = mergePrompt(state);
    job.deviceTransactions = prompt.deviceTransactions;
    job.deviceAdjustments = prompt.deviceAdjustments;
    job.today = state.todayDate;
    job.figuresWork = shownPageFiguresWork(state);
    m.changeCount = store.change_count;
    // Merging only once the job is queued: a merge left waiting for a job
    // that memory kept out of the queue would never end.
    m.worker.submit(std::move(job));
    m.step = MergeStep::merging;
}

void mergeSaved(AppState& state, DeviceMerge& m)
{
    m.worker.release(std::move(m.before));
    state.hasUnsentChanges = state.store && !state.store->journal.empty();
    state.syncNowRequested = true;
    mergePrompt(state).window.open = false;
    int32_t n = m.counts.transactionsAdded;
    showSuccess(state, "Merged " + std::to_string(n) + " transaction" + (n == 1 ? "" : "s") + " into your account");
    // The merge has landed: the device folder's clean-up comes next, which a
    // start finishes should a kill cut it short. When another budget is open
    // by now (a sign-out), the next settleDeviceBudget of the account does it.
    // Until the merge ends, last, memory that runs out leaves it at this
    // step, taken again at the next frame, what was done so far found done.
    forgetMergeDue();
    if (m.store.lock() == state.store) {
        if (m.counts.heldBack.empty()) {
            // Deleting a large budget's files takes longer than a frame.
            // Once renamed aside the folder is no budget, and what a kill
            // leaves of it a start removes, so the merge's thread deletes it.
            FolderAside set = setFolderAside(deviceFolder());
            if (!set.aside.empty())
                m.worker.release(std::make_shared<const DeletedWhenDropped>(std::move(set.aside)));
        } else if (m.device)
            keepHeldBackOnDevice(state, *m.device, m.counts.heldBack, "merged");
    }
    m.device.reset();
    endMerge(state, m);
}

// The save failed: the open budget goes back to what it was, and the device
// budget stays to be merged again.
void mergeNotSaved(AppState& state, DeviceMerge& m, const std::string& reason)
{
    if (LocalStorePtr store = m.store.lock(); store && store == state.store && m.before) {
        auto merged = std::make_shared<std::pair<BudgetPtr, BudgetProjectionPtr>>();
        merged->first = std::experimental::get_underlying(store->budget);
        store->budget = std::move(m.before->budget);
        store->journal = std::move(m.before->journal);
        store->next_local = m.before->next_local;
        store->next_seq = m.before->next_seq;
        store->merged_device = m.before->merged_device;
        markDirty(*store);
        merged->second = adoptProjection(*store, std::move(m.before->projection));
        m.worker.release(std::move(merged));
        state.hasUnsentChanges = !store->journal.empty();
    }
    m.before.reset();
    m.device.reset();
    forgetMergeDue();
    endMerge(state, m);
    mergeFailed(state, reason);
}

// Trades the budget, journal and ids of the open store with the merged
// one's: a second trade puts them back. Moves only, so it cannot fail.
void tradeBudgets(LocalStore& store, LocalStore& merged) noexcept
{
    using std::swap;
    swap(store.budget, merged.budget);
    swap(store.journal, merged.journal);
    swap(store.next_local, merged.next_local);
    swap(store.next_seq, merged.next_seq);
    swap(store.merged_device, merged.merged_device);
}

// Swaps the merged store in and starts its save, whole or not at all: what
// takes memory is made first, and a save that could not start for want of
// memory trades the open budget back, the outcome kept to be swapped in at
// the next step. Once in, the outcome is done with.
void swapIn(AppState& state, DeviceMerge& m)
{
    MergeOutcome& outcome = *m.outcome;
    LocalStore& store = *state.store;
    LocalStore& merged = *outcome.merged;
    auto before = std::make_shared<DeviceMerge::Before>();
    MergeCounts counts = outcome.counts;
    std::string saying = savingText;
    MergePrompt& prompt = mergePrompt(state);
    const bool unsent = state.hasUnsentChanges;

    tradeBudgets(store, merged);
    markDirty(store);
    BudgetProjectionPtr replaced = adoptProjection(store, std::move(outcome.projection));
    state.hasUnsentChanges = !store.journal.empty();
    const bool later = state.storeSaver && outcome.frozen;
    auto putBack = [&] {
        tradeBudgets(store, merged);
        markDirty(store);
        outcome.projection = adoptProjection(store, std::move(replaced));
        state.hasUnsentChanges = unsent;
    };
    SaveTicket ticket = 0;
    try {
        if (later)
            ticket = saveFrozenLater(*state.storeSaver, state.store, outcome.frozen);
        else
            saveStore(store);
    } catch (const std::bad_alloc&) {
        putBack();
        throw;
    } catch (const std::exception& e) {
        // Not saved: the open budget as it was, and the device budget kept.
        putBack();
        std::shared_ptr<MergeOutcome> held = std::move(m.outcome);
        forgetMergeDue();
        endMerge(state, m);
        mergeFailed(state, e.what());
        m.worker.release(std::move(held));
        return;
    }
    // In: what it replaced is kept to be put back should the save fail.
    before->budget = std::experimental::get_underlying(merged.budget);
    before->journal = std::move(merged.journal);
    before->next_local = merged.next_local;
    before->next_seq = merged.next_seq;
    before->merged_device = std::move(merged.merged_device);
    before->projection = std::move(replaced);
    m.before = std::move(before);
    m.counts = std::move(counts);
    m.device = std::move(outcome.device);
    m.worker.release(std::move(m.outcome));
    if (later) {
        m.ticket = ticket;
        m.step = MergeStep::saving;
        prompt.doing.swap(saying);
    } else {
        mergeSaved(state, m);
    }
}

// Takes the merge's outcome once its thread has one, into a holder made
// beforehand, and keeps it there until it has been acted on: a step that
// runs out of memory leaves it for the next.
void takeOutcome(AppState& state, DeviceMerge& m)
{
    if (!m.outcome) {
        if (!m.room)
            m.room = std::make_shared<MergeOutcome>();
        if (!m.worker.takeOne(*m.room))
            return;
        m.outcome = std::move(m.room);
    }
    const MergeOutcome& outcome = *m.outcome;
    // The merged store's save begins with the swap: one under way from
    // before is let end first.
    if (!outcome.failure && state.storeSaver && savesUnderWay(*state.storeSaver))
        return;
    if (!outcome.failure && m.store.lock() == state.store) {
        if (state.store->change_count == m.changeCount) {
            swapIn(state, m);
            return;
        }
        // The budget changed after the merge read it: merged anew from it.
        m.step = MergeStep::waiting;
        m.worker.release(std::move(m.outcome));
        return;
    }
    // Failed, or another budget is open now, whose merge is dropped (the
    // device budget stays): the outcome leaves the merge's record first, so
    // that what runs out of memory below leaves none for the next merge.
    std::shared_ptr<MergeOutcome> held = std::move(m.outcome);
    forgetMergeDue();
    endMerge(state, m);
    if (held->failure)
        mergeFailed(state, *held->failure);
    m.worker.release(std::move(held));
}

// The merge the prompt began, if any; none while no prompt was made.
DeviceMerge* runningMerge(const AppState& state)
{
    const MergePrompt* prompt = findOwnState<MergePrompt>(state);
    return prompt ? prompt->running.get() : nullptr;
}

bool syncInFlight(AppState& state)
{
    SyncSchedule* s = syncSchedule(state);
    return s && s->inFlight;
}

}  // namespace

bool mergeDeviceBudget(AppState& state)
{
    if (state.budgetId == deviceBudgetId || !state.budgetReadFailure.empty() || state.store->folder.empty()) {
        mergeFailed(state, state.budgetReadFailure.empty() ? "no account's budget is open" : state.budgetReadFailure);
        return false;
    }
    MergePrompt& prompt = mergePrompt(state);
    if (prompt.running && prompt.running->step != MergeStep::idle)
        return false;
    if (!prompt.running)
        prompt.running = std::make_shared<DeviceMerge>();
    DeviceMerge& m = *prompt.running;
    m.store = state.store;
    m.step = MergeStep::waiting;
    noteMergeDue();
    prompt.doing = mergingText;
    state.redrawRequested = true;
    if (!syncInFlight(state))
        submitMerge(state, m);
    return false;
}

void pumpDeviceMerge(AppState& state)
{
    DeviceMerge* running = runningMerge(state);
    if (!running || running->step == MergeStep::idle)
        return;
    DeviceMerge& m = *running;
    // Frames keep coming while it runs, and the prompt stays to say so while
    // the budget it merges into is open; the sign-out that closed that
    // budget closed the prompt too.
    state.redrawRequested = true;
    if (m.store.lock() == state.store)
        mergePrompt(state).window.open = true;
    switch (m.step) {
    case MergeStep::idle:
        return;
    case MergeStep::waiting:
        if (m.store.lock() != state.store) {
            forgetMergeDue();
            endMerge(state, m);
        } else if (!syncInFlight(state))
            submitMerge(state, m);
        return;
    case MergeStep::merging:
        takeOutcome(state, m);
        return;
    case MergeStep::saving:
        pollSaves(state);
        if (!state.storeSaver) {
            mergeNotSaved(state, m, "the budget could not be saved");
            return;
        }
        switch (saveState(*state.storeSaver, m.ticket)) {
        case SaveState::pending:
            return;
        case SaveState::saved:
            mergeSaved(state, m);
            return;
        case SaveState::failed:
            mergeNotSaved(state, m, lastSaveFailure(*state.storeSaver));
            return;
        }
    }
}

void finishDeviceMerge(AppState& state)
{
    const DeviceMerge* m = runningMerge(state);
    if (!m || m->step != MergeStep::saving || !state.storeSaver)
        return;
    waitForSaves(*state.storeSaver);
    pumpDeviceMerge(state);
}

bool deviceMergeUnderWay(const AppState& state)
{
    const DeviceMerge* m = runningMerge(state);
    return m && (m->step == MergeStep::merging || m->step == MergeStep::saving);
}

}  // namespace qm
