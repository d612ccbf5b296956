#pragma once
// Calls of the web service's JSON API: one HTTPS POST of a JSON object below
// "/api/v1/" per call. The reply becomes an ApiResult: an error code callers
// can branch on, and a message a person can read. performRequest runs one queued job
// (an account call, a sync or a picture download) on the worker thread; it
// touches no application state.
#include "app/account_request.h"
#include "app/page_table.h"
#include "core/json.h"
#include "model/projection.h"
#include "model/store_sync.h"
#include "net/http.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

struct ApiResult {
    bool ok = false;               // a 2xx status with a JSON object as body
    std::int32_t status = 0;       // 0 when no answer was read
    bool transportFailed = false;  // curl failed to run or to reach the service
    std::string message;           // what to show when ok is false
    std::string code;              // machine-readable error code, possibly empty
    std::optional<Json> reply;     // the parsed answer when it was JSON
    // How the transfer failed: an answer over its cap reached the service
    // (it is not understood, and not "offline"); a cancelled call shows nothing.
    HttpFailure failure = HttpFailure::none;
    // The call or its answer did not fit in memory: nothing of it was taken.
    bool outOfMemory = false;
};

enum RequestCategory : std::uint8_t {
    rcSync = 0,
    rcAccount = 1,
    rcPicture = 2,
};

// A sync's answer may hold the whole budget as the service keeps it, and
// after an upload the service's id of every record the request made. The
// program is built for budgets up to 16 times the benchmarks' heavy one
// (bench/heavy_budget.h): its snapshot is 112 MB and such a mapping about
// 10 MB more. Twice that leaves room for texts longer than the generated
// ones and for a budget that grew past it. A hostile answer still stops
// there: an install holds a few times its answer at its peak (the answer's
// text and the budget read straight from it; see bench/sync.cpp). Every
// other call keeps kMaxApiReplyBytes.
inline constexpr std::uint64_t kMaxSyncReplyBytes = std::uint64_t(256) << 20;

struct NetRequest {
    RequestCategory category = rcAccount;
    std::string server;  // the base address; for rcPicture the picture's full URL
    std::string token;   // empty when signed out
    AccountRequestKind kind = akMe;
    AccountFields fields;
    bool pictureByPost = false;  // rcPicture: the picture is asked for by a POST with the token
    // rcSync: the journal's ops as taken when the request was made; none sends an empty list.
    std::shared_ptr<const OutgoingOps> ops;
    std::string etag;  // rcSync: the local copy's tag; rcPicture: the cache key
    std::int32_t highestSeq = 0;
    Date today;  // rcSync: the shell's today, for the figures of a snapshot made ahead
    // rcSync: what the shown page's first frame on a snapshot asks of its
    // figures, made with them (none: only the accounts' balances today).
    FiguresWork figuresWork;
    // The budget open when the request was made; a reply that comes back
    // after it closed must not touch the budget that is open now.
    std::string budgetId;
    std::uint32_t serial = 0;  // rcAccount: the page's count of the request
    // rcSync: the call's own token, through which a sign-out stops it while
    // nothing of it has left this machine (HttpCancel::cancelUnsent); none
    // for a call that is never stopped so.
    std::shared_ptr<HttpCancel> unsentStop;
};

struct NetReply {
    RequestCategory category = rcAccount;
    AccountRequestKind kind = akMe;
    ApiResult result;  // for a picture only `ok` is set
    std::int32_t highestSeq = 0;
    std::int32_t opCount = 0;
    std::string pictureKey;
    std::string pictureData;
    bool pictureByPost = false;
    std::string budgetId;      // copied from the request
    std::uint32_t serial = 0;  // copied from the request
    std::string server;        // copied from the request: messages about the answer name it
    // rcSync: the answer's snapshot, made a budget and that budget's
    // projection on the worker, which also takes it out of result.reply:
    // the UI thread only swaps them in.
    ServiceSnapshot snapshot;
    BudgetProjectionPtr projection;
    SnapshotRead snapshotRead = SnapshotRead::none;
    std::string snapshotRefusal;  // what the snapshot holds that no edit of ours writes
};

// The device name every account call carries.
inline constexpr std::string_view deviceName = "linux Quenmark";

// The path below "/api/v1/" of an account call.
std::string_view accountRequestPath(AccountRequestKind kind);

// What a person is told about an answer the program cannot read from the
// server (a base address, as NetRequest holds it), and, when known, what in
// it was not (so that the fault can be found). Each names the server called.
std::string notUnderstoodMessage(std::string_view server, std::int32_t status, std::string_view what = {});
// What a person is told about a call or answer that did not fit in memory.
std::string outOfMemoryMessage(std::string_view server);

// Reads an answer's text, followed by a zero byte, as a document; raises
// ValueError when it is not JSON. None: parseJson.
using ReadReply = std::function<Json(std::string_view)>;

// POSTs `body` (an object, or none for {}) with "token" added when signed in.
ApiResult callApi(std::string_view server, std::string_view path, const std::optional<Json>& body,
    std::string_view token, int timeoutMs, const HttpCancel* cancel = nullptr,
    std::uint64_t maxReplyBytes = kMaxApiReplyBytes, const ReadReply& read = {});

// A reply that names its request (category, kind, budget, picture key) and
// holds no outcome yet.
NetReply emptyReplyTo(const NetRequest& request);

NetReply performRequest(const NetRequest& request, const HttpCancel* cancel = nullptr);

}  // namespace qm
