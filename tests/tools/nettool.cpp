// Drives the network client for the oracle scripts. Reads one JSON command a
// line on standard input and answers each with one JSON line:
//   {"op":"post","url","body"|"bodySize","type","timeout","headers"} -> {"ok","status","text","failure"}
//   {"op":"get","url","timeout"}, {"op":"download","url","target","maxBytes"} -> same, download adds "exists"
//   {"op":"call","server","path","body","token","timeout"}           -> the ApiResult
//   {"op":"request", NetRequest fields, "params":[[k,v],...]}          -> the NetReply (picture in hex)
//   {"op":"stress","post","download","target","count"}               -> two threads at once; fds and children after
//   {"op":"cancel","how":"post"|"get"|"download","url","target","afterMs"} -> result, elapsed ms, children
//   {"op":"verify","manifest","signature","keys"}                    -> {"ok"}
//   {"op":"reply","body","keys","installKind"}                       -> the UpdateReply and the picked asset
//   {"op":"qr","hex","version","mask"}                                -> {"size","mask","rows"}
// Texts that may hold any bytes are given in hex where noted.
#include "codecs/qr/qr.h"
#include "codecs/qr/qr_internal.h"
#include "core/base64.h"
#include "core/json.h"
#include "core/service_host.h"
#include "hex_text.h"
#include "net/api.h"
#include "net/http.h"
#include "net/update_envelope.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <iostream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace qm;
using testing_hex::fromHex;
using testing_hex::toHex;

namespace {

// Gives each HttpFailure its enumerator's name, and "?" for a value outside them.
std::string failureName(HttpFailure failure)
{
    switch (failure) {
    case HttpFailure::none:
        return "none";
    case HttpFailure::notStarted:
        return "notStarted";
    case HttpFailure::transport:
        return "transport";
    case HttpFailure::unconnected:
        return "unconnected";
    case HttpFailure::timeout:
        return "timeout";
    case HttpFailure::tooLarge:
        return "tooLarge";
    case HttpFailure::cancelled:
        return "cancelled";
    case HttpFailure::abandoned:
        return "abandoned";
    }
    return "?";
}

Json httpJson(const HttpResult& r)
{
    return Json{{"ok", r.ok}, {"status", r.status}, {"text", r.text}, {"failure", failureName(r.failure)}};
}

// Counts the entries of /proc/self/fd, skipping "." and "..". The opendir call itself holds one
// descriptor, hence the minus one. Example: stdin, stdout and stderr plus the listing give 4
// entries, and 3 is returned.
int openFds()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(dir);
    }
    return count - 1;  // the listing's own descriptor
}

// "none" when this process has no child at all, "zombie" when one exited
// unreaped, "running" when one still runs.
std::string children()
{
    int status;
    // WNOHANG: returns 0 when children exist but none has exited. A positive pid means one exited
    // child was reaped by this call, so a second call can answer differently.
    pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid < 0 && errno == ECHILD)
        return "none";
    return pid > 0 ? "zombie" : "running";
}

// Each key is base64-decoded. One that does not decode becomes an empty string instead of being
// dropped, so the key count is kept.
std::vector<std::string> keysOf(const JsonNode& cmd)
{
    std::vector<std::string> keys;
    if (cmd.contains("keys"))
        for (const JsonNode& k : cmd["keys"])
            keys.push_back(decodeBase64(k.get<std::string>()).value_or(""));
    return keys;
}

Json envelopeJson(const UpdateEnvelope& e)
{
    // The signature is raw bytes, so it is given in hex.
    return Json{{"version", e.version}, {"manifest", e.manifest}, {"signature", toHex(e.signature)}, {"base", e.base},
        {"notes_url", e.notes_url}};
}

Json run(const JsonNode& cmd)
{
    std::string op = cmd.at("op");
    if (op == "post") {
        // bodySize, when present, wins over body and builds that many 'q' bytes.
        std::string body =
            cmd.contains("bodySize") ? std::string(cmd["bodySize"].get<std::size_t>(), 'q') : cmd.value("body", "");
        std::vector<std::string> headers = cmd.value("headers", std::vector<std::string>());
        // Defaults are the JSON content type and a 30 s timeout; the get below defaults to 20 s.
        return httpJson(httpPost(cmd.at("url").get<std::string>(), body, cmd.value("type", "application/json"),
            cmd.value("timeout", 30000), headers));
    }
    if (op == "get")
        return httpJson(httpGet(cmd.at("url").get<std::string>(), cmd.value("timeout", 20000)));
    if (op == "download") {
        std::string target = cmd.at("target");
        Json out = httpJson(
            httpDownload(cmd.at("url").get<std::string>(), target, cmd.value("maxBytes", std::uint64_t(1) << 30)));
        struct stat info;
        // Checked after the call, so a failed or cancelled download still reports whether a file
        // was left at the target.
        out["exists"] = stat(target.c_str(), &info) == 0;
        return out;
    }
    if (op == "call" || op == "request") {
        ApiResult result;
        Json out = Json::object();
        if (op == "call") {
            std::optional<Json> body;
            // A body given as JSON null is sent as no body.
            if (cmd.contains("body") && !cmd["body"].is_null())
                body = qm::Json(cmd["body"]);
            result = callApi(cmd.at("server").get<std::string>(), cmd.at("path").get<std::string>(), body,
                cmd.value("token", ""), cmd.value("timeout", 30000));
        } else {
            NetRequest request;
            // Category and kind come in as plain integers, defaulting to 1 and 0, and are cast to
            // their enums.
            request.category = RequestCategory(cmd.value("category", 1));
            request.server = cmd.at("server");
            request.token = cmd.value("token", "");
            request.kind = AccountRequestKind(cmd.value("kind", 0));
            // A name the request has no member for cannot be sent, so it is left out.
            if (cmd.contains("params"))
                for (const JsonNode& pair : cmd["params"]) {
                    std::string name = pair[0].get<std::string>();
                    // "post" sets pictureByPost and is still matched against the field keys below.
                    if (name == "post")
                        request.pictureByPost = true;
                    for (const AccountFieldKey& field : accountFieldKeys)
                        if (field.key == name)
                            request.fields.*field.member = pair[1].get<std::string>();
                }
            // The ops as the journal holds them: what a request can carry.
            if (cmd.contains("ops")) {
                OutgoingOps ops;
                for (const JsonNode& op : cmd["ops"])
                    ops.ops.push_back(opFromJson(op));
                // Shared as const, so the request and any copy of it see one set of ops.
                request.ops = std::make_shared<const OutgoingOps>(std::move(ops));
            }
            request.etag = cmd.value("etag", "");
            request.highestSeq = cmd.value("highestSeq", 0);
            NetReply reply = performRequest(request);
            result = reply.result;
            out["category"] = int(reply.category);
            out["kind"] = int(reply.kind);
            out["highestSeq"] = reply.highestSeq;
            out["opCount"] = reply.opCount;
            out["pictureKey"] = reply.pictureKey;
            out["pictureHex"] = toHex(reply.pictureData);
            out["pictureByPost"] = reply.pictureByPost;
        }
        out["ok"] = result.ok;
        out["status"] = result.status;
        out["transportFailed"] = result.transportFailed;
        out["failure"] = failureName(result.failure);
        out["message"] = result.message;
        out["code"] = result.code;
        // Absent replies become JSON null; hasReply tells them apart from a reply that was itself
        // null.
        out["reply"] = result.reply ? *result.reply : Json();
        out["hasReply"] = result.reply.has_value();
        return out;
    }
    if (op == "stress") {
        // Both threads share count, target and cmd by reference. Their success counters are atomic
        // because the threads increment them at the same time.
        int count = cmd.value("count", 100);
        std::string target = cmd.at("target");
        // Counted before the threads start and again after both have joined, so the two numbers
        // compare idle states.
        int fdsBefore = openFds();
        std::atomic<int> posts{0}, downloads{0};
        std::thread poster([&] {
            // The body defaults to 1000 'p' bytes; each download is limited to 1 MiB.
            std::string body(cmd.value("bodySize", 1000), 'p');
            for (int i = 0; i < count; ++i)
                if (HttpResult r = httpPost(cmd.at("post").get<std::string>(), body, "application/json", 30000, {});
                    r.ok && r.status == 200)
                    ++posts;
        });
        std::thread loader([&] {
            for (int i = 0; i < count; ++i)
                if (HttpResult r = httpDownload(cmd.at("download").get<std::string>(), target, std::uint64_t(1) << 20);
                    r.ok && r.status == 200)
                    ++downloads;
        });
        poster.join();
        loader.join();
        return Json{{"posts", posts.load()}, {"downloads", downloads.load()}, {"fdsBefore", fdsBefore},
            {"fdsAfter", openFds()}, {"children", children()}};
    }
    if (op == "cancel") {
        HttpCancel cancel;
        HttpResult result;
        std::string how = cmd.at("how"), url = cmd.at("url");
        // Timing starts before the worker thread, so the elapsed time includes the afterMs wait.
        auto start = std::chrono::steady_clock::now();
        std::thread worker([&] {
            if (how == "post")
                result = httpPost(url, "{}", "application/json", 60000, {}, &cancel);
            else if (how == "get")
                result = httpGet(url, 60000, &cancel);
            else
                result = httpDownload(url, cmd.at("target").get<std::string>(), std::uint64_t(1) << 30, &cancel);
        });
        // Waits afterMs (500 by default) before cancelling. result is read only after join, once
        // the worker has finished writing it.
        std::this_thread::sleep_for(std::chrono::milliseconds(cmd.value("afterMs", 500)));
        cancel.cancel();
        worker.join();
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        Json out = httpJson(result);
        out["elapsedMs"] = ms.count();
        out["children"] = children();
        return out;
    }
    if (op == "verify") {
        // A signature that does not decode is checked as an empty string.
        std::string signature = decodeBase64(cmd.at("signature").get<std::string>()).value_or("");
        return Json{{"ok", verifyManifestSignature(cmd.at("manifest").get<std::string>(), signature, keysOf(cmd))}};
    }
    if (op == "reply") {
        UpdateReply reply = parseUpdateReply(cmd.at("body").get<std::string>(), serviceLabel);
        Json out{{"ok", reply.ok}, {"error", reply.error}, {"current", envelopeJson(reply.current)},
            {"major", envelopeJson(reply.major)}};
        std::optional<ManifestFile> asset =
            pickUpdateAsset(reply.current, keysOf(cmd), InstallKind(cmd.value("installKind", int(ikDeb))));
        out["found"] = asset.has_value();
        if (asset)
            out["asset"] = Json{{"os", asset->os}, {"arch", asset->arch}, {"kind", asset->kind}, {"file", asset->file},
                {"size", asset->size}, {"sha256", asset->sha256}};
        return out;
    }
    if (op == "qr") {
        std::string data = fromHex(cmd.value("hex", ""));
        int version = cmd.value("version", 0);
        // Version 0 lets encodeQr choose. The reported mask then comes from qrChosenMask;
        // otherwise it is the mask given, defaulting to 0.
        QrCode code = version == 0 ? encodeQr(data) : encodeQrWith(data, version, cmd.value("mask", 0));
        Json rows = Json::array();
        for (int y = 0; y < code.size; ++y) {
            std::string row;
            for (int x = 0; x < code.size; ++x)
                row += char('0' + qrModule(code, x, y));
            rows.push_back(row);
        }
        return Json{
            {"size", code.size}, {"mask", version == 0 ? qrChosenMask(data) : cmd.value("mask", 0)}, {"rows", rows}};
    }
    return Json{{"error", "unknown op"}};
}

}  // namespace

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        // Blank lines are skipped. A line that is not JSON is not caught, and ends the tool.
        if (line.empty())
            continue;
        // std::endl flushes each answer, so a script can read it before sending the next command.
        std::cout << dumpJson(run(parseJson(line))) << std::endl;
    }
    return 0;
}
