/*
 * Turns the update service's reply into envelopes, decides from a signed manifest which Linux
 * package this install may take, and checks a downloaded package against that manifest.
 * parseUpdateReply reads the body into a current envelope and an optional major one.
 * pickUpdateAsset then requires a newer version, a signature from one of trustedUpdateKeys, and a
 * manifest whose version matches the envelope's before it picks a file. updateFilePath and
 * fileSha256Matches serve the download that follows: the first places the file, the second checks
 * its size and digest.
 */
#include "net/update_envelope.h"

#include "app/paths.h"
#include "codecs/crypto/ed25519.h"
#include "codecs/crypto/sha2.h"
#include "core/ascii.h"
#include "core/base64.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/service_host.h"
#include "net/version.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <span>

#ifndef QM_UPDATE_KEY
#define QM_UPDATE_KEY ""
#endif

namespace qm {

namespace {

// The manifest's words for the machines this build runs on: the family's
// name that releases use, its precise name, and a file for any machine.
constexpr std::string_view buildArchs[] = {"x86", "x86_64", "universal"};

// Exact string match against the three names above, so an arch such as "X86" or "amd64" never
// counts as runnable here.
bool runsHere(std::string_view arch)
{
    return std::find(std::begin(buildArchs), std::end(buildArchs), arch) != std::end(buildArchs);
}

std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    // A view over the text's own bytes with no copy: it is valid only while the text lives.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::optional<Json> parseObject(std::string_view text)
{
    // Only ValueError from the parser is caught. Both a parse failure and a root that is not an
    // object give nullopt.
    try {
        Json root = parseJson(text);
        if (root.is_object())
            return root;
    } catch (const ValueError&) {
    }
    return std::nullopt;
}

// The name becomes part of a path in the download folder and shows in
// messages: no separators, no hidden or parent entries, and no control bytes
// (a line feed or escape would forge what a log or terminal shows).
bool isPlainFileName(std::string_view name)
{
    // An empty name, ".", ".." and ".hidden" are all refused. "a..b" passes, since the separator
    // check already stops it from climbing folders.
    if (name.empty() || name.front() == '.')
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || std::uint8_t(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

}  // namespace

std::vector<std::string> trustedUpdateKeys()
{
    // Yields one key only when the built-in text decodes to exactly 32 bytes, the size of an
    // ed25519 public key. Otherwise there are no keys, and no manifest can verify.
    std::optional<std::string> key = decodeBase64(QM_UPDATE_KEY);
    if (!key || key->size() != 32)
        return {};
    return {*key};
}

UpdateEnvelope parseUpdateEnvelope(const JsonNode& object)
{
    UpdateEnvelope envelope;
    if (!object.is_object())
        return envelope;
    envelope.version = stringMember(object, "version");
    envelope.manifest = stringMember(object, "manifest");
    // Text that is not base64 becomes an empty signature, which verifyManifestSignature refuses
    // for not being 64 bytes.
    envelope.signature = decodeBase64(stringMember(object, "signature")).value_or("");
    envelope.base = stringMember(object, "base");
    // Trailing slashes go, so "files//" becomes "files" and a later join adds exactly one.
    while (!envelope.base.empty() && envelope.base.back() == '/')
        envelope.base.pop_back();
    envelope.notes_url = stringMember(object, "notes_url");
    return envelope;
}

UpdateReply parseUpdateReply(std::string_view body, std::string_view service)
{
    UpdateReply reply;
    std::optional<Json> root = parseObject(body);
    // Anything that is not a JSON object is put down to the network in between, not to the
    // service.
    if (!root) {
        reply.error = "The answer that came back was not from " + std::string(service)
            + "'s update service. A firewall or proxy on this network may be stopping Quenmark from reaching it: "
              "try again on another network, or download the newest version from "
            + std::string(downloadPageUrl) + ".";
        return reply;
    }
    std::string error = stringMember(*root, "error");
    if (!error.empty()) {
        reply.error = std::move(error);
        return reply;
    }
    reply.ok = true;
    reply.current = parseUpdateEnvelope(*root);
    // "major" is taken only when it is an object. Otherwise reply.major keeps its default.
    auto major = root->find("major");
    if (major != root->end() && major->is_object())
        reply.major = parseUpdateEnvelope(*major);
    return reply;
}

bool verifyManifestSignature(
    std::string_view manifest, std::string_view signature, const std::vector<std::string>& keys)
{
    if (signature.size() != 64)
        return false;
    std::optional<std::string> crlf;
    // A manifest without CR bytes is also tried with each LF turned into CRLF, so "a\nb" is
    // checked again as "a\r\nb". A signature made over CRLF line ends therefore still verifies.
    if (manifest.find('\r') == std::string_view::npos) {
        crlf.emplace();
        crlf->reserve(manifest.size() + manifest.size() / 16);
        for (char c : manifest) {
            if (c == '\n')
                *crlf += '\r';
            *crlf += c;
        }
    }
    for (const std::string& key : keys) {
        if (key.size() != 32)
            continue;
        if (ed25519Verify(bytesOf(manifest), bytesOf(signature), bytesOf(key)))
            return true;
        if (crlf && ed25519Verify(bytesOf(*crlf), bytesOf(signature), bytesOf(key)))
            return true;
    }
    return false;
}

UpdateManifest parseManifest(std::string_view text)
{
    UpdateManifest manifest;
    std::optional<Json> root = parseObject(text);
    if (!root)
        return manifest;
    manifest.version = stringMember(*root, "version");
    // Without a files array, the manifest keeps its version and lists no files.
    auto files = root->find("files");
    if (files == root->end() || !files->is_array())
        return manifest;
    for (const JsonNode& item : *files) {
        if (!item.is_object())
            continue;
        ManifestFile file;
        file.file = stringMember(item, "file");
        // Entries whose name could escape the download folder are dropped, not kept with an empty
        // name.
        if (!isPlainFileName(file.file))
            continue;
        file.os = stringMember(item, "os");
        file.arch = stringMember(item, "arch");
        file.kind = stringMember(item, "kind");
        auto size = item.find("size");
        // Sizes outside 0 .. 2^31 - 1 cannot be a real package: they read as 0,
        // which no download matches.
        if (size != item.end() && size->is_number_integer()) {
            bool isUnsigned = size->is_number_unsigned();
            // Unsigned values are compared as uint64 so that huge ones cannot wrap. For example,
            // 3000000000 exceeds 2147483647 and is not taken. Once in range, get<int64_t> is
            // exact.
            if (isUnsigned ? size->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int32_t>::max())
                           : (size->get<std::int64_t>() >= 0
                               && size->get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max()))
                file.size = std::int32_t(size->get<std::int64_t>());
        }
        // Lowercased so that a digest written in uppercase hex compares equal.
        file.sha256 = asciiLower(stringMember(item, "sha256"));
        manifest.files.push_back(std::move(file));
    }
    return manifest;
}

std::optional<ManifestFile> pickUpdateAsset(
    const UpdateEnvelope& envelope, const std::vector<std::string>& keys, InstallKind kind)
{
    if (kind == ikNone)
        return std::nullopt;
    // An old release stays signed for good: replaying its reply must not
    // take the user back to a version with known faults.
    if (!isNewerVersion(envelope.version))
        return std::nullopt;
    if (!verifyManifestSignature(envelope.manifest, envelope.signature, keys))
        return std::nullopt;
    UpdateManifest manifest = parseManifest(envelope.manifest);
    // A validly signed manifest for another release cannot be paired with a newer version string.
    if (manifest.version != envelope.version)
        return std::nullopt;
    std::string_view kindName = installKindName(kind);
    for (const ManifestFile& file : manifest.files) {
        // The first matching entry wins. If its digest is not 64 hex characters, the search ends
        // with nothing rather than trying later entries.
        if (file.os == "linux" && file.kind == kindName && runsHere(file.arch)) {
            if (file.sha256.size() != 64)
                return std::nullopt;
            return file;
        }
    }
    return std::nullopt;
}

std::optional<std::string> updateFilePath(std::string_view folder, std::string_view file)
{
    if (!isPlainFileName(file))
        return std::nullopt;
    return joinPath(folder, file);
}

bool fileSha256Matches(std::string_view bytes, const ManifestFile& entry)
{
    // The size must match exactly before any hashing, and a negative size never matches.
    if (entry.sha256.size() != 64 || entry.size < 0 || bytes.size() != std::size_t(entry.size))
        return false;
    return sha256Hex(bytes) == entry.sha256;
}

}  // namespace qm
