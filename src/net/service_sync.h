#pragma once
// Keeping the open budget in step with the web service: when to send the
// journal (a schedule the pump runs every frame), what the request carries,
// and what its reply does to the store. Main thread only; the call itself
// runs on the network worker.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "net/api.h"

namespace qm {

// The schedule's memory between frames. Times are Unix seconds read from
// `clock`, which tests replace.
// A reply's acknowledgement in the folder of a budget that closed before it
// came, and the thread that writes it there.
struct FolderAck;
struct FolderAcks;

struct SyncSchedule {
    std::function<double()> clock;
    bool inFlight = false;
    // When the last attempt began, then, once it failed, when it ended: the
    // waits after a failure count from there, so that one that took its
    // whole time limit is not followed by another at once.
    double lastAttemptAt = 0;
    double lastSuccessAt = 0;
    double firstUnsentAt = 0;  // 0 while no unsent change waits
    int32_t lastSyncedChangeCount = -1;
    double backoffSeconds = 60;
    // The request in flight: its budget, the store it was marked on, the
    // newest op it carries and the mark the store held before it (ops an
    // earlier request carried, which stay sent should this one never leave).
    std::string flightBudget;
    std::weak_ptr<LocalStore> flightStore;
    int32_t flightSeq = 0;
    int32_t flightEarlierMark = 0;
    // The request's own token (NetRequest::unsentStop); none when no pipe
    // could be made for it.
    std::shared_ptr<HttpCancel> flightStop;
    // The request, held back until the store saver has put its sent mark
    // on disk (the save with that ticket); none once it has left.
    std::optional<NetRequest> held;
    uint64_t heldTicket = 0;
    // The last answer did not fit in memory, nor would the next: only a sync
    // asked for starts one.
    bool onlyWhenAsked = false;
    // A sign-out under way (AppState::signingOut): whether it has let go of
    // the request out at its start that cannot have reached the service,
    // whether it has sent once more the ops that went out without an
    // answer, whether that request was held back as its mark could not be
    // saved, the save it waits for before the session ends, and whether the
    // user was told it waits.
    struct SignOutWait {
        bool unsentLetGo = false;
        bool resent = false;
        bool resendUnsaved = false;
        uint64_t save = 0;
        bool told = false;
    } signOut;
    // The acknowledgement of the reply in flight, whose budget closed before
    // it came, under way in that budget's folder off the UI thread: the
    // request stays in flight until it is on disk. `ackRetry`: its thread
    // ran out of memory, and it is handed over again (or taken into that
    // budget, opened meanwhile) at a later step.
    std::shared_ptr<FolderAck> ack;
    bool ackRetry = false;
    std::shared_ptr<FolderAcks> acks;  // made with the first
};

inline constexpr double kUnsentDelaySeconds = 3;
inline constexpr double kMinBackoffSeconds = 60;
inline constexpr double kMaxBackoffSeconds = 900;

// Fills the network's sync hooks (once) and starts the schedule: a signed-in
// user syncs at the first frame.
void initSyncSchedule(AppState& state);
// The schedule itself; null before initSyncSchedule.
SyncSchedule* syncSchedule(AppState& state);
void requestSyncNow(AppState& state);
// Whether the open budget may sync: signed in, verified, an account's budget
// whose files could be read.
bool syncEligible(const AppState& state);
// The periodic wait for a syncMinutes setting.
double syncIntervalSeconds(int32_t syncMinutes);
void runSyncSchedule(AppState& state);
// Queues one sync request unless one is in flight or the budget may not sync.
void startSync(AppState& state);
// The body of a sync request, {"ops":[…],"etag":…,"token":…} (the token
// when signed in), made a piece at a time while curl takes it: the first
// upload of a large budget is hundreds of megabytes of text, never held
// whole. Runs on the network worker; the request outlives the pieces.
HttpBodyPieces syncRequestBody(const NetRequest& request);
// Takes the snapshot read from a sync's answer (readSyncReply) into the
// reply, unless the answer failed or says the budget is unchanged, and makes
// its figures, with what the request's figuresWork asks of them. Runs on
// the network worker, beside the call: a whole budget takes far longer to
// read than a frame may.
void readSyncSnapshot(NetReply& reply, SyncReplyRead read, const NetRequest& request);
// What a finished sync call does to the store; the pump calls it for each.
// Without a schedule (initSyncSchedule never ran) it does nothing. Memory
// that runs out part-way leaves what it did so far to be done again
// harmlessly: the pump hands the same reply in again, whose snapshot, once
// installed, is taken out of it.
void applySyncReply(AppState& state, NetReply& reply);
// Takes in the acknowledgement under way in a closed budget's folder, once
// its thread is done, or hands it over again; the pump calls it every step.
// Raises nothing for memory: what could not be done now is done later.
void pumpFolderAck(AppState& state);
// Waits for the acknowledgement under way in a closed budget's folder, for
// a caller about to open that folder or set it aside: no two threads write
// one folder at once. UI thread only.
void finishFolderAck(AppState& state);

// Where a sign-out stands (AppState::signingOut).
enum class SignOutStep : uint8_t {
    waiting,     // for the sync of the open budget that is out, or the save of what it left
    ready,       // the session may end: what the service took under it is acknowledged on disk
    stopped,     // what the replies left, or the resend's mark, could not be saved: the session must stay
    unanswered,  // ops went out twice without an answer: the session must stay
    unopened,    // the budget could not be opened, and its files may hold ops sent without an answer
};
// Moves a sign-out on; the pump calls it every frame while one lasts. The
// service knows the ops a session sent by that session's token alone: sent
// again under the next sign-in's, each create would make its record twice.
// So the session ends only once no op it sent waits for an answer: the sync
// that is out (however long its upload takes) is waited for and its reply
// applied here, unless it cannot have reached the service yet (held for its
// mark's save, queued behind other calls, or still connecting), when it is
// let go and its ops stay in the journal, unsent, for the next sign-in; ops that went out without an answer are sent
// once more under the same token, which the service never applies twice, and the budget is on disk before the token
// goes, so that a kill on the way leaves the acknowledgement beside a session that still works. Where the resend gets
// no answer either, or cannot leave as its mark cannot be saved, the
// session stays: only its token can send those ops again without doubling
// them. So too over a budget that could not be opened (for want of memory,
// say: its files are whole) whose files may hold such ops. A request that
// made no connection was never taken, and leaves nothing to wait for.
// Meanwhile the schedule starts no sync of its own.
SignOutStep signOutStep(AppState& state);
// Whether the sign-out waits for the answer to a sync that may have reached
// the service, as against one it is still letting go of.
bool waitsForSyncAnswer(const SyncSchedule& s);

}  // namespace qm
