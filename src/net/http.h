#pragma once
// HTTPS requests made by running the system's curl command. The program has
// no TLS of its own: each call starts one curl with a fixed command line,
// feeds it the body on standard input and reads back the body (or curl's
// error line) followed by the HTTP status and, for a POST, whether curl
// connected. Calls block; they run on worker threads only, and may run on
// several at once.
//
// Nothing here raises: every failure, including a missing curl or an
// operating-system error, comes back as a result with `ok` false and the
// kind of failure, so that callers can tell a service they could not reach
// from an answer they would not take or a call they stopped themselves.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

enum class HttpFailure : std::uint8_t {
    none = 0,    // an answer came, whatever its status
    notStarted,  // not an https address, no curl, or the system would not run curl or talk to it
    transport,   // curl lost the server on the way, or its answer: the request may have reached it
    // curl made no connection (the server's name or the proxy's not found,
    // the connection refused, or for a POST its attempt timed out): nothing
    // of the request left this machine.
    // Never given by a call that follows redirects, whose failed hop may
    // come after a server took the request.
    unconnected,
    timeout,    // the time limit passed before the answer was in, once connected or not known to be
    tooLarge,   // the answer passed its cap
    cancelled,  // stopped through its HttpCancel
    // stopped through its HttpCancel's cancelUnsent before curl connected:
    // nothing of the request left this machine
    abandoned,
};

struct HttpResult {
    bool ok = false;                          // curl ran, exited 0 and reported a status
    std::int32_t status = 0;                  // the HTTP status; 0 whenever ok is false
    std::string text;                         // the body (empty for a download) or an error message
    HttpFailure failure = HttpFailure::none;  // none whenever ok is true
};

// Whether the call failed without an answer from the server, as against an
// answer turned away here (too large) or a call stopped here (cancelled or
// abandoned).
bool serverUnreached(const HttpResult& result);

struct HttpsUrl {
    std::string host;
    std::string path;  // from the first "/" after the host on; "/" when there is none
};

// The host and path of an "https://" address; nothing for any other address.
std::optional<HttpsUrl> splitHttpsUrl(std::string_view url);

// Lets another thread stop running calls: the curl child is killed and the
// call returns a failure at once. A cancelled token stays cancelled, and
// calls started with it later fail without starting curl.
//
// cancelUnsent stops a call only where nothing of its request can have left
// this machine yet: curl not started, or holding no connection but one it is
// still opening. Such a call ends at once as abandoned, and one started
// later ends so without starting curl; a call that may have sent some goes
// on to its answer, and says so (wentOn), for a caller that waits for it.
class HttpCancel {
public:
    HttpCancel();
    ~HttpCancel();
    HttpCancel(const HttpCancel&) = delete;
    HttpCancel& operator=(const HttpCancel&) = delete;

    void cancel();
    void cancelUnsent();
    bool cancelled() const { return m_cancelled.load(); }
    bool unsentAsked() const { return m_unsentAsked.load(); }
    bool wentOn() const { return m_wentOn.load(); }
    // For the calls: asked to stop unsent, the call had connected.
    void noteWentOn() const { m_wentOn.store(true); }
    // Readable once cancelled or asked to stop unsent; for the calls' poll loop.
    int waitFd() const { return m_pipe[0]; }

private:
    void wake();

    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_unsentAsked{false};
    mutable std::atomic<bool> m_wentOn{false};
    int m_pipe[2] = {-1, -1};
};

// The failure texts of a call stopped through its HttpCancel.
inline constexpr std::string_view httpCancelledMessage = "The request was cancelled.";
inline constexpr std::string_view httpAbandonedMessage = "The request was stopped before it reached the server.";

// How long a call may run before it is given up. A call of bounded size has
// a limit on the whole call. One whose body or answer may be a whole budget
// cannot know how long a slow link needs to carry it, so it is given up
// only once that long has passed without a byte moving either way (reaching
// the server included): a slow upload that keeps moving lands however long
// it takes, and a server that stops answering is still left in time.
enum class HttpLimitKind : std::uint8_t { wholeCall, withoutProgress };
struct HttpTimeLimit {
    int ms = 0;
    HttpLimitKind kind = HttpLimitKind::wholeCall;
};

// Replies are held whole in memory, so each call has a cap on the reply's
// size; an answer over it is a failure (with replyTooLargeMessage) however
// it arrives: announced by the server or only counted on the way in.
inline constexpr std::uint64_t kMaxApiReplyBytes = std::uint64_t(16) << 20;
std::string replyTooLargeMessage(std::uint64_t cap);

// POSTs `body` byte for byte. `extraHeaders` are whole header lines; they reach
// curl through a private file, never the command line.
HttpResult httpPost(std::string_view url, std::string_view body, std::string_view contentType, int timeoutMs,
    const std::vector<std::string>& extraHeaders, const HttpCancel* cancel = nullptr,
    std::uint64_t maxReplyBytes = kMaxApiReplyBytes);

// A body made while curl takes it, for one too large to hold whole: each
// call gives the next bytes, which stay valid until the next call; an empty
// view ends the body. Called on the calling thread, never after the call
// returns.
using HttpBodyPieces = std::function<std::string_view()>;
// `unsent`: a token of this call's own, which another thread may ask to
// stop it while nothing of it was sent (HttpCancel::cancelUnsent).
HttpResult httpPost(std::string_view url, const HttpBodyPieces& body, std::string_view contentType, HttpTimeLimit limit,
    const std::vector<std::string>& extraHeaders, const HttpCancel* cancel = nullptr,
    std::uint64_t maxReplyBytes = kMaxApiReplyBytes, const HttpCancel* unsent = nullptr);

// GETs the address, following redirects (to https only).
HttpResult httpGet(std::string_view url, int timeoutMs, const HttpCancel* cancel = nullptr,
    std::uint64_t maxReplyBytes = kMaxApiReplyBytes);

// Saves the body at `targetPath`; allows 30 minutes and at most `maxBytes`
// (the size the release's manifest gives). Unless the answer is a complete
// 200 within that size, no file is left at `targetPath`.
HttpResult httpDownload(
    std::string_view url, const std::string& targetPath, std::uint64_t maxBytes, const HttpCancel* cancel = nullptr);

// The program writes request bodies into pipes whose reader may be gone;
// that must give an error, not kill the process. The calls above make sure
// of it themselves; start-up may call this earlier.
void ignoreSigpipe();

}  // namespace qm
