// Fails on purpose, for the crash-report checks: each case installs the crash
// handlers and then dies the way its name says, on the main thread or on a
// worker. Other modes race a crash against the action trail, keep rewriting
// settings and session until killed, or print reports for a JSON checker.
#include "app/crash_handlers.h"
#include "app/crash_handlers_internal.h"
#include "app/crash_report.h"
#include "app/paths.h"
#include "app/session.h"
#include "app/settings.h"
#include "core/errors.h"
#include "ui/trail.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <system_error>
#include <thread>

namespace {

void nullWrite()
{
    volatile int* volatile target = nullptr;
    *target = 1;
}

void divideByZero()
{
    volatile int one = 1;
    volatile int zero = 0;
    volatile int result = one / zero;
    (void)result;
}

[[noreturn]] void throwPersonal()
{
    const char* home = std::getenv("HOME");
    throw qm::ValueError(
        std::string("cannot open ") + (home ? home : "") + "/budgets/plan.json for ann.lee@example.com");
}

// A home folder, an address, a file name and tokens spelt as URLs, forms and
// HTML spell them, in the trail and in the failure's message.
void addEncodedTrail()
{
    const char* home = std::getenv("HOME");
    qm::addTrail(std::string("Drop: file://") + (home ? home : "") + "/drop/Tax%20return.docx");
    qm::addTrail("List: ann.lee%2540example%2Ecom");
}

[[noreturn]] void throwEncoded()
{
    addEncodedTrail();
    const char* home = std::getenv("HOME");
    std::string encodedHome;
    for (const char* c = home ? home : ""; *c; ++c)
        encodedHome += *c == '/' ? std::string("%2F") : std::string(1, *c);
    throw qm::ValueError("cannot open " + encodedHome
        + "%2Fbudgets%2Fplan.json for ann.lee&#64;example&#x2E;com; Authorization: Bearer zq81.a-b; "
          "next=%2Fsync%3Ftoken%3Dzq81q");
}

// "@" percent-encoded ten times over.
std::string deeplyEncodedAt()
{
    std::string at = "%40";
    for (int n = 1; n < 10; ++n)
        at.insert(1, "25");
    return at;
}

// Addresses encoded ten times over and written with a JSON escape; tokens and
// keys in JSON written out as a text, in a list and in a query.
void addEscapedTrail()
{
    qm::addTrail("List: ann.lee" + deeplyEncodedAt() + "example.com");
    qm::addTrail(R"(Button: {\"x-api-key\":\"zq85\"})");
}

[[noreturn]] void throwEscaped()
{
    addEscapedTrail();
    std::string at = deeplyEncodedAt();
    throw qm::ValueError(R"(reply {\"token\":\"zq81\"}; "tokens":["zq82","zq83"]; GET /v1?api_key=zq84; to ann.lee)"
        + at + R"(example.com; {\"email\":\"ann.lee\u0040example.com\"})");
}

// Signs in the session whose token and address the cases below spell.
void signIn()
{
    qm::Session session;
    session.token = "tok-7f3a9c0e";
    session.email = "bo.kim@mail.example";
    qm::saveSession(session);
}

// Secrets under names and in places of their own, and the signed-in
// session's token and address split or encoded: in the trail, one entry
// long enough that the token straddles its cut, and in the message.
void addNamedTrail()
{
    signIn();
    qm::addTrail("List: Cookie: session=zq91; sid=zq92");
    qm::addTrail("Button: " + std::string(106, 'x') + " tok-7f3a9c0e");
}

[[noreturn]] void throwNamed()
{
    addNamedTrail();
    throw qm::ValueError("Set-Cookie: sid=zq93; Path=/\nAuthorization:\tBearer zq94\npassword:\n  zq95\n"
                         "api_key: |\n  zq96\njwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.zq97\n"
                         R"({"auth":"Ym8ua2ltQG1haWwuZXhhbXBsZTpodW50ZXIy"} dG9rLTdmM2E5YzBl)"
                         "\nsplit tok-7f3a\r\n9c0e, \"bo.kim@\" + \"mail.example\"\n"
                         R"(mail ann\u002blee@example.com)");
}

// Secrets under a session cookie's name glued to a server's, in a cookie
// jar's line, after a command line's option, in an element, under short and
// long names of a password, in an address written in another script, and
// the session's token continued after a backslash.
void addFormsTrail()
{
    signIn();
    qm::addTrail("List: .shop.example\tTRUE\t/\tFALSE\t1767225600\tPHPSESSID\tzq71");
    qm::addTrail("Button: mysql --password zq72 --user bo");
}

[[noreturn]] void throwForms()
{
    addFormsTrail();
    throw qm::ValueError("curl -b PHPSESSID=zq73 https://shop.example/cart;jsessionid=zq74?n=1\n"
                         "Cookie: sid = zq75\n<password>zq76</password> ?pwd=zq77 {\"passphrase\":\"zq78\"}\n"
                         "to ann.lee@bücher.example\nsplit tok-7f3a\\\n9c0e");
}

using Failure = void (*)();

struct Case {
    const char* name;
    Failure fail;
};

const Case kCases[] = {
    {"segv", nullWrite},
    {"abrt", [] { std::abort(); }},
    {"fpe", divideByZero},
    {"ill", [] { __builtin_trap(); }},
    {"exception", [] { throwPersonal(); }},
    {"encoded", [] { throwEncoded(); }},
    {"escaped", [] { throwEscaped(); }},
    {"named", [] { throwNamed(); }},
    {"forms", [] { throwForms(); }},
    {"forms_segv",
        [] {
            addFormsTrail();
            nullWrite();
        }},
    {"named_segv",
        [] {
            addNamedTrail();
            nullWrite();
        }},
    {"escaped_segv",
        [] {
            addEscapedTrail();
            nullWrite();
        }},
    {"encoded_segv",
        [] {
            addEncodedTrail();
            nullWrite();
        }},
    // Memory that ran out, and a thread that found no room for its stack:
    // no report, only the line that says so.
    {"memory", [] { throw std::bad_alloc(); }},
    {"no_thread", [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); }},
    // A report already written: the later signal only leaves its line.
    {"second",
        [] {
            qm::unhandledExceptionHook(std::make_exception_ptr(qm::ValueError("first failure")));
            nullWrite();
        }},
    // Two threads fault at once: still one report.
    {"double",
        [] {
            std::atomic<int> ready{0};
            auto racer = [&] {
                ready.fetch_add(1);
                while (ready.load() < 2) {
                }
                nullWrite();
            };
            std::thread a(racer), b(racer);
            a.join();
            b.join();
        }},
};

int runCase(const char* name, const char* where)
{
    const Case* chosen = nullptr;
    for (const Case& c : kCases)
        if (std::strcmp(c.name, name) == 0)
            chosen = &c;
    if (!chosen) {
        std::fprintf(stderr, "unknown case %s\n", name);
        return 2;
    }
    qm::installCrashHandlers(qm::configDir(), "1.1.0");
    qm::addTrail("Button: Save");
    qm::addTrail("Window: Settings");
    return qm::runGuarded([&] {
        if (std::strcmp(where, "worker") == 0) {
            std::thread worker(chosen->fail);
            worker.join();
        } else {
            chosen->fail();
        }
        return 0;
    });
}

// Entry n is "entry <n> " padded with x to a length that n fixes, so that a
// torn or mixed entry cannot pass for a whole one.
std::string stressEntry(unsigned n)
{
    std::string s = "entry " + std::to_string(n) + " ";
    s.append(n % 97, 'x');
    return s;
}

int runStress(unsigned seed)
{
    qm::installCrashHandlers(qm::configDir(), "1.1.0");
    std::mt19937 rng(seed);
    int delayUs = int(rng() % 20000);
    std::thread killer([delayUs] {
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        nullWrite();
    });
    for (unsigned n = 0;; ++n)
        qm::addTrail(stressEntry(n));
}

// Rewrites both files with values that all follow from one counter, so a
// reader can tell a whole file from a mixed one.
int runWriter(int start)
{
    for (int n = start;; ++n) {
        qm::Settings s;
        s.syncMinutes = n;
        s.lastDir = "dir-" + std::to_string(n);
        s.windowW = n % 2 ? 1000 + n : 1280;
        qm::writeSettings(s);
        qm::Session session;
        session.email = "user" + std::to_string(n) + "@example.com";
        session.token = "token-" + std::to_string(n);
        session.user_id = n;
        session.display_name = std::string(size_t(n % 50), 'n');
        qm::saveSession(session);
        if (n == start)
            std::fputs("ready\n", stdout), std::fflush(stdout);
    }
}

// Prints the exception report and the signal report of a trail that holds
// bytes that are not UTF-8, for a strict JSON reader.
int runRender()
{
    qm::addTrail("Button: " + std::string(60, '\xc3') + std::string(60, '\xa9'));
    qm::addTrail("Button: x" + std::string(100, ' ') + "\xc3\xa9\xc3\xa9");
    qm::addTrail("List: \xff\xfe bad");
    qm::CrashRecord base;
    base.id = qm::makeReportId();
    base.app_version = "1.1.0";
    base.os = "linux";
    base.os_version = qm::osVersionText();
    base.arch = std::string(qm::buildArch());
    base.started = qm::localTimeText(0);
    qm::CrashRecord r = qm::makeCrashRecord(base, "exception", "qm::ValueError", "bad \xe2\x82", "a\nb\n");
    std::fputs(qm::renderCrashReport(r).c_str(), stdout);
    std::fputs("\x1e\n", stdout);
    base.trail = qm::actionTrail();
    std::string compact = qm::renderSignalReportPrefix(base);
    compact += ",\"kind\":\"signal\",\"error_type\":\"SIGSEGV\",\"message\":\"x\"}\n";
    std::fputs(compact.c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "case" && argc == 4)
        return runCase(argv[2], argv[3]);
    if (mode == "stress" && argc == 3)
        return runStress(unsigned(std::strtoul(argv[2], nullptr, 10)));
    if (mode == "writer" && argc == 3)
        return runWriter(std::atoi(argv[2]));
    if (mode == "render")
        return runRender();
    std::fputs("usage: crash_probe case NAME main|worker | stress SEED | writer START | render\n", stderr);
    return 2;
}
