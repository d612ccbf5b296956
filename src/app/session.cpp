/*
 * Reads, writes and deletes the signed-in session file, and keeps the crash-report scrubber told
 * of the current token and address. Loading does a size-checked read, then sessionFromJson, and
 * turns any failure into an empty Session. Saving renders the five keys and writes them atomically
 * with owner-only mode. Deleting also sweeps away leftover temporaries of the file.
 */
#include "app/session.h"

#include "app/paths.h"
#include "app/scrub.h"
#include "core/files.h"
#include "core/json.h"

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

// A one-megabyte cap: a session is a few short strings, so a larger file is read as no session at
// all.
constexpr off_t kMaxSessionBytes = 1 << 20;

}  // namespace

Session sessionFromJson(const JsonNode& node)
{
    Session s;
    if (!node.is_object())
        return s;
    s.email = stringMember(node, "email");
    s.token = stringMember(node, "token");
    auto id = node.find("user_id");
    // All 64 bits or nothing: a number beyond int64 names nobody.
    if (id != node.end() && id->is_number_integer() && !id->is_number_unsigned())
        s.user_id = id->get<int64_t>();
    s.display_name = stringMember(node, "display_name");
    // A non-numeric or non-finite time leaves signed_in_at at 0.
    auto at = node.find("signed_in_at");
    if (at != node.end() && at->is_number() && std::isfinite(at->get<double>()))
        s.signed_in_at = at->get<double>();
    return s;
}

std::string renderSession(const Session& s)
{
    Json j = Json::object();
    setMember(j, "email", s.email);
    setMember(j, "token", s.token);
    setMember(j, "user_id", s.user_id);
    setMember(j, "display_name", s.display_name);
    setMember(j, "signed_in_at", s.signed_in_at);
    return dumpJson(j);
}

namespace {

Session readSession()
{
    try {
        const std::string path = sessionPath();
        struct stat st;
        // The size is checked on disk and again after the read, since the file can change between
        // the stat and the read.
        if (!isRegularFile(path) || ::stat(path.c_str(), &st) != 0 || st.st_size > kMaxSessionBytes)
            return Session{};
        std::string text = readFile(path);
        if (text.size() > size_t(kMaxSessionBytes))
            return Session{};
        return sessionFromJson(parseJson(text));
    } catch (const std::exception&) {
        return Session{};
    }
}

}  // namespace

// Whoever is signed in, crash reports must not carry their token or address.
Session loadSession()
{
    // When the file gives an empty Session, the scrubber is handed an empty token and email.
    Session session = readSession();
    setScrubSession(session.token, session.email);
    return session;
}

void saveSession(const Session& session)
{
    // Set before writing, so the scrubber knows the token even when the write below fails.
    setScrubSession(session.token, session.email);
    try {
        makePrivateFolders(configDir());
        AtomicWriteOptions secret;
        secret.privateMode = 0600;
        secret.keepSymlink = true;
        writeFileAtomic(sessionPath(), renderSession(session), secret);
    } catch (const std::exception&) {
        // The running program keeps its session in memory either way.
    }
}

void deleteSession()
{
    setScrubSession({}, {});
    const std::string path = sessionPath();
    ::unlink(path.c_str());
    // A save cut short may have left the token in a temporary file beside it.
    std::error_code ec;
    const std::filesystem::path file(path);
    // The error_code overloads keep this from throwing; a missing folder just yields no entries.
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec))
        if (isTemporaryOf(entry.path().filename().string(), file.filename().string()))
            std::filesystem::remove(entry.path(), ec);
}

}  // namespace qm
