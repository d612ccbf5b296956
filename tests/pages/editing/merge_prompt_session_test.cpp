// The prompt about the budget kept on this device belongs to the sign-in it
// was offered at: when the service ends that sign-in (a 401 to a sync, the
// session ended elsewhere), before or during a merge, the prompt closes over
// the sign-in page it would otherwise cover, the device budget stays, and
// the next sign-in offers it again.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/account_state.h"
#include "app/page_table.h"
#include "net/merge_prompt.h"
#include "net/sync_helpers.h"
#include "pages/editing/editing.h"
#include "pages/welcome/welcome_page.h"

namespace qm::test {
namespace {

class MergePromptSession : public SyncTest {
protected:
    MergePromptSession()
    {
        PageTable table = pageTable();
        table.pages[pageWelcome].draw = drawWelcomePage;
        table.drawDialogs = drawDialogs;
        setPageTable(table);
    }

    void signInAgain()
    {
        queueAccountRequest(*h, akLogin, {.email = "ann@example.test", .password = "correct horse"});
        ASSERT_TRUE(answered());
        ASSERT_TRUE(isSignedIn(*h)) << welcomeForm(*h).error;
    }

    // The prompt as the last frame drew it: open, with its answers.
    void expectOffered()
    {
        h.frame();
        EXPECT_TRUE(mergePrompt(*h).window.open);
        EXPECT_NE(h.widget("ma-merge"), nullptr);
    }

    // Signed out by the service's 401 onto the sign-in page, with no prompt
    // over it and the device budget as it was.
    void expectSignedOutWithoutPrompt()
    {
        ASSERT_TRUE(frameUntil([&] { return h->page == pageWelcome; }));
        h.frames(2);
        EXPECT_FALSE(isSignedIn(*h));
        EXPECT_FALSE(mergePrompt(*h).window.open);
        for (const char* button : {"ma-merge", "ma-remove", "ma-later"})
            EXPECT_EQ(h.widget(button), nullptr) << button;
        ASSERT_EQ(h->budgetId, "local");
        const auto& kept = h->store->budget->transactions;
        EXPECT_EQ(
            std::count_if(kept.begin(), kept.end(), [](const Transaction& t) { return t.description == "Rent"; }), 1);
    }
};

TEST_F(MergePromptSession, TheServiceEndingTheSignInClosesThePromptAndTheNextSignInOffersItAgain)
{
    start();
    h->ui->recorder = std::make_unique<WidgetRecorder>();
    schedule().clock = [this] { return clock; };
    addRent(*h);
    signIn();
    expectOffered();

    // Offered, not yet answered.
    ASSERT_TRUE(settled());
    service.control("revoke", {{"email", "ann@example.test"}});
    requestSyncNow(*h);
    expectSignedOutWithoutPrompt();

    // Merging, the merge waiting for the sync in flight when its answer ends
    // the sign-in.
    service.control("fault", {{"path", "sync"}, {"stall", true}});
    signInAgain();
    expectOffered();
    ASSERT_TRUE(stalled(1));
    h.clickWidget("ma-merge");
    EXPECT_EQ(mergePrompt(*h).doing, "Merging into your account\u2026");
    service.control("revoke", {{"email", "ann@example.test"}});
    service.control("release");
    expectSignedOutWithoutPrompt();

    signInAgain();
    expectOffered();
}

}  // namespace
}  // namespace qm::test
