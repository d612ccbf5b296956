#include "app/scrub.h"

#include "app/account_state.h"
#include "app/app_harness.h"
#include "app/crash_handlers_internal.h"
#include "app/env_helpers.h"
#include "app/session.h"
#include "core/ascii.h"
#include "ui/trail.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using testing::ScopedEnv;

struct Scrub : ::testing::Test {
    ScrubIdentity saved = scrubIdentity();
    void TearDown() override
    {
        setScrubIdentity(saved);
        setScrubSession("", "");
        setScrubPasswords({});
        setScrubNames({});
        setScrubTwoFactor("", "");
        setScrubCalendarFeed("", "");
        for (std::string_view field : {"wl-pw", "wl-pw2", "ac-2fa-code"})
            setScrubTyped(field, "");
    }
};

TEST_F(Scrub, TextTable)
{
    setScrubIdentity({"/home/Ann", "ann", "box7"});
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"/HOME/ann/x", "~/<path>"},
        {"open /home/ann/notes/plan.pdf failed", "open ~/<path>.pdf failed"},
        {"~/notes/plan.docx", "~/<path>"},
        {"\\home\\ann\\a.png", "~/<path>.png"},
        {"write ann.lee+x@mail.example.com, ok", "write <email>, ok"},
        {"?email=ann.lee%40example.com&x=1", "?email=<email>&x=1"},
        {"ann%2Blee%40Mail.Example.com ok", "<email> ok"},
        {"100%40", "100%40"},
        {"a%40b", "a%40b"},
        {"user@localhost", "user@localhost"},
        {"@example.com", "@example.com"},
        {"a@b@c.d", "a@b@c.d"},
        {"see report.PDF", "see <file>.pdf"},
        {"report.docx", "report.docx"},
        {".pdf", ".pdf"},
        {"<path>.pdf", "<path>.pdf"},
        {"C:\\Users\\x\\a.png", "<path>.png"},
        {"(/var/log/x.txt)", "(<path>.txt)"},
        {"/tmp", "/tmp"},
        {"at /usr/lib/x", "at <path>"},
        {"\\\\server\\share\\f.csv", "<path>.csv"},
        {R"(\\\\server\\share\\f.csv)", "<path>.csv"},
        {"key=/etc/app/conf.json;", "key=<secret>;"},
        {"conf=/etc/app/conf.json;", "conf=<path>.json;"},
        {"mount path=/media/zed/disk/plan.pdf", "mount path=<path>.pdf"},
        {"opts{/srv/data/a.csv}", "opts{<path>.csv}"},
        {"run `/srv/tool/bin` now", "run `<path>` now"},
        {"/home/anna/plans", "<path>"},
        {"/home/ann.old/plans", "<path>"},
        {"/home/ann", "~"},
        {"at /home/ann: gone", "at ~: gone"},
        {"{/home/ann}", "{~}"},
        {R"({"email":"x","password":"p w\"q","n":1})", R"({"email":"x","password":"<secret>","n":1})"},
        {"new_password=pw9&current_password = 'a b'", "new_password=<secret>&current_password = '<secret>'"},
        {"X-Auth-Token: abc.def rest", "X-Auth-Token: <secret> rest"},
        {"calendar_token=zz;", "calendar_token=<secret>;"},
        {"client_secret:\"s\"", "client_secret:\"<secret>\""},
        {"token expired, passwordless sign-in", "token expired, passwordless sign-in"},
        {"password=", "password="},
        {"password: \"unterminated", "password: \"<secret>"},
        {R"("tokens": [], "n": 1)", R"("tokens": [], "n": 1)"},
        {R"("keys":[{"id":"k1","key":"zq81"}])", R"("keys":[{"id":"k1","key":"<secret>"}])"},
        {" =/etc/app/conf.json", " =<path>.json"},
        {"Ann. and ann", "<user>. and <user>"},
        {"annotate ann_lee ann-x", "annotate ann_lee ann-x"},
        {"\xc3\xa9"
         "ann\xc3\xa9",
            "\xc3\xa9<user>\xc3\xa9"},
        {"on box7: ok", "on <computer>: ok"},
        {"box7s", "box7s"},
        // Words that a rule for secrets names, in prose.
        {"the session ended; sign in again", "the session ended; sign in again"},
        {"sid and session are words, inside too", "sid and session are words, inside too"},
        {"authored by Lee, Authorization failed", "authored by Lee, Authorization failed"},
        {"Settings Calendar Accounts Overview", "Settings Calendar Accounts Overview"},
        {"password:\nuser: lee", "password:\nuser: lee"},
        {"Choose a password:", "Choose a password:"},
        // Prose beside the names, elements, options, cookie jars, addresses
        // in other scripts and line continuations that hold secrets.
        {"Your session expired; type your password or passphrase again.",
            "Your session expired; type your password or passphrase again."},
        {"The PHPSESSID and jsessionid cookies carry the session, pwd the folder",
            "The PHPSESSID and jsessionid cookies carry the session, pwd the folder"},
        {"Type the <password> you chose, not the <b>token</b>", "Type the <password> you chose, not the <b>token</b>"},
        {"a jar line holds TRUE\tFALSE\tflags", "a jar line holds TRUE\tFALSE\tflags"},
        {"Grüße aus Köln @ Bücherei", "Grüße aus Köln @ Bücherei"},
        {"ends in a backslash \\\nand goes on", "ends in a backslash \\\nand goes on"},
        // The lines below a quote left open.
        {"password: \"\n\nuser: bo", "password: \"\n\nuser: bo"},
        // Codes, command lines, .netrc lines, form parts and PEM blocks that
        // hold no secret.
        {"Type the code your app shows; exit code: 3, code=7", "Type the code your app shows; exit code: 3, code=7"},
        {R"({"error":"Sign in again","code":"unauthorized"})", R"({"error":"Sign in again","code":"unauthorized"})"},
        {"mysql -p shop", "mysql -p shop"},
        {"mkdir -p plans && gcc -pthread -pedantic main.c", "mkdir -p plans && gcc -pthread -pedantic main.c"},
        {"docker run -u 1000:1000 app; sort -u names", "docker run -u 1000:1000 app; sort -u names"},
        {"curl -u bo https://api.example", "curl -u bo https://api.example"},
        {"the machine learning login page asks for a password", "the machine learning login page asks for a password"},
        {"by default login and password are required", "by default login and password are required"},
        {"-----BEGIN CERTIFICATE-----\nMIIBzq81\n-----END CERTIFICATE-----",
            "-----BEGIN CERTIFICATE-----\nMIIBzq81\n-----END CERTIFICATE-----"},
        {"Content-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n--b--",
            "Content-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n--b--"},
        // Passes, names and values, times and tags of a budget's texts.
        {"Bus pass: 40.00, ski pass 120", "Bus pass: 40.00, ski pass 120"},
        {"name: Rent\nvalue: 950.00", "name: Rent\nvalue: 950.00"},
        {"Paid 12:30, due 2026-12-14T06:40:05", "Paid 12:30, due 2026-12-14T06:40:05"},
        {"sshpass -h is the help; <add a note", "sshpass -h is the help; <add a note"},
        {"Type the key of your choice: a value of 3", "Type the key of your choice: a value of 3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scrubText(c.in), c.out) << c.in;
        EXPECT_EQ(scrubText(c.out), c.out) << c.in;
    }
}

TEST_F(Scrub, TheSessionsSecretsWhereverTheyShow)
{
    setScrubIdentity({"/home/ann", "ann", "box7"});
    setScrubSession("tok-7f3a9c0e", "Ann@LocalHost");
    setScrubPasswords({"hunter22", "abc"});
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"auth tok-7f3a9c0e rejected", "auth <token> rejected"}, {"Bearer:tok-7f3a9c0e", "Bearer:<token>"},
        {"from ann@localhost and ANN@LOCALHOST", "from <email> and <email>"},
        {"login?email=ann%40localhost", "login?email=<email>"}, {"typed hunter22!", "typed <secret>!"},
        {"abc stays", "abc stays"},  // too short to replace blindly
    };
    for (const Case& c : cases)
        EXPECT_EQ(scrubText(c.in), c.out) << c.in;
    setScrubSession("", "");
    setScrubPasswords({});  // signed out: nothing of the old session is special any more
    EXPECT_EQ(scrubText("tok-7f3a9c0e zed@localhost"), "tok-7f3a9c0e zed@localhost");
}

TEST_F(Scrub, TheSessionFileKeepsTheScrubberCurrent)
{
    testing::TempDir tmp;
    ScopedEnv env;
    env.set("XDG_CONFIG_HOME", tmp.path());
    Session s;
    s.email = "bo@example.org";
    s.token = "sess-91ab77";
    saveSession(s);
    EXPECT_EQ(scrubText("sess-91ab77"), "<token>");
    deleteSession();
    EXPECT_EQ(scrubText("sess-91ab77"), "sess-91ab77");
    saveSession(s);
    setScrubSession("", "");
    EXPECT_EQ(loadSession().token, "sess-91ab77");
    EXPECT_EQ(scrubText("sess-91ab77"), "<token>");
    deleteSession();
}

TEST_F(Scrub, PasswordsQueuedForTheServiceAreScrubbed)
{
    testing::AppHarness h;
    h.start();
    queueAccountRequest(*h, akPassword, {.current_password = "old-Pw-1", .email = "e", .new_password = "new-Pw-2"});
    EXPECT_EQ(scrubText("had old-Pw-1, wants new-Pw-2"), "had <secret>, wants <secret>");
    queueAccountRequest(*h, akTheme, {.theme = "dark"});  // no password: the last ones stay known
    EXPECT_EQ(scrubText("old-Pw-1"), "<secret>");
}

// "@" percent-encoded `times` times over: "%40", "%2540", "%252540", ...
std::string encodedAt(int times)
{
    std::string at = "%40";
    for (int n = 1; n < times; ++n)
        at.insert(1, "25");
    return at;
}

// A text, what it scrubs to, and spellings of its secret, plain and encoded,
// that may show in none of the places a crash text goes: the scrubbed text,
// the line on standard error, the report a failure writes and the one a
// signal writes.
struct TraceCase {
    std::string in, out;
    std::vector<std::string> gone;
};

void expectNoTrace(const TraceCase& c)
{
    auto leftOver = [](const std::string& text, const std::vector<std::string>& gone) {
        std::string found;
        for (const std::string& spelling : gone)
            if (asciiLower(text).find(asciiLower(spelling)) != std::string::npos)
                found += " " + spelling;
        return found;
    };
    std::string scrubbed = scrubText(c.in);
    EXPECT_EQ(scrubbed, c.out) << c.in;
    EXPECT_EQ(leftOver(scrubbed, c.gone), "") << c.in;
    // A trail entry is scrubbed again when a report is made of it.
    EXPECT_EQ(scrubText(scrubbed), scrubbed) << c.in;
    std::string line = failureLine({"qm::IOError", c.in, ""});
    EXPECT_EQ(leftOver(line, c.gone), "") << c.in << " on standard error: " << line;
    freeTrail();
    addTrail(c.in);
    CrashRecord written = makeCrashRecord({}, "exception", "qm::IOError", c.in, "");
    std::string report = renderCrashReport(written);
    EXPECT_EQ(leftOver(report, c.gone), "") << c.in << " in the report: " << report;
    CrashRecord signal;
    signal.trail = actionTrail();
    std::string prefix = renderSignalReportPrefix(signal);
    EXPECT_EQ(leftOver(prefix, c.gone), "") << c.in << " in the signal report: " << prefix;
    freeTrail();
}

// Secrets reach a report spelt for URLs, forms, HTML and JSON, sometimes many
// times over.
TEST_F(Scrub, EncodedFormsLeaveNoTrace)
{
    setScrubIdentity({"/home/ann", "ann", "box7"});
    setScrubPasswords({"p@ss w0rd!"});
    const TraceCase cases[] = {
        {"to=ann.lee%2540example.com", "to=<email>", {"ann.lee", "example", "%2540", "%40"}},
        {"to=ann.lee%40example%2Ecom ok", "to=<email> ok", {"ann.lee", "example", "%2E", "%40"}},
        {"mail ann.lee&#64;example.com", "mail <email>", {"ann.lee", "example", "&#64;"}},
        {"mail ann.lee&#x40;example.com", "mail <email>", {"ann.lee", "example", "&#x40;"}},
        {"mail ann.lee&commat;example&period;com", "mail <email>", {"ann.lee", "example", "&commat;"}},
        {"Authorization: Bearer zq81.Xy-9", "Authorization: Bearer <secret>", {"zq81", "Xy-9"}},
        {"authorization=Basic%20YW5uOnB3", "authorization=<secret>", {"YW5uOnB3"}},
        {"sent Bearer zq81.Xy-9 twice", "sent Bearer <secret> twice", {"zq81", "Xy-9"}},
        {"body %7B%22token%22%3A%22zq81%22%7D", R"(body {"token":"<secret>"})", {"zq81"}},
        {"{&quot;token&quot;:&quot;zq81&quot;}", R"({"token":"<secret>"})", {"zq81"}},
        {"next=%2Fsync%3Ftoken%3Dzq81%26n%3D1", "next=/sync?token=<secret>&n=1", {"zq81"}},
        {"typed p%40ss%20w0rd%21", "typed <secret>", {"w0rd", "p%40ss", "p@ss"}},
        {"sent p%40ss+w0rd%21", "sent <secret>", {"w0rd", "p%40ss", "p@ss"}},
        // The value is encoded once more than its key: it is seen whole.
        {"form password%3Dp%2540ss%2520x", "form password=<secret>", {"p%2540ss", "p%40ss", "p@ss", "20x"}},
        {"drop file:///home/ann/Taxes/Plan%20B.docx", "drop <path>", {"Taxes", "Plan", "home"}},
        {"drop FILE://localhost/srv/Taxes/plan.odt", "drop <path>", {"Taxes", "plan"}},
        {"open %2Fhome%2Fann%2FTaxes%2Fplan.docx", "open ~/<path>", {"Taxes", "plan", "home", "%2F"}},
        {"at %252Fhome%252Fann: gone", "at ~: gone", {"home", "%2F"}},
        {"u=ann.lee%26%2364%3Bexample%252Ecom&h=%2Fsrv%2Fann%2Fx", "u=<email>&h=<path>",
            {"ann.lee", "example", "&#64;", "%2E", "srv"}},
        // Layers in which nothing was found keep their spelling; a control
        // character stays encoded even in a decoded layer, and a byte that is
        // not UTF-8 is replaced.
        {"100%25 of Q&amp;A, a%40b", "100%25 of Q&amp;A, a%40b", {}},
        {"caf%C3%A9%0A ann.lee%2540x.org", "caf\xc3\xa9%0A <email>", {"ann.lee", "x.org"}},
        {"%FF%C3 ann.lee%2540x.org", "\xef\xbf\xbd\xef\xbf\xbd <email>", {"ann.lee", "x.org"}},
        // JSON written into a text as a string, escapes and all.
        {R"(reply {\"token\":\"zq81\"})", R"(reply {"token":"<secret>"})", {"zq81"}},
        {R"(reply {\\\"token\\\":\\\"zq81\\\"})", R"(reply {"token":"<secret>"})", {"zq81"}},
        {R"(mail ann.lee\u0040example.com)", "mail <email>", {"ann.lee", "example", "\\u0040"}},
        {R"(mail ann.lee\u0040example\u002Ecom)", "mail <email>", {"ann.lee", "example", "\\u002e"}},
        {R"(mail ann.lee\u0040example\u002ecom)", "mail <email>", {"ann.lee", "example", "\\u002e"}},
        {R"({\"email\":\"ann.lee\u0040example.com\"})", R"({"email":"<email>"})", {"ann.lee", "example"}},
        // Escapes of controls stay as written, a surrogate pair is one
        // character and a lone surrogate none.
        {R"({\"token\":\"zq81\",\"note\":\"a\nb \ud83d\ude00 \ud800\"})",
            "{\"token\":\"<secret>\",\"note\":\"a\\nb \xf0\x9f\x98\x80 \xef\xbf\xbd\"}", {"zq81"}},
        // Each item of a list after a secret's name.
        {R"({"tokens":["zq81","zq82"]})", R"({"tokens":["<secret>","<secret>"]})", {"zq81", "zq82"}},
        {R"("tokens": [ "zq81", zq82 ], "n": 1)", R"("tokens": [ "<secret>", <secret> ], "n": 1)", {"zq81", "zq82"}},
        {R"({"keys":[["zq81"],["zq82",7]]})", R"({"keys":[["<secret>"],["<secret>",<secret>]]})", {"zq81", "zq82"}},
        {R"({\"tokens\":[\"zq81\",\"zq82\"]})", R"({"tokens":["<secret>","<secret>"]})", {"zq81", "zq82"}},
        // A network path with bytes spelt as a script prints them (the
        // server's first, or a backslash), alone, after a name, mixed with
        // JSON's escapes and written into JSON: hidden whole, as unspelt.
        {R"(\\\x41srv\share\Secret Plans\f.txt)", "<path> <file>.txt", {"srv", "share", "Secret"}},
        {R"(at path=\\\x41srv\share\f.txt)", "at path=<path>.txt", {"srv", "share"}},
        {R"(\x5c\x5csrv\share\Secret Plans\f.txt)", "<path> <file>.txt", {"srv", "share", "Secret"}},
        {R"(\x5c\\\x41srv\share\f.txt)", "<path>.txt", {"srv", "share"}},
        {R"({"p":"\\\\\\x41srv\\share\\Secret Plans\\f.txt"})", R"({"p":"<path> <file>.txt"})",
            {"srv", "share", "Secret"}},
        // Any name with "key" in it.
        {"GET /v1?api_key=zq81&n=1", "GET /v1?api_key=<secret>&n=1", {"zq81"}},
        {"GET /v1?x-api-key=zq81", "GET /v1?x-api-key=<secret>", {"zq81"}},
        {"X-Api-Key: zq81", "X-Api-Key: <secret>", {"zq81"}},
        {R"({"api_key":"zq81","x-api-key": "zq82"})", R"({"api_key":"<secret>","x-api-key": "<secret>"})",
            {"zq81", "zq82"}},
        {R"({"privateKey":"zq81","apikey":"zq82"})", R"({"privateKey":"<secret>","apikey":"<secret>"})",
            {"zq81", "zq82"}},
        // However many times over.
        {"to=ann.lee" + encodedAt(10) + "example.com", "to=<email>", {"ann.lee", "example", "%25"}},
        {"to=ann.lee" + encodedAt(20) + "example.com", "to=<email>", {"ann.lee", "example", "%25"}},
    };
    for (const TraceCase& c : cases)
        expectNoTrace(c);
}

// Secrets under names, in places and in spellings of their own: cookies,
// values on the line below their name, tokens of the JSON web kind, base64,
// and the session's token and address split across lines or string joins.
TEST_F(Scrub, SecretsByOtherNamesLeaveNoTrace)
{
    setScrubIdentity({"/home/ann", "ann", "box7"});
    setScrubSession("tok-7f3a9c0e", "bo.kim@mail.example");
    const TraceCase cases[] = {
        {"Cookie: session=zq81; theme=dark", "Cookie: session=<secret>; theme=<secret>", {"zq81"}},
        {"Set-Cookie: sid=zq81; Path=/; HttpOnly", "Set-Cookie: sid=<secret>; Path=/; HttpOnly", {"zq81"}},
        {R"({"Cookie":"sid=zq81; x=zq82"})", R"({"Cookie":"sid=<secret>; x=<secret>"})", {"zq81", "zq82"}},
        {"GET /app?session_id=zq81&n=1", "GET /app?session_id=<secret>&n=1", {"zq81"}},
        {"Authorization:\tBasic YW5uOnB3", "Authorization:\tBasic <secret>", {"YW5uOnB3"}},
        {"Authorization:\tzq81", "Authorization:\t<secret>", {"zq81"}},
        {"sent Bearer\tzq81.Xy-9", "sent Bearer\t<secret>", {"zq81", "Xy-9"}},
        {"password:\n  zq81 x\nuser: bo", "password:\n  <secret>\nuser: bo", {"zq81"}},
        {"password:\r\nzq81\r\n", "password:\r\n<secret>\r\n", {"zq81"}},
        {"api_key: |\n  zq81\n\n  zq82\nnext: 1", "api_key: |\n  <secret>\n\n  <secret>\nnext: 1", {"zq81", "zq82"}},
        {"reply eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl ok", "reply <secret> ok", {"eyJ", "c2lnbmF0dXJl"}},
        {R"({"auths":{"r.example":{"auth":"Ym8ua2ltQG1haWwuZXhhbXBsZTpodW50ZXIy"}}})",
            R"({"auths":{"r.example":{"auth":"<secret>"}}})", {"Ym8ua2ltQG1haWwu"}},
        {"blob Ym8ua2ltQG1haWwuZXhhbXBsZTpodW50ZXIy ok", "blob <secret> ok", {"Ym8ua2ltQG1haWwu"}},
        {"x-header: dG9rLTdmM2E5YzBl", "x-header: <secret>", {"dG9rLTdmM2E5YzBl"}},
        {"GET /v1?u=dG9rLTdmM2E5YzBl", "GET /v1?u=<secret>", {"dG9rLTdmM2E5YzBl"}},
        {"see v1/dG9rLTdmM2E5YzBl", "see v1/<secret>", {"dG9rLTdmM2E5YzBl"}},
        {"sent tok-7f3a\n9c0e", "sent <token>", {"7f3a", "9c0e"}},
        {"sent tok-7f3a\r\n   9c0e", "sent <token>", {"7f3a", "9c0e"}},
        {R"({"t":"tok-7f3a\n9c0e"})", R"({"t":"<token>"})", {"7f3a", "9c0e"}},
        {R"(t = "tok-7f" + "3a9c0e";)", R"(t = "<token>";)", {"tok-7f", "3a9c0e"}},
        {"t = ['tok-7f',\n  '3a9c0e'].join(\"\")", R"(t = ['<token>'].join(""))", {"tok-7f", "3a9c0e"}},
        {"to bo.kim@mail.ex\nample", "to <email>", {"bo.kim", "ample"}},
        {"to bo.kim@ma\r\nil.example", "to <email>", {"bo.kim", "il.example"}},
        {R"(to "bo.kim@" + "mail.example")", R"(to "<email>")", {"bo.kim", "mail.ex"}},
        {R"(mail ann\u002blee@example.com)", "mail <email>", {"ann", "lee", "u002b"}},
        {R"(mail ann\u002Elee\u002bx@example\u002ecom)", "mail <email>", {"ann", "lee", "example"}},
        {"mail ann&#43;lee@example.com", "mail <email>", {"ann", "lee", "&#43;"}},
    };
    for (const TraceCase& c : cases)
        expectNoTrace(c);
}

// Secrets under a session cookie's name glued to a server's, in a cookie
// jar's line, in an element, after a command line's option, under short and
// long names of a password, in an address written in another script, the
// session's token continued on the next line after a backslash, and in the
// files, forms and command lines that carry them in shapes of their own.
TEST_F(Scrub, SecretsInMoreFormsLeaveNoTrace)
{
    setScrubIdentity({"/home/ann", "ann", "box7"});
    setScrubSession("tok-7f3a9c0e", "bo.kim@mail.example");
    const TraceCase cases[] = {
        {"curl -b 'PHPSESSID=zq81; lang=en' https://shop.example/cart",
            "curl -b 'PHPSESSID=<secret>; lang=en' https://shop.example/cart", {"zq81"}},
        {"GET https://shop.example/cart;jsessionid=zq82?item=7", "GET https://shop.example/cart;jsessionid=<secret>",
            {"zq82"}},
        {"Cookie: sid = zq83; theme = dark", "Cookie: sid = <secret>; theme = <secret>", {"zq83", "dark"}},
        {".shop.example\tTRUE\t/\tFALSE\t1767225600\tlogin\tzq84 x",
            ".shop.example\tTRUE\t/\tFALSE\t1767225600\tlogin\t<secret>", {"zq84"}},
        {"#HttpOnly_.shop.example\tFALSE\t/\tTRUE\t0\tlang\tzq85\nnext",
            "#HttpOnly_.shop.example\tFALSE\t/\tTRUE\t0\tlang\t<secret>\nnext", {"zq85"}},
        {R"({"jar":".shop.example\tTRUE\t/\tFALSE\t0\tsid\tzq86"})",
            R"({"jar":".shop.example\tTRUE\t/\tFALSE\t0\tsid\t<secret>"})", {"zq86"}},
        {"<password>zq87 x</password>", "<password><secret></password>", {"zq87"}},
        {R"(<api_key kind="x">zq88</api_key><user>bo</user>)", R"(<api_key kind="x"><secret></api_key><user>bo</user>)",
            {"zq88"}},
        {"mysql --password zq89 --user bo", "mysql --password <secret> --user bo", {"zq89"}},
        {R"(run ["mysql", "--password", "zq8a"])", R"(run ["mysql", "--password", "<secret>"])", {"zq8a"}},
        {"GET /login?user=bo&pwd=zq8b", "GET /login?user=bo&pwd=<secret>", {"zq8b"}},
        {R"({"passphrase":"zq8c x"})", R"({"passphrase":"<secret>"})", {"zq8c"}},
        {"write ann.lee@bücher.example now", "write <email> now", {"ann.lee", "bücher"}},
        {"write jürgen@shop.example", "write <email>", {"jü", "rgen", "shop"}},
        {"write ann@हिन्दी.example", "write <email>", {"ann", "हि", "न्दी"}},
        {"sent tok-7f3a\\\n9c0e", "sent <token>", {"7f3a", "9c0e"}},
        {"sent tok-7f3a \\\r\n  9c0e", "sent <token>", {"7f3a", "9c0e"}},
        {"to bo.kim@mail.ex\\\nample", "to <email>", {"bo.kim", "ample"}},
        // A multipart form's part, a private key's PEM block, whole or cut
        // short, the two-factor code the sign-in sends, .netrc lines, curl's
        // user and password, a MySQL client's glued password and an OAuth
        // redirect's code.
        {"--XyZ\r\nContent-Disposition: form-data; name=\"token\"\r\n\r\nzq8dXk2Pm\r\n--XyZ--",
            "--XyZ\r\nContent-Disposition: form-data; name=\"token\"\r\n\r\n<secret>\r\n--XyZ--", {"zq8d"}},
        {"Content-Disposition: form-data; name=\"api_key\"\nContent-Type: text/plain\n\nzq8e\nXk2Pm\n--XyZ",
            "Content-Disposition: form-data; name=\"api_key\"\nContent-Type: text/plain\n\n<secret>\n--XyZ",
            {"zq8e", "Xk2Pm"}},
        {"-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkq\nzq8fAAECggEBAK+/9w==\n-----END PRIVATE KEY-----\nnext",
            "-----BEGIN PRIVATE KEY-----\n<secret>\n-----END PRIVATE KEY-----\nnext", {"MIIEvQ", "zq8f"}},
        {"-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n\nMIIEzq8g\nat frame 3",
            "-----BEGIN RSA PRIVATE KEY-----\n<secret>\nat frame 3", {"MIIE", "zq8g"}},
        {R"({"pem":"-----BEGIN EC PRIVATE KEY-----\nMHcCAQEEIzq8h\n-----END EC PRIVATE KEY-----\n"})",
            R"({"pem":"-----BEGIN EC PRIVATE KEY-----\n<secret>\n-----END EC PRIVATE KEY-----\n"})", {"MHcC", "zq8h"}},
        {R"({"code":"482913","device_name":"Quenmark on desk","email":"bo@mail.example","password":"zq8i"})",
            R"({"code":"<secret>","device_name":"Quenmark on desk","email":"<email>","password":"<secret>"})",
            {"482913", "zq8i"}},
        {"machine api.example.com login bo password zq8jXk2Pm", "machine api.example.com login bo password <secret>",
            {"zq8j"}},
        {"machine h\n  login bo\n  password zq8k\n\ndefault login x password zq8l account zq8m",
            "machine h\n  login bo\n  password <secret>\n\ndefault login x password <secret> account <secret>",
            {"zq8k", "zq8l", "zq8m"}},
        {"curl -u bo:zq8nXk2Pm https://api.example/v1", "curl -u bo:<secret> https://api.example/v1", {"zq8n"}},
        {R"(run ["curl", "--user", "bo:zq8o", "-Ubo:zq8p"])",
            R"(run ["curl", "--user", "bo:<secret>", "-Ubo:<secret>"])", {"zq8o", "zq8p"}},
        {"mysql -u root -pzq8qXk2Pm shop", "mysql -u root -p<secret> shop", {"zq8q"}},
        {"mysqldump -p'zq8r x' shop", "mysqldump -p'<secret>' shop", {"zq8r"}},
        {"GET /callback?code=4%2F0Azq8sXk&state=af0i", "GET /callback?code=<secret>&state=af0i", {"zq8s"}},
        {"POST /token grant_type=authorization_code&code=zq8t&redirect_uri=x",
            "POST /token grant_type=authorization_code&code=<secret>&redirect_uri=x", {"zq8t"}},
        // A quote left open ends with its line; the lines below are read on
        // their own.
        {"password: \"\n\n<api_key id=\"1\">zq8uXk2Pm</api_key>",
            "password: \"\n\n<api_key id=\"1\"><secret></api_key>", {"zq8u"}},
        {"token = \"zq8v\nsession: zq8w", "token = \"<secret>\nsession: <secret>", {"zq8v", "zq8w"}},
    };
    for (const TraceCase& c : cases)
        expectNoTrace(c);
}

// The secrets the program holds or shows itself, in the spellings they are
// shown and copied in, and forms that give a secret by their shape: a
// .pgpass line, sshpass, a setting's name beside its value, "pass=", a
// value continued on the next line, and all of them behind an element's
// opening tag left open over lines.
TEST_F(Scrub, HeldSecretsAndMoreFormsLeaveNoTrace)
{
    setScrubIdentity({"/home/ann", "ann", "box7"});
    setScrubSession("tok-7f3a9c0e", "bo.kim@mail.example");
    const std::string key = "KVKFKRCPNZQUYMLXOVYDSQKJKZDTSRLD";
    const std::string uri = "otpauth://totp/Quenmark:bo.kim%40mail.example?secret=" + key + "&issuer=Quenmark";
    setScrubTwoFactor(key, uri);
    const std::string feed = "https://api.quenmark.example/ical/feed/c9Xk2PmQ7vRt4LwZ.ics";
    setScrubCalendarFeed("c9Xk2PmQ7vRt4LwZ", feed);
    setScrubTyped("wl-pw", "Fj8#q\"L2 mw");
    setScrubTyped("ac-2fa-code", "482913");
    setScrubTyped("wl-pw2", "Grüße7Köln");
    setScrubPasswords({"Hv7 tt_93QQ&x"});
    setScrubNames({"Robin", "Hale"});
    const std::vector<std::string> keyPieces = {"KVKF", "KRCP", "NZQU", "SRLD"};
    const TraceCase cases[] = {
        // The two-factor key as the page shows it, grouped by hand, in
        // either case, and inside the address of its QR code.
        {"Or enter this key by hand: " + key, "Or enter this key by hand: <secret>", keyPieces},
        {"typed kvkf krcp nzqu ymlx ovyd sqkj kzdt srld ok", "typed <secret> ok", keyPieces},
        {"KVKF-KRCP-NZQU-YMLX-OVYD-SQKJ-KZDT-SRLD====", "<secret>", keyPieces},
        {"scan " + uri + " now", "scan <secret> now", keyPieces},
        // A group that ends its line, and groups parted by no-break spaces,
        // as written, as HTML names them and as JSON escapes them.
        {"KVKF-KRCP-\nNZQU-YMLX-OVYD-\r\n  SQKJ-KZDT-SRLD", "<secret>", keyPieces},
        {"key KVKF\u00a0KRCP\u00a0NZQU\u00a0YMLX\u00a0OVYD\u00a0SQKJ\u00a0KZDT\u00a0SRLD ok", "key <secret> ok",
            keyPieces},
        {"key KVKF\u202fKRCP\u2007NZQU\u202fYMLX\u202fOVYD\u202fSQKJ\u202fKZDT\u202fSRLD", "key <secret>", keyPieces},
        {"<td>KVKF&nbsp;KRCP&nbsp;NZQU&nbsp;YMLX&nbsp;OVYD&nbsp;SQKJ&nbsp;KZDT&nbsp;SRLD</td>", "<td><secret></td>",
            keyPieces},
        {R"({"k":"KVKF\u00a0KRCP\u00a0NZQU\u00a0YMLX\u00a0OVYD\u00a0SQKJ\u00a0KZDT\u00a0SRLD"})", R"({"k":"<secret>"})",
            keyPieces},
        // The calendar feed's address, its token alone and the address
        // encoded into a query.
        {"GET " + feed + " 404", "GET <secret> 404", {"c9Xk2", "PmQ7v"}},
        {R"({"calendar_token":"x","old":"c9Xk2PmQ7vRt4LwZ"})", R"({"calendar_token":"<secret>","old":"<secret>"})",
            {"c9Xk2", "PmQ7v"}},
        {"open?u=https%3A%2F%2Fapi.quenmark.example%2Fical%2Ffeed%2Fc9Xk2PmQ7vRt4LwZ.ics",
            "open?u=https%3A%2F%2Fapi.quenmark.example%2Fical%2Ffeed%2F<secret>.ics", {"c9Xk2", "PmQ7v"}},
        // What is typed, and the sign-in and sign-up bodies that carry it.
        {"sent Fj8%23q%22L2+mw", "sent <secret>", {"Fj8", "L2"}},
        {R"(body {"email":"x","pin":"Fj8#q\"L2 mw","code":"482913"})",
            R"(body {"email":"x","pin":"<secret>","code":"<secret>"})", {"Fj8", "482913"}},
        {"wrong code 482913", "wrong code <secret>", {"482913"}},
        // A held value wrapped where it has a blank, the blank starting the
        // next line; a typed one spelt with HTML's names or as escaped bytes.
        {"sent Hv7\n tt_93QQ&x now", "sent <secret> now", {"Hv7", "tt_93"}},
        {R"({"p":"Hv7\r\n tt_93QQ&x"})", R"({"p":"<secret>"})", {"Hv7", "tt_93"}},
        {"form Gr&uuml;&szlig;e7K&ouml;ln", "form <secret>", {"Gr&uuml;", "K&ouml;ln", "Grü"}},
        {R"(b'Gr\xc3\xbc\xc3\x9fe7K\xc3\xb6ln')", "b'<secret>'", {"\\xc3\\xbc", "7K", "Grü"}},
        // Texts that look like them and keep their spelling.
        {"Q&amp;A on Gr&uuml;&szlig;e &ndash; b'Gr\\xc3\\xbc\\xc3\\x9fe' &amp; b'K\\xc3\\xb6ln'",
            "Q&amp;A on Gr&uuml;&szlig;e &ndash; b'Gr\\xc3\\xbc\\xc3\\x9fe' &amp; b'K\\xc3\\xb6ln'", {}},
        {"KVKF-KRCP-\nNZQU-YMLX: half a key; Hv7\n tt_93: half a password",
            "KVKF-KRCP-\nNZQU-YMLX: half a key; Hv7\n tt_93: half a password", {}},
        {"a well-known\n- to-do: re-check the e-mail\u00a0list", "a well-known\n- to-do: re-check the e-mail\u00a0list",
            {}},
        {R"({"first_name":"Robin","last_name":"Hale"})", R"({"first_name":"<name>","last_name":"<name>"})",
            {"Robin", "Hale"}},
        // The forms by their shape.
        {"POST /login user=bo&pass=zq90Xk2Pm&next=1", "POST /login user=bo&pass=<secret>&next=1", {"zq90"}},
        {"DB_PASS=zq91Xk2Pm pw=zq92Xk2Pm", "DB_PASS=<secret> pw=<secret>", {"zq91", "zq92"}},
        {"mysql --password \\\n    zq93Xk2Pm -h db", "mysql --password \\\n    <secret> -h db", {"zq93"}},
        {"export API_TOKEN=\\\n  zq94Xk2Pm", "export API_TOKEN=\\\n  <secret>", {"zq94"}},
        {R"(<add key="ApiKey" value="zq95Xk2Pm" />)", R"(<add key="ApiKey" value="<secret>" />)", {"zq95"}},
        {"<add name='DbPassword' value='zq96Xk2Pm'/>", "<add name='DbPassword' value='<secret>'/>", {"zq96"}},
        {"- name: DB_PASSWORD\n  value: zq97Xk2Pm\n- name: TZ", "- name: DB_PASSWORD\n  value: <secret>\n- name: TZ",
            {"zq97"}},
        {R"({"name":"api_key","value":"zq98Xk2Pm"})", R"({"name":"api_key","value":"<secret>"})", {"zq98"}},
        {"db.example.com:5432:shop:bo:zq99Xk2Pm", "db.example.com:5432:shop:bo:<secret>", {"zq99"}},
        {"cat ~/.pgpass\n*:*:*:bo:zq9aXk2Pm\n", "cat ~/<path>\n*:*:*:bo:<secret>\n", {"zq9a"}},
        {"sshpass -p 'zq9bXk2Pm' ssh bo@host", "sshpass -p '<secret>' ssh bo@host", {"zq9b"}},
        {"sshpass -pzq9cXk2Pm scp a host:", "sshpass -p<secret> scp a host:", {"zq9c"}},
        {"SSHPASS=zq9dXk2Pm sshpass -e ssh host", "SSHPASS=<secret> sshpass -e ssh host", {"zq9d"}},
        // An opening tag left open over lines hides none of them.
        {"<api_key\n\n\nmysql --password a1B2c3D4e5F6g7H8 -h db\n>x</api_key>",
            "<api_key\n\n\nmysql --password <secret> -h db\n><secret></api_key>", {"a1B2c3D4", "e5F6g7H8", ">x<"}},
        {"<token\n  kind=\"x\"\nuser=bo&pass=zq9eXk2Pm\nsshpass -p zq9fXk2Pm ssh h\n"
         "db:5432:shop:bo:zq9gXk2Pm\n<add key=\"ApiKey\" value=\"zq9hXk2Pm\"/>\n"
         "curl -u bo:zq9iXk2Pm x\npassword: zq9jXk2Pm\n>zq9kXk2Pm</token>",
            "<token\n  kind=\"x\"\nuser=bo&pass=<secret>\nsshpass -p <secret> ssh h\n"
            "db:5432:shop:bo:<secret>\n<add key=\"ApiKey\" value=\"<secret>\"/>\n"
            "curl -u bo:<secret> x\npassword: <secret>\n><secret></token>",
            {"zq9e", "zq9f", "zq9g", "zq9h", "zq9i", "zq9j", "zq9k"}},
    };
    for (const TraceCase& c : cases)
        expectNoTrace(c);
}

// The trail keeps the head of a long entry; cleaned before the cut, a
// secret that straddles it leaves nothing of itself.
TEST_F(Scrub, TheTrailIsScrubbedBeforeItsCut)
{
    setScrubIdentity({"/home/ann", "ann", "box7"});
    setScrubSession("tok-7f3a9c0e", "bo.kim@mail.example");
    setTrailScrubber(&scrubText);
    // Each secret starts 115 bytes in, so a cut at 120 would keep 5 of its bytes.
    struct Case {
        std::string name, secret, head;
    };
    const Case cases[] = {
        {"", "tok-7f3a9c0e", "tok-7"},
        {"", "bo.kim@mail.example", "bo.ki"},
        {"", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln", "eyJhb"},
        {"password=", "zq81zq82", "zq81z"},
    };
    for (const Case& c : cases) {
        freeTrail();
        const std::string lead = "Button: " + std::string(106 - c.name.size(), 'x') + " " + c.name;
        ASSERT_EQ(lead.size(), 115u);
        addTrail(lead + c.secret);
        std::vector<std::string> trail = actionTrail();
        ASSERT_EQ(trail.size(), 1u);
        EXPECT_EQ(trail[0].find(c.head), std::string::npos) << trail[0];
        EXPECT_LE(trail[0].size(), kTrailEntryBytes);
        EXPECT_EQ(trail[0].substr(0, lead.size()), lead);
    }
    setTrailScrubber(nullptr);
    freeTrail();
}

// Layers are decoded for as long as one still changes, with work bounded by
// the text's length rather than a count of rounds; a text still decoding when
// the work runs out is withheld whole, its lower layers never read.
TEST_F(Scrub, DecodingGoesAsDeepAsTheTextIsEncoded)
{
    setScrubIdentity({"/home/ann", "ann", "box7"});
    const std::string filler(20000, 'x');
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"to=ann.lee" + encodedAt(200) + "example.com", "to=<email>"},
        {filler + " to=ann.lee" + encodedAt(50) + "example.com", filler + " to=<email>"},
        {"to=ann.lee" + encodedAt(1000) + "example.com", "<encoded>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scrubText(c.in), c.out) << c.in.substr(0, 40) << "... (" << c.in.size() << " bytes)";
}

TEST_F(Scrub, ShortOrMissingNamesAreNotReplaced)
{
    setScrubIdentity({"/h", "al", ""});
    EXPECT_EQ(scrubText("al /h x"), "al /h x");
    EXPECT_EQ(replaceAsWord("ab abc", "ab", "<x>"), "ab abc");
    EXPECT_EQ(replaceAsWord("abc ABC xabc", "abc", "<x>"), "<x> <x> xabc");
}

TEST_F(Scrub, IdentityFromTheEnvironment)
{
    struct Case {
        std::optional<std::string> home, username, user;
        std::string wantHome, wantUser;
    };
    const Case cases[] = {
        {"/home/ann", "ann", "root", "/home/ann", "ann"},
        {"/home/ann//", std::nullopt, "ann", "/home/ann", "ann"},
        {"/", "", "ann", "", "ann"},
        {std::nullopt, std::nullopt, std::nullopt, "", ""},
        {"C:\\Users\\ann\\", "bob", "ann", "C:\\Users\\ann", "bob"},
    };
    for (const Case& c : cases) {
        ScopedEnv env;
        env.set("HOME", c.home).set("USERNAME", c.username).set("USER", c.user).set("HOSTNAME", "pc1");
        ScrubIdentity id = scrubIdentityFromEnvironment();
        EXPECT_EQ(id.home, c.wantHome);
        EXPECT_EQ(id.user, c.wantUser);
        EXPECT_EQ(id.host, "pc1");
    }
}

TEST_F(Scrub, HomeOfRootOrUnsetScrubsNothingOfIt)
{
    ScopedEnv env;
    env.set("HOME", "/").set("USERNAME", std::nullopt).set("USER", std::nullopt);
    setScrubIdentity(scrubIdentityFromEnvironment());
    EXPECT_EQ(scrubText("/ x"), "/ x");
}

TEST(KeptExtension, Table)
{
    EXPECT_EQ(keptExtension("a/b/plan.PDF"), ".pdf");
    EXPECT_EQ(keptExtension("a\\b.c/plan"), "");
    EXPECT_EQ(keptExtension("a/.json"), "");
    EXPECT_EQ(keptExtension("x.tar.gz"), "");
    EXPECT_EQ(keptExtension("x.WOFF2"), ".woff2");
    EXPECT_EQ(keptExtension("b.quenmrkcrash"), ".quenmrkcrash");
}

TEST(TrimStack, Table)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"  /opt/b/src/app(3) main", "  src/app(3) main"},
        {"\t/x/lib/y/src/z.c", "\tsrc/z.c"},
        {"C:\\b\\src\\a.cpp", "src\\a.cpp"},
        {"at /usr/lib/libc.so", "at lib/libc.so"},
        {"no markers here", "no markers here"},
        {"\n\r\nfirst\r\n\r\nsecond\rthird\n", "first\n\nsecond\nthird\n"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trimStack(c.in), c.out) << c.in;
}

TEST_F(Scrub, RecordFieldsThatAreCleaned)
{
    setScrubIdentity({"/home/ann", "ann", "box7"});
    CrashRecord r;
    r.os_version = "ann's box7";
    r.message = "/home/ann/x.txt";
    r.stack = "  /home/ann/b/src/app(1)\n  ann";
    r.gpu = "box7";
    r.trail = {"Button: ann@example.com"};
    r.context = {{"ann", "box7"}};
    CrashRecord s = scrubCrashRecord(r);
    EXPECT_EQ(s.os_version, r.os_version);
    EXPECT_EQ(s.message, "~/<path>.txt");
    EXPECT_EQ(s.stack, "  src/app(1)\n  <user>");
    EXPECT_EQ(s.gpu, "<computer>");
    EXPECT_EQ(s.trail[0], "Button: <email>");
    EXPECT_EQ(s.context[0].first, "ann");
    EXPECT_EQ(s.context[0].second, "<computer>");
}

}  // namespace
}  // namespace qm
