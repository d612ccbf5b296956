// The Account page's two-factor set-up and calendar feed against the test
// service, a password and a code being typed, then a failure that quotes
// them all: none of their values reaches the report, its file, the line on
// standard error or the report a signal would write.
#include "app/crash_handlers_internal.h"
#include "app/crash_report.h"
#include "app/navigation.h"
#include "core/ascii.h"
#include "core/files.h"
#include "model/store.h"
#include "net/net_harness.h"
#include "net/net_services.h"
#include "pages/account/account_page.h"
#include "ui/trail.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

class AccountSecrets : public NetTest {
protected:
    AccountSecrets()
    {
        PageTable table;
        fillNetServiceTable(table);
        fillAccountPageTable(table);
        setPageTable(table);
        // Tall enough for every card in sight at once.
        h.fake->width = h.window->width = 1280;
        h.fake->height = h.window->height = 2400;
    }

    void type(const std::string& field, std::string_view text)
    {
        ASSERT_TRUE(h.clickWidget(field)) << field;
        for (char c : text) {
            WindowEvent typed;
            typed.kind = weText;
            typed.codepoint = uint8_t(c);
            h.feed(typed);
        }
        h.frame();
    }
};

// The key as people copy it by hand: lower case, in groups of four.
std::string groupedByHand(const std::string& key)
{
    std::string lowered = asciiLower(key), out;
    for (size_t i = 0; i < lowered.size(); ++i)
        out += (i > 0 && i % 4 == 0 ? " " : "") + lowered.substr(i, 1);
    return out;
}

TEST_F(AccountSecrets, NoneOfThePagesValuesReachesACrashReport)
{
    start();
    signIn("tfa@example.test");
    h->termsDue = false;
    h->ui->recorder = std::make_unique<WidgetRecorder>();
    showPage(*h, pageAccount);
    h.frames(2);

    ASSERT_TRUE(h.clickWidget("chkCalendar feed off"));
    ASSERT_TRUE(answered());
    h.frames(2);
    const std::string token = h->store->budget->user.calendar_token;
    ASSERT_FALSE(token.empty());
    ASSERT_TRUE(h.widget("cs-url"));
    const std::string feed = service.base() + "/ical/feed/" + token + ".ics";

    ASSERT_TRUE(h.clickWidget("ac-2fa-setup"));
    ASSERT_TRUE(answered());
    h.frames(2);
    const std::string key = h->request.twoFactorSecret;
    const std::string uri = h->request.twoFactorUri;
    ASSERT_GE(key.size(), 16u);
    ASSERT_TRUE(h.widget("ac-2fa-code"));

    // Typed, the edit still open: nothing has gone to the service yet.
    const std::string password = "Fj8#qL2-mw", code = "482913";
    type("ac-curpw", password);
    type("ac-2fa-code", code);

    const std::string message = "drawn: Or enter this key by hand: " + key + "; copied: " + groupedByHand(key)
        + "; scanned: " + uri + "; feed: " + feed + " (" + token + "); typed: " + password + " then " + code;
    addTrail("Text: " + feed);
    addTrail("Text: " + groupedByHand(key));
    const std::vector<std::string> values = {
        key, key.substr(0, 8), groupedByHand(key).substr(0, 9), uri, token, token.substr(0, 8), feed, password, code};
    auto leftOver = [&](const std::string& text) {
        std::string found;
        for (const std::string& value : values)
            if (asciiLower(text).find(asciiLower(value)) != std::string::npos)
                found += " " + value;
        return found;
    };

    const std::string path = h.dir / "crash-reports/crash-1.json";
    ASSERT_TRUE(writeCrashReport(path, makeCrashRecord({}, "exception", "qm::IOError", message, "")));
    const std::string written = readFile(path);
    EXPECT_EQ(leftOver(written), "") << written;
    const std::string line = failureLine({"qm::IOError", message, ""});
    EXPECT_EQ(leftOver(line), "") << line;
    CrashRecord signal;
    signal.trail = actionTrail();
    const std::string prefix = renderSignalReportPrefix(signal);
    EXPECT_EQ(leftOver(prefix), "") << prefix;
    freeTrail();
}

}  // namespace
}  // namespace qm::test
