/*
 * Turns queued network jobs into HTTP transfers, and their answers into ApiResult and NetReply
 * records. callApi builds a JSON object body, puts the token into it, POSTs it below the server's
 * "/api/v1/" path and passes the transfer to readApiAnswer. readApiAnswer sorts the answer into a
 * transport failure, an unreadable body, a success, or a service error with a message and a code.
 * performRequest branches on the request's category: account calls go through callApi, a sync
 * posts its own body under a time limit that grows with its op count, and a picture is fetched by
 * GET or by POST. Every reply starts from emptyReplyTo, so it names its request whatever the
 * outcome.
 */
#include "net/api.h"

#include "app/picture_cache.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/shown_address.h"
#include "net/api_internal.h"
#include "net/service_sync.h"

#include <algorithm>
#include <limits>

namespace qm {

namespace {

// Account calls and picture downloads get a fixed limit; a sync instead gets syncTimeLimit, which
// grows with the number of ops it carries.
constexpr int accountTimeoutMs = 30000;
constexpr int pictureTimeoutMs = 20000;

std::string answered(std::string_view server, std::int32_t status)
{
    return serviceName(server) + " answered " + std::to_string(status);
}

std::string apiUrl(std::string_view server, std::string_view path)
{
    return std::string(server) + "/api/v1/" + std::string(path);
}

std::string noApiMessage(std::string_view server)
{
    return "This server does not have the app API yet (" + std::string(server)
        + "/api/v1). The site needs its app update";
}

}  // namespace

// Two pairs of kinds share a path: akLoginWithCode with akLogin, and akCheckVerified with akMe.
// Only the fields sent with the call tell them apart.
std::string_view accountRequestPath(AccountRequestKind kind)
{
    switch (kind) {
    case akMe:
        return "me";
    case akLogin:
        return "auth/login";
    case akSignup:
        return "auth/signup";
    case akForgotPassword:
        return "auth/forgot-password";
    case akLoginWithCode:
        return "auth/login";
    case akResendVerification:
        return "auth/resend-verification";
    case akProfile:
        return "me/profile";
    case akEmail:
        return "me/email";
    case akPassword:
        return "me/password";
    case akTheme:
        return "me/theme";
    case akTwoFactorSetup:
        return "me/2fa/setup";
    case akTwoFactorEnable:
        return "me/2fa/enable";
    case akTwoFactorDisable:
        return "me/2fa/disable";
    case akDeleteAccount:
        return "me/delete";
    case akCalendarToken:
        return "me/calendar-token";
    case akLogout:
        return "auth/logout";
    case akCheckVerified:
        return "me";
    case akAvatarUpload:
        return "me/avatar/upload";
    case akAvatarDelete:
        return "me/avatar/delete";
    case akCalendarTokenOff:
        return "me/calendar-token/off";
    }
    // This is reached only for a value outside the enum's cases, which then falls back to "me".
    return "me";
}

ApiResult readApiAnswer(std::string_view server, const HttpResult& http, const ReadReply& read)
{
    ApiResult result;
    // When no answer was read, status stays 0. "No connection" is shown only when the service was
    // not reached and curl gave no text of its own.
    if (!http.ok) {
        result.failure = http.failure;
        result.transportFailed = serverUnreached(http);
        result.message = http.text.empty() && result.transportFailed ? "No connection" : http.text;
        return result;
    }
    result.status = http.status;
    // A body that fails to parse leaves reply empty, so the check below judges the answer by its
    // status alone.
    try {
        // The text is a std::string: a zero follows it.
        result.reply = read ? read(http.text) : parseJson(http.text);
    } catch (const ValueError&) {
        // an answer that is not JSON is judged by its status below
    }
    bool success = http.status >= 200 && http.status <= 299;
    // For example, a 404 HTML page gives code "no_api", and a 200 whose body is not a JSON object
    // gets the not-understood message with ok still false.
    if (!result.reply || !result.reply->is_object()) {
        if (http.status == 404) {
            result.code = "no_api";
            result.message = noApiMessage(server) + ".";
        } else if (http.status == 429) {
            result.message = "Too many attempts: try again in a minute.";
        } else if (http.status >= 500) {
            result.message = answered(server, http.status) + ". Try again later.";
        } else {
            result.message = notUnderstoodMessage(server, http.status);
        }
        return result;
    }
    // ok requires both a 2xx status and an object body.
    if (success) {
        result.ok = true;
        return result;
    }
    // An error object supplies its own text and code; either may be missing, and the lines below
    // fill the gaps.
    result.message = stringMember(*result.reply, "error");
    result.code = stringMember(*result.reply, "code");
    if (result.message.empty())
        result.message = answered(server, http.status) + ".";
    // A 401 without a code still gets "unauthorized", so callers can branch on the code alone.
    if (http.status == 401 && result.code.empty())
        result.code = "unauthorized";
    // A JSON 404 without a code counts as a missing API too. Its message replaces any "error" text
    // the answer held.
    if (http.status == 404 && result.code.empty()) {
        result.code = "no_api";
        result.message = noApiMessage(server) + "; until then the budget stays on this device.";
    }
    return result;
}

// For example, status 502 with what "no budget" gives "The answer from <name> was not understood
// (502): no budget."
std::string notUnderstoodMessage(std::string_view server, std::int32_t status, std::string_view what)
{
    std::string message =
        "The answer from " + serviceName(server) + " was not understood (" + std::to_string(status) + ")";
    if (!what.empty())
        message += ": " + std::string(what);
    return message + ".";
}

std::string outOfMemoryMessage(std::string_view server)
{
    return "There was not enough memory for the answer from " + serviceName(server) + "; nothing was changed.";
}

// A body that is not an object raises ValueError before anything is sent. The token travels as a
// "token" member of the body.
ApiResult callApi(std::string_view server, std::string_view path, const std::optional<Json>& body,
    std::string_view token, int timeoutMs, const HttpCancel* cancel, std::uint64_t maxReplyBytes, const ReadReply& read)
{
    Json payload = body ? *body : Json::object();
    if (!payload.is_object())
        throw ValueError("an API call's body must be a JSON object");
    if (!token.empty())
        setMember(payload, "token", std::string(token));
    HttpResult http =
        httpPost(apiUrl(server, path), dumpJson(payload), "application/json", timeoutMs, {}, cancel, maxReplyBytes);
    return readApiAnswer(server, http, read);
}

// For example, 5000 ops give 60000 + 5000 = 65000 ms without progress. The sum is clamped to the
// largest int so that it cannot overflow the field.
HttpTimeLimit syncTimeLimit(std::size_t opCount)
{
    const std::uint64_t ms = kSyncStillMs + opCount * kSyncMsPerOp;
    return {.ms = int(std::min<std::uint64_t>(ms, std::numeric_limits<int>::max())),
        .kind = HttpLimitKind::withoutProgress};
}

// Only picture requests copy etag into pictureKey. That key is what the reply's picture data is
// filed under.
NetReply emptyReplyTo(const NetRequest& request)
{
    NetReply reply;
    reply.category = request.category;
    reply.kind = request.kind;
    reply.highestSeq = request.highestSeq;
    reply.budgetId = request.budgetId;
    reply.serial = request.serial;
    reply.server = request.server;
    if (request.category == rcPicture)
        reply.pictureKey = request.etag;
    return reply;
}

NetReply performRequest(const NetRequest& request, const HttpCancel* cancel)
{
    NetReply reply = emptyReplyTo(request);
    switch (request.category) {
    case rcAccount: {
        Json body = Json::object();
        // Only the fields the request set are sent, each under its own key.
        for (const AccountFieldKey& field : accountFieldKeys)
            if (const std::optional<std::string>& value = request.fields.*field.member)
                setMember(body, std::string(field.key), *value);
        setMember(body, "device_name", std::string(deviceName));
        // Deleting the account also sends "confirm": "DELETE" alongside the fields.
        if (request.kind == akDeleteAccount)
            setMember(body, "confirm", "DELETE");
        reply.result =
            callApi(request.server, accountRequestPath(request.kind), body, request.token, accountTimeoutMs, cancel);
        break;
    }
    case rcSync: {
        reply.opCount = request.ops ? std::int32_t(request.ops->ops.size()) : 0;
        HttpResult http = httpPost(apiUrl(request.server, "sync"), syncRequestBody(request), "application/json",
            syncTimeLimit(request.ops ? request.ops->ops.size() : 0), {}, cancel, kMaxSyncReplyBytes,
            request.unsentStop.get());
        // The snapshot is read from the answer's text straight into records;
        // the text is gone before its figures are made. Out of memory, the
        // documents go without taking any (core/json.h).
        SyncReplyRead read;
        // The lambda keeps the parsed records in `read` and hands readApiAnswer only the members
        // it judges. The records then go on to readSyncSnapshot.
        reply.result = readApiAnswer(request.server, http, [&](std::string_view text) {
            read = readSyncReply(text);
            return std::move(read.members);
        });
        http = {};
        readSyncSnapshot(reply, std::move(read), request);
        break;
    }
    case rcPicture: {
        reply.pictureKey = request.etag;
        // Here server holds the picture's full URL, so no "/api/v1/" path is added.
        if (request.pictureByPost) {
            Json body = Json::object();
            setMember(body, "token", request.token);
            HttpResult http = httpPost(
                request.server, dumpJson(body), "application/json", pictureTimeoutMs, {}, cancel, kMaxPictureBytes);
            // A 204 counts as ok with no data; only a 200 supplies the picture's bytes.
            reply.result.ok = http.ok && (http.status == 200 || http.status == 204);
            if (http.ok && http.status == 200)
                reply.pictureData = std::move(http.text);
            reply.pictureByPost = true;
        } else {
            // On the GET path, only a 200 counts as ok.
            HttpResult http = httpGet(request.server, pictureTimeoutMs, cancel, kMaxPictureBytes);
            reply.result.ok = http.ok && http.status == 200;
            if (reply.result.ok)
                reply.pictureData = std::move(http.text);
        }
        break;
    }
    }
    return reply;
}

}  // namespace qm
