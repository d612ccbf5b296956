#pragma once
// The worker thread that talks to the web service, and the pump that the
// frame calls to move work between it and the window. Calls block for up to
// a minute, so the window never makes one: a page leaves an AccountRequest
// in the state, the pump turns it into a NetRequest for the worker, and the
// replies come back through the pump on a later frame. A sign-out's call
// telling the service has a thread of its own, whose answer nothing takes.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "net/api.h"
#include "net/worker.h"

namespace qm {

struct SyncSchedule;

// The AppState's `network` holder.
struct NetworkState {
    // The budget sync's schedule, made when the sync starts
    // (initSyncSchedule). Without one the pump runs no schedule, and a
    // sign-in does not offer to merge the budget kept on this device.
    std::shared_ptr<SyncSchedule> syncSchedule;
    // Replies taken from the worker and not yet taken in, from `nextReply`
    // on: a step that runs out of memory part-way leaves the rest to the
    // next step, rather than losing them (and the one it was in, when that
    // one changed nothing).
    std::vector<NetReply> replies;
    size_t nextReply = 0;
    // Pictures' and syncs' replies that could not be taken in for memory,
    // oldest first: tried again at each step, ahead of those that came
    // after them, which are not held back meanwhile.
    std::vector<NetReply> waiting;
    // The sign-outs' calls telling the service, on a thread of their own
    // beside the worker's: the session ends here at once, held by no call
    // queued or under way, and no later call waits behind one of them for
    // an answer that changes nothing here.
    Worker<NetRequest, NetReply> logouts;
    // Last, so that it is stopped and joined before the rest goes.
    Worker<NetRequest, NetReply> worker;

    NetworkState();
};

// Makes the holder and the picture cache; starts no thread.
void initNetwork(AppState& state);
// Hands a job to the worker, starting it on first use. Main thread only;
// once the worker was told to stop, the job is dropped. Without memory to
// queue it, it raises bad_alloc and the job is still the caller's.
void enqueueNetRequest(AppState& state, NetRequest&& request);
// Frees `leftovers` on the worker (see Worker::release). Main thread only.
void releaseOnNetworkWorker(AppState& state, std::shared_ptr<const void> leftovers);
// Takes the sync of that budget back from the worker's queue before it
// starts, so that it never leaves; answers whether there was one. Main
// thread only.
bool withdrawQueuedSync(AppState& state, const std::string& budgetId);
// Once per frame, before the pages: submits the page's request, carries out
// a sign-out, applies finished replies, asks for pictures, runs the sync.
void pumpNetwork(AppState& state);
// Sets the stop flag, stops a running call and wakes the worker; queued jobs
// are dropped.
void stopNetworkWorker(AppState& state);
// Waits for the worker to end, then frees the pictures' textures (the GL
// context is still current when the shell calls it).
void joinNetworkWorker(AppState& state);

}  // namespace qm
