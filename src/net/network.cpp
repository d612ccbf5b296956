#include "net/network.h"

#include "app/account_state.h"
#include "app/budget_io.h"
#include "app/page_state.h"
#include "app/paths.h"
#include "app/picture_cache.h"
#include "core/errors.h"
#include "core/json.h"
#include "net/account_replies.h"
#include "net/device_merge.h"
#include "net/service_sync.h"

#include <exception>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qm {

namespace {

NetReply failedReply(const NetRequest& request, const char* what)
{
    NetReply reply = emptyReplyTo(request);
    reply.result.transportFailed = true;
    reply.result.failure = HttpFailure::notStarted;
    reply.result.message = what;
    return reply;
}

// A request that raised: out of memory, or a failure whose text may quote
// the request, which no screen shows.
NetReply failedRequest(const NetRequest& request, const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        // What the call had made is freed by now; a reply fits, or the
        // worker tries again once one does.
        NetReply reply = emptyReplyTo(request);
        reply.result.outOfMemory = true;
        reply.result.message = outOfMemoryMessage(request.server);
        return reply;
    } catch (...) {
        return failedReply(request, "The request could not be made");
    }
}

NetReply runRequest(const NetRequest& request, const HttpCancel& cancel)
{
    try {
        return performRequest(request, &cancel);
    } catch (...) {
        return failedRequest(request, std::current_exception());
    }
}

void dispatchReply(AppState& state, NetReply& reply)
{
    switch (reply.category) {
    case rcPicture:
        if (!state.pictures)
            return;
        if (reply.pictureByPost)
            storeAvatar(*state.pictures, reply.pictureKey, reply.result.ok, reply.pictureData);
        else
            storeCustomIcon(*state.pictures, reply.pictureKey, reply.result.ok, reply.pictureData);
        return;
    case rcAccount:
        applyAccountReply(state, reply);
        return;
    case rcSync:
        applySyncReply(state, reply);
        return;
    }
}

// What a reply holds is the service's to choose: a reader refusing some part
// of it ends that reply as a failure of its kind, never the program.
void applyReply(AppState& state, NetReply& reply)
{
    try {
        dispatchReply(state, reply);
        return;
    } catch (const ValueError&) {
    } catch (const Json::exception&) {
    }
    std::string message = notUnderstoodMessage(reply.server, reply.result.status);
    if (reply.category == rcSync) {
        state.syncState = syncFailed;
        state.lastSyncError = message;
    } else if (reply.category == rcAccount) {
        showError(state, message);
    }
}

// Takes a picture's or a sync's reply in; one that cannot be now, for
// memory, is moved to `waiting` when that has room for it without
// allocating (and the answer is false), or raises bad_alloc, the reply where
// it was. With no `waiting`, the reply stays where it is: false.
bool takeInOrKeep(AppState& state, NetReply& reply, std::vector<NetReply>* waiting)
{
    try {
        applyReply(state, reply);
        return true;
    } catch (const std::bad_alloc&) {
        state.redrawRequested = true;
        if (!waiting)
            return false;
        if (waiting->size() == waiting->capacity())
            throw;
    }
    waiting->push_back(std::move(reply));
    return false;
}

void submitPageRequest(AppState& state)
{
    AccountRequest& request = state.request;
    if (!request.pending || request.kind == akMe || request.kind > akCalendarTokenOff || request.sent)
        return;
    NetRequest job;
    job.category = rcAccount;
    job.server = serverBaseUrl(state.settings);
    job.token = state.session.token;
    job.kind = request.kind;
    job.fields = request.fields;
    job.budgetId = state.budgetId;
    job.serial = request.serial;
    // Sent once handed over: one the worker could not take (no memory, no
    // room for its thread) goes at the next step.
    enqueueNetRequest(state, std::move(job));
    request.sent = true;
}

// A picture's fetch that the worker could not take is wanted again, for a
// later step to ask; the lookup takes no memory.
void wantAgain(std::unordered_map<std::string, PictureEntry>& pictures, const std::string& key) noexcept
{
    if (auto entry = pictures.find(key); entry != pictures.end() && entry->second.state == psRequested)
        entry->second.state = psWanted;
}

void requestPictures(AppState& state)
{
    if (!state.pictures)
        return;
    PictureCache& cache = *state.pictures;
    std::vector<std::pair<std::string, std::string>> icons = takePendingIconUrls(cache);
    for (size_t i = 0; i < icons.size(); ++i) {
        NetRequest job;
        job.category = rcPicture;
        job.server = icons[i].second;
        job.etag = icons[i].first;
        job.budgetId = state.budgetId;
        try {
            enqueueNetRequest(state, std::move(job));
        } catch (...) {
            for (size_t left = i; left < icons.size(); ++left)
                wantAgain(cache.icons, icons[left].first);
            throw;
        }
    }
    auto [key, url] = takePendingAvatarFetch(cache, isSignedIn(state));
    if (!key.empty()) {
        NetRequest job;
        job.category = rcPicture;
        job.server = std::move(url);
        job.token = state.session.token;
        job.pictureByPost = true;
        job.etag = key;
        job.budgetId = state.budgetId;
        try {
            enqueueNetRequest(state, std::move(job));
        } catch (...) {
            wantAgain(cache.avatars, key);
            throw;
        }
    }
}

// Asks the service to end the session, on a thread of the sign-outs'
// calls: nothing here waits for its answer. A call that cannot be handed
// over (no memory, no thread) leaves the session on the service, as an
// offline sign-out does.
void tellServiceSignedOut(AppState& state, NetworkState& net)
{
    try {
        NetRequest job;
        job.category = rcAccount;
        job.server = serverBaseUrl(state.settings);
        job.token = state.session.token;
        job.kind = akLogout;
        job.budgetId = state.budgetId;
        net.logouts.submit(std::move(job));
    } catch (const std::exception&) {
    }
}

// A sign-out begun by the pump: it ends the session once signOutStep lets
// it, asking the service to end it too when the service can be reached.
void moveSignOutOn(AppState& state, NetworkState& net)
{
    // A session that ended meanwhile (the account deleted) has nothing left to end.
    if (state.signingOut && !isSignedIn(state))
        state.signingOut = false;
    if (!state.signingOut)
        return;
    switch (signOutStep(state)) {
    case SignOutStep::waiting:
        if (SyncSchedule* schedule = syncSchedule(state);
            schedule && waitsForSyncAnswer(*schedule) && !schedule->signOut.told) {
            schedule->signOut.told = true;
            showToast(state, "Logging out once " + serviceInUse(state.settings) + " has answered the sync under way",
                toastInfo, kSuccessToastSeconds);
        }
        state.redrawRequested = true;
        return;
    case SignOutStep::stopped:
        state.signingOut = false;
        showError(state, "Still signed in: the budget could not be saved. Log out again once it can be.");
        return;
    case SignOutStep::unanswered:
        state.signingOut = false;
        showError(state,
            "Still signed in: " + serviceInUse(state.settings)
                + " has not answered the last changes sent. Log out again once it can be reached.");
        return;
    case SignOutStep::unopened:
        state.signingOut = false;
        showError(state,
            "Still signed in: the budget could not be opened, and " + serviceInUse(state.settings)
                + " may not have answered the last changes sent from it. Log out again once it opens.");
        return;
    case SignOutStep::ready:
        if (state.online)
            tellServiceSignedOut(state, net);
        signOut(state);
        return;
    }
}

}  // namespace

NetworkState::NetworkState()
    : logouts(runRequest, failedRequest)
    , worker(runRequest, failedRequest)
{
}

void initNetwork(AppState& state)
{
    ownState<NetworkState>(state);
    if (!state.pictures)
        state.pictures = std::make_shared<PictureCache>(newPictureCache(state.settings));
}

namespace {

// The holder, made with the picture cache when there is none yet.
NetworkState& networkState(AppState& state)
{
    if (NetworkState* net = findOwnState<NetworkState>(state))
        return *net;
    initNetwork(state);
    return ownState<NetworkState>(state);
}

}  // namespace

void enqueueNetRequest(AppState& state, NetRequest&& request) { networkState(state).worker.submit(std::move(request)); }

void releaseOnNetworkWorker(AppState& state, std::shared_ptr<const void> leftovers)
{
    if (NetworkState* net = findOwnState<NetworkState>(state))
        net->worker.release(std::move(leftovers));
}

bool withdrawQueuedSync(AppState& state, const std::string& budgetId)
{
    NetworkState* net = findOwnState<NetworkState>(state);
    return net && net->worker.withdraw([&](const NetRequest& job) {
        return job.category == rcSync && job.budgetId == budgetId;
    }) > 0;
}

void pumpNetwork(AppState& state)
{
    NetworkState& net = networkState(state);
    // The sign-outs' calls change nothing here: their answers are let go.
    net.logouts.take();
    state.request.replyKind = akMe;
    submitPageRequest(state);

    if (state.signOutRequested) {
        state.signOutRequested = false;
        if (!isSignedIn(state)) {
            signOut(state);
        } else if (!state.signingOut) {
            state.signingOut = true;
            if (SyncSchedule* schedule = syncSchedule(state))
                schedule->signOut = {};
        }
    }

    // Those that waited for memory go first, each tried once a step.
    for (size_t i = 0; i < net.waiting.size();) {
        bool taken = false;
        try {
            taken = takeInOrKeep(state, net.waiting[i], nullptr);
        } catch (...) {
            net.waiting.erase(net.waiting.begin() + std::ptrdiff_t(i));
            throw;
        }
        if (!taken) {
            ++i;
            continue;
        }
        // Done with: freed on the worker when it can be, as below, or else
        // here, where its document frees itself taking no memory; erasing
        // moves the rest up and needs none.
        try {
            net.worker.release(std::make_shared<NetReply>(std::move(net.waiting[i])));
        } catch (const std::bad_alloc&) {
        }
        net.waiting.erase(net.waiting.begin() + std::ptrdiff_t(i));
        state.redrawRequested = true;
    }

    // Taken only once the last were all taken in; a swap needs no memory.
    if (net.replies.empty())
        net.replies = net.worker.take();
    // Room for each of them to wait in, made while memory is there: one that
    // cannot be taken in now then holds neither those behind it nor the step.
    try {
        net.waiting.reserve(net.waiting.size() + (net.replies.size() - net.nextReply));
    } catch (const std::bad_alloc&) {
    }
    while (net.nextReply < net.replies.size()) {
        NetReply& reply = net.replies[net.nextReply];
        if (reply.category == rcAccount) {
            // Counted before it is taken in: an account call's answer shows
            // and saves as it goes, and one that ran out of memory part-way
            // is not taken in twice.
            ++net.nextReply;
            applyReply(state, reply);
        } else {
            // A picture, or a sync's reply, changes all it changes or
            // nothing (applySyncReply): one that ran out of memory waits
            // and is taken in again at a later step. Without room to wait
            // in, it stays where it is for the next step, and the step
            // ends. Any other failure counts it.
            try {
                takeInOrKeep(state, reply, &net.waiting);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (...) {
                ++net.nextReply;
                throw;
            }
            ++net.nextReply;
        }
    }
    if (!net.replies.empty()) {
        state.redrawRequested = true;
        // A sync's reply may hold a whole budget that was not installed.
        // Its holder is made before the replies leave the list, and from
        // then on nothing fails: a step that ran out of memory here leaves
        // them all, counted, for the next.
        auto done = std::make_shared<std::vector<NetReply>>();
        done->swap(net.replies);
        net.nextReply = 0;
        net.worker.release(std::move(done));
    }

    pumpFolderAck(state);
    requestPictures(state);
    pumpDeviceMerge(state);
    moveSignOutOn(state, net);
    if (!deviceMergeUnderWay(state))
        runSyncSchedule(state);
    if (state.pictures && state.pictures->redraw) {
        state.pictures->redraw = false;
        state.redrawRequested = true;
    }
}

void stopNetworkWorker(AppState& state)
{
    if (NetworkState* net = findOwnState<NetworkState>(state)) {
        net->worker.stop();
        net->logouts.stop();
    }
}

void joinNetworkWorker(AppState& state)
{
    if (NetworkState* net = findOwnState<NetworkState>(state)) {
        net->worker.join();
        net->logouts.join();
    }
    if (state.pictures)
        releasePictureCache(*state.pictures);
}

}  // namespace qm
