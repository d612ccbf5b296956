#pragma once
// Cleaning of crash texts: a report may leave the machine, so anything that
// could identify the user (their folders and file names, addresses, secrets,
// user and host names) becomes a placeholder, and stack frames keep only the
// project-relative part of their source paths. Pure byte-string transformations:
// non-ASCII bytes are never letters, digits or boundaries, but in an e-mail
// address, which takes the letters of every script.
#include "app/crash_report.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct ScrubIdentity {
    std::string home;  // without trailing separators
    std::string user;
    std::string host;
};

// Secrets the running program knows: the session's token and e-mail address
// (kept current by the session's load, save and delete), the values of the
// account call last queued (passwords, codes, the names a sign-up sends), what
// is being typed into the password and code fields, the two-factor key being
// set up and the calendar feed's token and address. Each becomes a
// placeholder wherever it shows, also split by a line break (after a
// backslash that continues the line, too) or a string join ("tok" + "en"),
// spelt in base64, or percent-encoded, JSON-escaped or spelt with references
// however many times over. Each owner sets its own, so one does not clear
// another's; any thread may set them while another scrubs.
void setScrubSession(std::string_view token, std::string_view email);
void setScrubPasswords(std::vector<std::string> passwords);
// Names become "<name>" where they stand alone as words.
void setScrubNames(std::vector<std::string> names);
// What a password or code field holds while it is typed, by the field's id;
// an empty text forgets the field's.
void setScrubTyped(std::string_view field, std::string_view typed);
// The key is found in any case and grouped by blanks or hyphens anywhere
// ("JBSW Y3DP", "jbsw-y3dp"), as people copy it by hand.
void setScrubTwoFactor(std::string_view key, std::string_view uri);
void setScrubCalendarFeed(std::string_view token, std::string_view address);

// Set once when the crash handlers are installed.
void setScrubIdentity(ScrubIdentity identity);
const ScrubIdentity& scrubIdentity();
// HOME, USERNAME (else USER) and hostName() as the handlers take them.
ScrubIdentity scrubIdentityFromEnvironment();

// Also finds what the text spells percent-encoded, with HTML character
// references or with JSON escapes ("%2540", "&#64;", "%2Fhome%2F",
// "\u0040"), however many times over; a text encoded too deep to read in
// time becomes "<encoded>" whole.
std::string scrubText(std::string_view text);
std::string scrubEmails(std::string_view text);
// The value after a key naming a password, passphrase, token, secret, key,
// session, auth or authorization ("password":"x", new_password=x, pwd=x,
// token: x, api_key=x, sid=x, PHPSESSID=x, Authorization: Basic x), on the
// lines below it when its own line ends at the colon ("password:" or a block,
// "api_key: |"), each item of a list after one ("tokens":["x","y"]), the text
// of an element it names (<password>x</password>), the argument after an
// option it names (--password x), every cookie's value in a Cookie or
// Set-Cookie header and on a cookie jar's line, the word after "Bearer ",
// any token of the JSON web kind ("eyJ..."), the body of a private key's PEM
// block, of a multipart form's part named for a secret (name="token") and
// the password and account of a .netrc entry become "<secret>"; so do the
// password in curl's "-u user:password", a MySQL client's "-pPASSWORD" and
// sshpass's "-p PASSWORD", the last field of a .pgpass line
// ("host:5432:db:user:password"), a value given beside a secret's name
// ('<add key="ApiKey" value="x"/>', "- name: DB_PASSWORD" then "value: x"),
// "pass=x" and "pw=x", a value on the line after a backslash that continues
// its name's line, and a "code" where it signs in: an OAuth redirect's
// "?code=" and the sign-in's two-factor "code":"482913". A quote left open
// ends with its line; an element's opening tag may run over lines, and they
// are read like any others.
std::string scrubSecretFields(std::string_view text);
std::string scrubPaths(std::string_view text);
// Replaces the word where it stands alone, ignoring ASCII case; words of two
// bytes or fewer are left alone.
std::string replaceAsWord(std::string_view text, std::string_view word, std::string_view replacement);
// "." and the lower-cased extension when it is one worth keeping, else "".
std::string keptExtension(std::string_view path);
std::string trimStack(std::string_view stack);

CrashRecord scrubCrashRecord(const CrashRecord& record);

}  // namespace qm
