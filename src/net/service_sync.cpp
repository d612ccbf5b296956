#include "net/service_sync.h"

#include "app/account_state.h"
#include "app/budget_io.h"
#include "app/page_state.h"
#include "app/page_table.h"
#include "app/paths.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/heap_trim.h"
#include "core/json.h"
#include "model/budget_json.h"
#include "model/ledger.h"
#include "model/projection.h"
#include "model/store.h"
#include "model/store_saver.h"
#include "model/store_sync.h"
#include "net/account_replies.h"
#include "net/api.h"
#include "net/device_folder.h"
#include "net/device_merge.h"
#include "net/network.h"
#include "net/worker.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>
#include <vector>

namespace qm {

namespace {

struct MappedEntity {
    const char* name;
    Entity entity;
};

constexpr MappedEntity mappedEntities[] = {{"transaction", entTransaction}, {"adjustment", entAdjustment},
    {"anchor", entAnchor}, {"account", entAccount}, {"category", entCategory}};

constexpr const char* newerSnapshotMessage =
    "Your budget on the service was changed by a newer version of Quenmark. Update Quenmark to keep syncing.";

double now(const SyncSchedule& s) { return s.clock ? s.clock() : unixNow(); }

std::optional<int64_t> keyId(const std::string& key)
{
    int64_t id = 0;
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
    if (key.empty() || ec != std::errc() || end != key.data() + key.size())
        return std::nullopt;
    return id;
}

// The service's ids are positive; anything else would merge records or
// bring back a local id.
std::optional<int64_t> serverId(const JsonNode& value)
{
    if (value.is_number_unsigned()) {
        uint64_t id = value.get<uint64_t>();
        if (id == 0 || id > uint64_t(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return int64_t(id);
    }
    if (value.is_number_integer() && value.get<int64_t>() > 0)
        return value.get<int64_t>();
    return std::nullopt;
}

// Calls each(entity, pairs) for every entity kind the reply's mapping names
// ids of.
template <class Each>
void forEachMapped(const JsonNode& mapping, Each each)
{
    if (!mapping.is_object())
        return;
    for (const MappedEntity& m : mappedEntities) {
        auto it = mapping.find(m.name);
        if (it == mapping.end() || !it->is_object())
            continue;
        std::vector<IdPair> pairs;
        for (auto pair = it->begin(); pair != it->end(); ++pair) {
            std::optional<int64_t> from = keyId(pair.key());
            std::optional<int64_t> to = serverId(pair.value());
            if (from && to)
                pairs.push_back({*from, *to});
        }
        if (!pairs.empty())
            each(m.entity, pairs);
    }
}

// What a sync's reply acknowledges, taken into the store it was sent from:
// the ids the service gave renamed (the pages' too, given the open budget's
// `state`), the ops it took dropped and the mark cleared, its save owed.
// Gives the dropped ops, for the caller to free off the UI thread: after a
// first upload they are the whole budget. A reply taken in again after
// memory ran out part-way finds done what was done: the old ids are gone,
// the ops dropped.
std::shared_ptr<const void> takeAcknowledgement(
    LocalStore& store, const JsonNode* mapping, int32_t highestSeq, int32_t opCount, AppState* state)
{
    if (mapping)
        forEachMapped(*mapping, [&](Entity entity, const std::vector<IdPair>& pairs) {
            remapDataIds(store, entity, pairs);
            if (state)
                remapPageIds(*state, entity, pairs);
        });
    std::shared_ptr<const void> acknowledged;
    if (opCount > 0)
        acknowledged = opsAfter(store, highestSeq);
    if (store.sent_up_to != 0) {
        clearSentMark(store);
        store.dirty = true;
    }
    return acknowledged;
}

// A reply the service answered for a budget that closed before it came
// (the session ended by a refused account call, a sign-out): the service
// took its ops all the same, so they are acknowledged in that budget's
// folder, as they would have been in the open budget. Left marked as sent,
// they would go out again under the next sign-in's token and make each of
// their records twice. Its snapshot is left out: the etag stays, and the
// next sync asks for it again. A folder gone with its account has nothing
// left to acknowledge.
//
// Reading, renaming and writing a whole budget takes far longer than a
// frame, so it runs on a thread of its own (FolderAcks). Its steps read the
// folder and write it with saveStore's one change of both files: a program
// killed on the way leaves the ops acknowledged once or still marked sent.
// No other thread writes that folder meanwhile: the saver's last save of it
// ended before it was handed over, and opening it or setting it aside waits
// for it (finishFolderAck).
}  // namespace

struct FolderAck {
    std::string folder;
    // The reply's mapping of ids, taken out of it.
    std::optional<Json> mapping;
    int32_t highestSeq = 0;
    int32_t opCount = 0;

    FolderAck() = default;
    FolderAck(const FolderAck&) = delete;
    FolderAck& operator=(const FolderAck&) = delete;
};

namespace {

enum class AckEnd : uint8_t { done, outOfMemory };

std::shared_ptr<const void> takeAcknowledgement(LocalStore& store, const FolderAck& ack, AppState* state)
{
    return takeAcknowledgement(store, ack.mapping ? &*ack.mapping : nullptr, ack.highestSeq, ack.opCount, state);
}

// On the acknowledgement's thread, which frees the acknowledged ops too.
AckEnd acknowledgeInFolder(const std::shared_ptr<FolderAck>& ack, const HttpCancel&)
{
    try {
        if (!isRegularFile(joinPath(ack->folder, "data.json")))
            return AckEnd::done;
        LocalStorePtr store = openStore(ack->folder);
        std::shared_ptr<const void> acknowledged = takeAcknowledgement(*store, *ack, nullptr);
        saveStore(*store);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // A folder that cannot be read or written says so when it is
        // opened; the budget open now has nothing to do with it.
    }
    return AckEnd::done;
}

AckEnd ackFailed(const std::shared_ptr<FolderAck>&, const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return AckEnd::outOfMemory;
    } catch (...) {
        return AckEnd::done;
    }
}

}  // namespace

struct FolderAcks {
    Worker<std::shared_ptr<FolderAck>, AckEnd> worker{acknowledgeInFolder, ackFailed};
};

namespace {

// Hands the acknowledgement to its thread once every save handed over is
// on disk (the saver may still be writing that budget's last one). Without
// memory, or room for the thread to start, it raises bad_alloc, nothing
// handed over: the reply waits as one that cannot be taken in does.
void submitFolderAck(AppState& state, SyncSchedule& s)
{
    if (!s.acks)
        s.acks = std::make_shared<FolderAcks>();
    if (state.storeSaver)
        waitForSaves(*state.storeSaver);
    std::shared_ptr<FolderAck> ack = s.ack;
    s.acks->worker.submit(std::move(ack));
    s.ackRetry = false;
}

// The reply's acknowledgement begun; the request stays in flight until it
// is on disk. Raises bad_alloc with the reply as it was.
void acknowledgeLater(AppState& state, SyncSchedule& s, NetReply& reply)
{
    const ApiResult& result = reply.result;
    if (!result.ok || reply.budgetId.empty() || reply.budgetId == deviceBudgetId || reply.budgetId == state.budgetId) {
        s.inFlight = false;
        s.flightStore.reset();
        return;
    }
    auto ack = std::make_shared<FolderAck>();
    ack->folder = budgetFolder(reply.budgetId);
    ack->highestSeq = reply.highestSeq;
    ack->opCount = reply.opCount;
    Json& body = *reply.result.reply;
    auto mapping = body.find("mapping");
    if (mapping != body.end())
        ack->mapping = std::move(*mapping);
    s.ack = ack;
    try {
        submitFolderAck(state, s);
    } catch (...) {
        if (mapping != body.end())
            *mapping = std::move(*ack->mapping);
        s.ack.reset();
        throw;
    }
}

// The acknowledgement ended: the request is answered.
void endFolderAck(SyncSchedule& s)
{
    s.ack.reset();
    s.ackRetry = false;
    s.inFlight = false;
    s.flightStore.reset();
}

void takeInReply(AppState& state, SyncSchedule& s, NetReply& reply);

void failed(SyncSchedule& s, AppState& state, const std::string& message, SyncState syncState)
{
    state.syncState = syncState;
    state.lastSyncError = message;
    s.backoffSeconds = std::min(s.backoffSeconds * 2, kMaxBackoffSeconds);
    s.lastAttemptAt = now(s);
}

// Nothing of a request that never left may hold the schedule or the mark.
void dropHeld(SyncSchedule& s)
{
    s.held.reset();
    s.inFlight = false;
    s.flightStore.reset();
}

// The request never left (its mark not saved, or let go before it could
// reach the service): the ops it added to the mark are free to coalesce
// again, and those an earlier request carried, which the service may have
// applied, stay sent.
void neverLeft(SyncSchedule& s, AppState& state)
{
    dropHeld(s);
    unmarkSent(*state.store, s.flightEarlierMark);
}

void markNotSaved(SyncSchedule& s, AppState& state, const std::string& failure)
{
    neverLeft(s, state);
    if (state.signingOut)
        s.signOut.resendUnsaved = true;
    failed(s, state, "Could not save the budget: " + failure, syncFailed);
}

// Stopped here before an answer: nothing to report, and the schedule tries
// again.
void stoppedHere(AppState& state)
{
    if (state.syncState == syncBusy)
        state.syncState = syncIdle;
    state.hasUnsentChanges = !state.store->journal.empty();
}

// At a sign-out's start, the sync of the open budget that cannot have
// reached the service yet is let go: held for its mark's save or queued
// behind other calls, it never leaves; under way, its call is asked to stop
// if it has not connected, and its reply says which. Ops that never left
// wait in the journal for the next sign-in.
void letUnsentFlightGo(AppState& state, SyncSchedule& s)
{
    if (!s.inFlight || s.flightBudget != state.budgetId || !state.store)
        return;
    if (s.held || withdrawQueuedSync(state, s.flightBudget)) {
        neverLeft(s, state);
        stoppedHere(state);
    } else if (s.flightStop) {
        s.flightStop->cancelUnsent();
    }
}

// Sends the held request once the save of its mark has ended well; a failed
// save sends nothing.
void sendWhenMarked(SyncSchedule& s, AppState& state)
{
    if (state.budgetId != s.flightBudget || s.flightStore.lock() != state.store || !syncEligible(state)
        || !state.storeSaver) {
        dropHeld(s);
        return;
    }
    pollSaves(state);
    switch (saveState(*state.storeSaver, s.heldTicket)) {
    case SaveState::pending:
        return;
    case SaveState::saved:
        // Without memory to queue it, the request stays held for the next
        // frame.
        enqueueNetRequest(state, std::move(*s.held));
        s.held.reset();
        return;
    case SaveState::failed:
        markNotSaved(s, state, lastSaveFailure(*state.storeSaver));
        return;
    }
}

// Records of the service's budget that no edit of ours writes are kept out
// and the sync goes on: said once, and in the sync's tip for as long as the
// snapshots hold them.
void sayKeptOut(AppState& state, const std::vector<RefusedRecord>& refused)
{
    std::vector<HeldBackRecord> named;
    named.reserve(refused.size());
    for (const RefusedRecord& r : refused)
        named.push_back(
            {r.named.record, r.keptOurs ? r.named.reason + "; this device's copy is kept" : r.named.reason});
    const std::string text = named.empty()
        ? std::string()
        : "Kept out of the budget as this version cannot read them: " + namedRecords(named) + ".";
    if (!text.empty() && text != state.syncKeptOut)
        showError(state, text);
    state.syncKeptOut = text;
}

void endSession(AppState& state)
{
    // A user logging out is not asked to sign in again.
    if (state.signingOut) {
        signOut(state);
        return;
    }
    showError(state, serviceInUse(state.settings) + " no longer accepts this sign-in. Sign in again.");
    std::string email = state.session.email;
    signOut(state);
    openWelcomePage(state, welcomeSignIn);
    welcomeForm(state).email = email;
    welcomeForm(state).focusRequest = welcomeFieldPassword;
}

}  // namespace

SyncSchedule* syncSchedule(AppState& state)
{
    NetworkState* net = findOwnState<NetworkState>(state);
    return net ? net->syncSchedule.get() : nullptr;
}

void initSyncSchedule(AppState& state)
{
    std::shared_ptr<SyncSchedule>& schedule = ownState<NetworkState>(state).syncSchedule;
    if (!schedule)
        schedule = std::make_shared<SyncSchedule>();
    schedule->lastSyncedChangeCount = state.store ? state.store->change_count : -1;
    if (isSignedIn(state))
        state.syncNowRequested = true;
}

void requestSyncNow(AppState& state) { state.syncNowRequested = true; }

bool syncEligible(const AppState& state)
{
    return isSignedIn(state) && state.store && state.store->budget->user.is_verified && state.budgetId != "local"
        && state.budgetReadFailure.empty();
}

double syncIntervalSeconds(int32_t syncMinutes) { return syncMinutes < 2 ? 60.0 : 60.0 * syncMinutes; }

void runSyncSchedule(AppState& state)
{
    SyncSchedule* sp = syncSchedule(state);
    if (!sp)
        return;
    SyncSchedule& s = *sp;
    if (s.held)
        sendWhenMarked(s, state);
    // A budget reopened while its request is out gets a new store: the ops
    // that request carries must stay as they were sent there too.
    if (s.inFlight && state.store && state.budgetId == s.flightBudget && s.flightStore.lock() != state.store) {
        markSent(*state.store);
        s.flightStore = state.store;
    }
    if (!syncEligible(state)) {
        if (!isSignedIn(state))
            state.syncState = syncLocalOnly;
        else if (state.store && !state.store->budget->user.is_verified)
            state.syncState = syncUnverified;
        state.syncNowRequested = false;
        if (s.inFlight)
            state.redrawRequested = true;
        return;
    }
    if (state.signingOut) {
        // The sign-out sends what it must itself (signOutStep).
        if (s.inFlight)
            state.redrawRequested = true;
        return;
    }
    double t = now(s);
    if (state.store->change_count != s.lastSyncedChangeCount && !state.store->journal.empty() && s.firstUnsentAt == 0)
        s.firstUnsentAt = t;

    // Each request is let go only once its sync has started: one that runs
    // out of memory on the way is still asked for at the next frame.
    if (state.syncNowRequested) {
        startSync(state);
        state.syncNowRequested = false;
    } else if (s.inFlight || s.onlyWhenAsked) {
        // one request at a time: the rules below wait for its reply, and
        // after an answer that did not fit, for a sync asked for
    } else if ((state.syncState == syncIdle || state.syncState == syncBusy) && s.firstUnsentAt > 0
        && t - s.firstUnsentAt > kUnsentDelaySeconds) {
        startSync(state);
        s.firstUnsentAt = 0;
    } else if (state.syncState == syncOffline || state.syncState == syncFailed) {
        // After a failure only the back-off, from the failure's end, starts
        // the next attempt: the periodic rule would cut it short.
        if (t - s.lastAttemptAt > s.backoffSeconds)
            startSync(state);
    } else if (t - s.lastSuccessAt > syncIntervalSeconds(state.settings.syncMinutes) && t - s.lastAttemptAt > 60) {
        startSync(state);
    }
    if (s.inFlight)
        state.redrawRequested = true;
}

void startSync(AppState& state)
{
    SyncSchedule* sp = syncSchedule(state);
    if (!sp || sp->inFlight || !syncEligible(state))
        return;
    SyncSchedule& s = *sp;
    // Made before anything changes, as it may need memory. Without a pipe
    // for it, the request goes all the same; a sign-out then waits for it.
    std::shared_ptr<HttpCancel> stop;
    try {
        stop = std::make_shared<HttpCancel>();
    } catch (const OSError&) {
    }
    s.onlyWhenAsked = false;
    LocalStore& store = *state.store;
    NetRequest job;
    job.category = rcSync;
    job.server = serverBaseUrl(state.settings);
    job.token = state.session.token;
    // Only the ops' list is copied here; their text is written on the
    // worker, as it is sent.
    job.ops = std::make_shared<const OutgoingOps>(outgoingOps(store));
    job.etag = store.etag;
    job.today = state.todayDate;
    job.figuresWork = shownPageFiguresWork(state);
    // Ops up to this one are on their way: until a reply is applied, later
    // edits must not rewrite or drop them, even in a later run of the
    // program, so the mark is on disk before the request can reach the
    // service.
    job.budgetId = state.budgetId;
    job.unsentStop = stop;
    // Named while nothing is in flight, where the name is not read: the copy
    // may need memory.
    s.flightBudget = state.budgetId;
    s.flightStop = std::move(stop);
    int32_t marked = store.sent_up_to;
    const SyncState before = state.syncState;
    job.highestSeq = markSent(store);
    s.inFlight = true;
    s.flightStore = state.store;
    s.flightSeq = job.highestSeq;
    s.flightEarlierMark = marked;
    s.lastAttemptAt = now(s);
    state.syncState = syncBusy;
    state.redrawRequested = true;
    try {
        if (job.highestSeq != marked && job.highestSeq > 0) {
            // Only the store's meta changed, no record: the figures, which
            // are made anew whenever the change count moves, stay as they are.
            store.dirty = true;
            if (state.storeSaver && !store.folder.empty()) {
                // Written by the saver, as a whole budget takes too long for
                // a frame; the schedule sends the request once the save is
                // done.
                s.heldTicket = saveStoreLater(*state.storeSaver, state.store);
                s.held = std::move(job);
                return;
            }
            if (std::optional<std::string> failure = trySaveBudget(state)) {
                markNotSaved(s, state, *failure);
                return;
            }
        }
        enqueueNetRequest(state, std::move(job));
    } catch (...) {
        // Memory ran out before the request was on its way: a sync left in
        // flight would wait for a reply that never comes, and ops left
        // marked could no longer coalesce.
        dropHeld(s);
        unmarkSent(store, marked);
        state.syncState = before;
        throw;
    }
}

HttpBodyPieces syncRequestBody(const NetRequest& request)
{
    // Pieces of about this size keep curl's pipe full without holding more.
    constexpr size_t kPieceBytes = size_t(64) << 10;
    static const OutgoingOps noOps;
    const OutgoingOps& ops = request.ops ? *request.ops : noOps;
    return [&request, &ops, next = size_t(0), ended = false, piece = std::string()]() mutable -> std::string_view {
        piece.clear();
        if (ended)
            return piece;
        if (next == 0)
            piece = "{\"ops\":";
        next = appendOpsText(piece, ops, next, kPieceBytes);
        if (next > ops.ops.size()) {
            piece += ",\"etag\":";
            appendJsonString(piece, request.etag);
            if (!request.token.empty()) {
                piece += ",\"token\":";
                appendJsonString(piece, request.token);
            }
            piece += '}';
            ended = true;
        }
        return piece;
    };
}

void readSyncSnapshot(NetReply& reply, SyncReplyRead read, const NetRequest& request)
{
    ApiResult& result = reply.result;
    if (!result.ok || read.snapshotRead == SnapshotRead::none)
        return;
    const JsonNode& body = *result.reply;
    auto unchanged = body.find("unchanged");
    if (unchanged != body.end() && unchanged->is_boolean() && unchanged->get<bool>())
        return;
    reply.snapshotRead = read.snapshotRead;
    reply.snapshot = std::move(read.snapshot);
    reply.snapshotRefusal = std::move(read.snapshotRefusal);
    if (reply.snapshotRead != SnapshotRead::read)
        return;
    Budget& theirs = *reply.snapshot.budget;
    reply.projection = std::make_shared<BudgetProjection>(projectBudget(theirs));
    // Every page's first frame on the new budget asks the accounts'
    // balances today: walked here, the days up to today are in the
    // projection's caches by then.
    accountSummaries(*reply.projection, request.today);
    if (request.figuresWork)
        request.figuresWork(*reply.projection);
    // The save after the install runs on the UI thread.
    readyFirstSave(theirs);
}

void applySyncReply(AppState& state, NetReply& reply)
{
    SyncSchedule* sp = syncSchedule(state);
    if (!sp)
        return;
    SyncSchedule& s = *sp;
    // Made for a budget that has closed since (a sign-out, another account):
    // nothing of it may reach the budget open now, but its folder takes
    // the acknowledgement.
    if (reply.budgetId != state.budgetId || !isSignedIn(state)) {
        acknowledgeLater(state, s, reply);
        return;
    }
    // A reply that runs out of memory waits to be taken in again: the
    // request is still in flight meanwhile, so that no other begins.
    const std::weak_ptr<LocalStore> flight = s.flightStore;
    s.inFlight = false;
    s.flightStore.reset();
    try {
        takeInReply(state, s, reply);
    } catch (const std::bad_alloc&) {
        s.inFlight = true;
        s.flightStore = flight;
        throw;
    }
}

namespace {

void takeInReply(AppState& state, SyncSchedule& s, NetReply& reply)
{
    LocalStore& store = *state.store;
    const ApiResult& result = reply.result;
    // Stopped here, not answered there: nothing to report. Its ops stay
    // marked as sent, as after a lost reply, and the schedule tries again;
    // those of a call stopped before it connected never left.
    if (result.failure == HttpFailure::cancelled || result.failure == HttpFailure::abandoned) {
        if (result.failure == HttpFailure::abandoned)
            unmarkSent(store, s.flightEarlierMark);
        stoppedHere(state);
        return;
    }
    // A failed request may still have been applied by the service (its
    // reply lost, or cut): its ops stay marked as sent until a reply is.
    if (result.outOfMemory) {
        state.syncState = syncFailed;
        state.lastSyncError = result.message;
        s.onlyWhenAsked = true;
        return;
    }
    if (result.transportFailed) {
        // No connection was made, so nothing of it was taken: its ops are
        // unsent again, and neither a later edit nor a sign-out waits for them.
        if (result.failure == HttpFailure::unconnected)
            unmarkSent(store, s.flightEarlierMark);
        state.online = false;
        failed(s, state, result.message, syncOffline);
        return;
    }
    state.online = true;
    if (!result.ok) {
        if (result.code == "unauthorized") {
            endSession(state);
        } else if (result.code == "verification_required") {
            store.budget->user.is_verified = false;
            markDirty(store);
            saveBudget(state);
            state.syncState = syncUnverified;
        } else {
            failed(s, state, result.message, syncFailed);
        }
        return;
    }
    const JsonNode& body = *result.reply;
    auto unchanged = body.find("unchanged");
    bool isUnchanged = unchanged != body.end() && unchanged->is_boolean() && unchanged->get<bool>();
    // The service took the ops whatever became of its snapshot: they are
    // acknowledged first, or they would go out again and undo edits made
    // since on other devices, or make their records twice.
    auto mapping = body.find("mapping");
    releaseOnNetworkWorker(state,
        takeAcknowledgement(
            store, mapping != body.end() ? &*mapping : nullptr, reply.highestSeq, reply.opCount, &state));
    // A snapshot this version cannot read leaves the budget and the etag as
    // they were, so the next sync asks for it again.
    if (reply.snapshotRead == SnapshotRead::newer || reply.snapshotRead == SnapshotRead::refused) {
        const bool newer = reply.snapshotRead == SnapshotRead::newer;
        const std::string message = newer ? std::string(newerSnapshotMessage)
                                          : notUnderstoodMessage(reply.server, result.status, reply.snapshotRefusal);
        // Said once where it is seen; the retries that follow keep it in the sync status.
        if (newer && state.lastSyncError != message)
            showError(state, message);
        saveBudget(state);
        state.hasUnsentChanges = !store.journal.empty();
        failed(s, state, message, syncFailed);
        return;
    }
    s.backoffSeconds = kMinBackoffSeconds;

    if (isUnchanged) {
        store.etag = stringMember(body, "etag");
        store.last_sync = now(s);
        // The meta alone changed: saved, and the figures kept.
        store.dirty = true;
    } else if (reply.snapshotRead == SnapshotRead::read) {
        // A reply taken in again after memory ran out (see pumpNetwork)
        // finds the snapshot it installed gone, and only says what it
        // kept out.
        ServiceSnapshot& theirs = reply.snapshot;
        if (theirs.budget && !store.journal.empty()) {
            state.syncNowRequested = true;
        } else {
            if (theirs.budget) {
                // The budget replaced and its figures are freed on the worker,
                // and their pages handed back, as an opening does with its text's.
                using Replaced = std::pair<BudgetPtr, BudgetProjectionPtr>;
                std::shared_ptr<Replaced> replaced(new Replaced(), [](Replaced* freed) {
                    delete freed;
                    returnFreeHeap();
                });
                replaced->first = std::experimental::get_underlying(state.store->budget);
                SnapshotInstalled installed =
                    installSnapshot(*state.store, std::move(theirs), stringMember(body, "etag"), reply.projection);
                replaced->second = std::move(installed.replaced);
                releaseOnNetworkWorker(state, std::move(replaced));
                theirs.refused = std::move(installed.refused);
                state.accountFieldsFilled = false;
            }
            sayKeptOut(state, theirs.refused);
        }
    }
    saveBudget(state);
    state.hasUnsentChanges = !store.journal.empty();
    state.syncState = syncIdle;
    state.lastSyncError.clear();
    s.lastSuccessAt = now(s);
    s.lastSyncedChangeCount = store.change_count;
    state.redrawRequested = true;
}

// The acknowledgement's thread has ended its work: done, or out of memory.
void takeFolderAckEnd(SyncSchedule& s)
{
    for (AckEnd end : s.acks->worker.take())
        if (s.ack) {
            if (end == AckEnd::done)
                endFolderAck(s);
            else
                s.ackRetry = true;
        }
}

}  // namespace

void pumpFolderAck(AppState& state)
{
    SyncSchedule* sp = syncSchedule(state);
    if (!sp || !sp->acks)
        return;
    SyncSchedule& s = *sp;
    takeFolderAckEnd(s);
    if (!s.ack)
        return;
    state.redrawRequested = true;
    if (!s.ackRetry)
        return;
    try {
        if (state.store && state.store->folder == s.ack->folder && state.budgetReadFailure.empty()) {
            // Opened again meanwhile, its ops still marked as sent: the
            // acknowledgement is taken into the open budget, as a reply is.
            releaseOnNetworkWorker(state, takeAcknowledgement(*state.store, *s.ack, &state));
            saveBudget(state);
            endFolderAck(s);
        } else {
            submitFolderAck(state, s);
        }
    } catch (const std::bad_alloc&) {
        // Tried again at the next step.
    }
}

void finishFolderAck(AppState& state)
{
    SyncSchedule* sp = syncSchedule(state);
    if (!sp || !sp->acks)
        return;
    sp->acks->worker.waitUntilIdle();
    takeFolderAckEnd(*sp);
}

bool waitsForSyncAnswer(const SyncSchedule& s)
{
    // Asked to stop unsent, a call says so within moments, or goes on.
    const bool lettingGo = s.flightStop && s.flightStop->unsentAsked() && !s.flightStop->wentOn();
    return s.inFlight && !lettingGo;
}

SignOutStep signOutStep(AppState& state)
{
    SyncSchedule* sp = syncSchedule(state);
    // Without a schedule nothing was ever sent.
    if (!sp)
        return SignOutStep::ready;
    SyncSchedule& s = *sp;
    if (!s.signOut.unsentLetGo) {
        s.signOut.unsentLetGo = true;
        letUnsentFlightGo(state, s);
    }
    // A merge's save lands in this budget's folder, and its reply in this
    // budget: both are seen through first.
    if (deviceMergeUnderWay(state) || (s.inFlight && s.flightBudget == state.budgetId))
        return SignOutStep::waiting;
    LocalStore& store = *state.store;
    if (store.sent_up_to > 0 && !s.signOut.resent && syncEligible(state)) {
        s.signOut.resent = true;
        startSync(state);
        if (s.inFlight)
            return SignOutStep::waiting;
    }
    if (store.sent_up_to > 0 && syncEligible(state))
        return s.signOut.resendUnsaved ? SignOutStep::stopped : SignOutStep::unanswered;
    // A budget that could not be read sends nothing and is never written;
    // what its files hold is read of them alone.
    if (!state.budgetReadFailure.empty())
        return state.budgetId != deviceBudgetId && mayHoldSentOps(budgetFolder(state.budgetId)) ? SignOutStep::unopened
                                                                                                : SignOutStep::ready;
    if (store.folder.empty())
        return SignOutStep::ready;
    if (!state.storeSaver)
        return trySaveBudget(state) ? SignOutStep::stopped : SignOutStep::ready;
    StoreSaver& saver = *state.storeSaver;
    pollSaves(state);
    if (s.signOut.save == 0) {
        if (!store.dirty && !savesUnderWay(saver))
            return SignOutStep::ready;
        s.signOut.save = saveStoreLater(saver, state.store);
    }
    switch (saveState(saver, s.signOut.save)) {
    case SaveState::pending:
        return SignOutStep::waiting;
    case SaveState::saved:
        return SignOutStep::ready;
    case SaveState::failed:
        s.signOut.save = 0;
        return SignOutStep::stopped;
    }
    return SignOutStep::waiting;
}

}  // namespace qm
