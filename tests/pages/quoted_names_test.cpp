// A record another client stored, kept out by the sync, is named in the
// toast and in the sync button's tip by what its user typed: however long
// that is and whatever it holds, both show it on their lines, inside the
// window, and end in why it was kept out. The tables and lists that show
// such a name on its line show it the same way.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/account_state.h"
#include "app/app_text_internal.h"
#include "app/navigation.h"
#include "app/page_table.h"
#include "core/shown_text.h"
#include "core/utf8.h"
#include "model/transaction_edits.h"
#include "net/sync_helpers.h"
#include "pages/editing/editing.h"
#include "pages/page_entries.h"
#include "pages/page_harness.h"
#include "pages/sample_budget.h"
#include "pages/search/typed_search.h"
#include "platform/render/renderer.h"
#include "ui/text_ink_internal.h"
#include "ui/ui_harness.h"

namespace qm::test {
namespace {

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;
constexpr std::string_view kReason = "(its start date is not a real date)";

struct Line {
    std::string text;
    Rect rect;
};

// The program's pages over the sync's fixture, with no terms page or
// updater in the way.
class QuotedNames : public SyncTest {
protected:
    std::vector<Line> drawn, inked;  // of the last frame

    QuotedNames()
    {
        PageTable table;
        fillPageTable(table);
        table.decideLegalPage = {};
        table.pollUpdater = {};
        table.autoCheckForUpdates = {};
        setPageTable(table);
        setTextDrawLog([this](std::string_view t, const Rect& r, double, Color) {
            drawn.push_back({std::string(t), r});
        });
        setTextInkLog([this](std::string_view t, const Rect& box, const Rect&, const Rect&) {
            inked.push_back({std::string(t), box});
        });
    }
    ~QuotedNames() override
    {
        setTextDrawLog({});
        setTextInkLog({});
    }

    void frame()
    {
        drawn.clear();
        inked.clear();
        h.frame();
    }
};

bool insideWindow(const Rect& r) { return r.x >= 0 && r.y >= 0 && r.x + r.w <= kWidth && r.y + r.h <= kHeight; }

// What would move the rest of a line, or draw as a box.
bool holdsControls(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        const Utf8Step step = decodeUtf8(text, at);
        at += step.length;
        const uint32_t c = step.codePoint;
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
            return true;
    }
    return false;
}

// The lines drawn last, inside box (a toast's card, the tip's box: each is
// drawn over the rest), and they joined at spaces.
std::pair<std::vector<Line>, std::string> lastLinesIn(const std::vector<Line>& lines, const Rect& box)
{
    size_t first = lines.size();
    for (; first > 0; --first) {
        const Rect& r = lines[first - 1].rect;
        const double x = r.x + r.w / 2;
        if (x < box.x || x > box.x + box.w || r.y + r.h < box.y || r.y > box.y + box.h)
            break;
    }
    std::vector<Line> in(lines.begin() + ptrdiff_t(first), lines.end());
    std::string joined;
    for (const Line& l : in)
        joined += (joined.empty() ? "" : " ") + l.text;
    return {in, joined};
}

TEST_F(QuotedNames, AMegabyteNameLeavesTheReasonInSight)
{
    begin();
    h.fake->width = kWidth;
    h.fake->height = kHeight;
    h.window->width = kWidth;
    h.window->height = kHeight;
    h->ui->recorder = std::make_unique<WidgetRecorder>();
    addSpending("Mine", -5);
    ASSERT_TRUE(syncNow());
    Json transactions(serviceBudget()["budget"]["transactions"]);
    ASSERT_FALSE(transactions.empty());
    Json odd(transactions[0]);
    odd["id"] = 9100;
    odd["start_date"] = "2025-02-30";
    odd["description"] = "Odd one\n\x1B[31m\u202E" + std::string(1 << 20, 'x') + "\u202C";
    transactions.push_back(odd);
    service.control("budget", {{"user_id", h->session.user_id}, {"set", {{"transactions", transactions}}}});
    h->toasts.clear();
    ASSERT_TRUE(syncNow());
    ASSERT_EQ(h->toasts.size(), 1u);
    const std::string said = h->toasts[0].text;
    EXPECT_TRUE(said.starts_with("Kept out of the budget as this version cannot read them: \"Odd one [31mxxx")) << said;
    EXPECT_TRUE(said.ends_with(std::string(kReason) + ".")) << said;

    // The toast: every line of it inside the window, together the whole
    // message, none moved or boxed by what the name held.
    frame();
    ASSERT_FALSE(h->ui->overlays.empty());
    const Rect card = h->ui->overlays.back().rect;  // the toasts come last
    EXPECT_TRUE(insideWindow(card)) << card.y << " " << card.h;
    const auto [toastLines, toastText] = lastLinesIn(drawn, card);
    EXPECT_EQ(toastText, said);
    for (const Line& l : toastLines) {
        EXPECT_TRUE(insideWindow(l.rect)) << l.rect.y;
        EXPECT_FALSE(holdsControls(l.text)) << l.text.substr(0, 80);
    }
    EXPECT_NE(toastText.find(kReason), std::string::npos);

    // The sync button's tip, drawn after the rest: the same, with the
    // status around it.
    frame();
    const WidgetRecord* sync = h.widget("nav-sync");
    ASSERT_NE(sync, nullptr);
    WindowEvent move;
    move.kind = weMouseMove;
    move.x = sync->rect.x + sync->rect.w / 2;
    move.y = sync->rect.y + sync->rect.h / 2;
    h.feed(move);
    for (int i = 0; i < 60 && h->ui->tooltipShown.empty(); ++i)
        frame();
    ASSERT_EQ(h->ui->tooltipShown, syncStatusText(*h));
    std::vector<testing::Shape> boxes;
    for (const testing::Shape& s : testing::shapesOf(*h->renderer))
        if (s.mode == modeRoundRect && s.layer == 10)
            boxes.push_back(s);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(insideWindow(boxes[0].rect)) << boxes[0].rect.y << " " << boxes[0].rect.h;
    EXPECT_LE(boxes[0].rect.h, kHeight / 2);
    const auto [tipLines, tipText] = lastLinesIn(inked, boxes[0].rect);
    EXPECT_EQ(tipText, syncStatusText(*h));
    EXPECT_NE(tipText.find(kReason), std::string::npos);
    for (const Line& l : tipLines)
        EXPECT_FALSE(holdsControls(l.text)) << l.text.substr(0, 80);
}

// Names a snapshot or another client brought, holding a line feed, an
// escape and a direction override, in every list that draws them on a line
// of their own: what reaches the glyphs (the ink log) and the widget list's
// drawn texts holds none of them, and the name shows as a message quotes it.
TEST(OneLineNames, TablesAndListsShowThemAsMessagesDo)
{
    const std::string description = "Odd one\n\x1B[31m\u202Erent";
    const std::string category = "Food\n\x1B[2J\u202Etuo";
    const std::string account = "Cash\t\x1B]0;\u202Ebox";
    struct Case {
        const char* view;
        int32_t width;
        std::function<void(AppState&)> open;
        std::vector<std::string> names;  // as drawn, each somewhere in the view
    };
    const auto search = [](AppState& s) {
        typedSearch(s).text = "odd";
        switchPage(s, pageSearch);
    };
    const Case cases[] = {
        {"Search's table", 1280, search, {description, category, account}},
        {"Search's list on a phone", 390, search, {description, category}},
        {"Manage categories", 1280, openManageCategories, {category}},
        {"Manage accounts", 1280, openManageAccounts, {account}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        testing::PageHarness h(c.width, 820);
        testing::addSampleBudget(*h);
        Budget& b = h.budget();
        Category food;
        food.id = 9001;
        food.name = category;
        b.categories.push_back(food);
        Account cash;
        cash.id = 9002;
        cash.name = account;
        cash.display_order = int32_t(b.accounts.size());
        b.accounts.push_back(cash);
        markDirty(h.store());
        Transaction t;
        t.description = description;
        t.amount = -12;
        t.start_date = {2025, 3, 14};
        t.category = category;
        t.account = account;
        ASSERT_TRUE(addTransaction(h.store(), t).ok);

        std::vector<std::string> inked;
        setTextInkLog([&](std::string_view text, const Rect&, const Rect&, const Rect&) { inked.emplace_back(text); });
        c.open(*h);
        h.frames(3);
        inked.clear();
        h.frame();
        setTextInkLog({});

        std::vector<std::string> drawn;
        for (const testing::DrawnText& d : h.texts)
            drawn.push_back(d.text);
        for (const auto& [log, texts] : {std::pair{"ink", &inked}, std::pair{"drawn", &drawn}}) {
            for (const std::string& text : *texts)
                EXPECT_FALSE(holdsControls(text)) << log << ": " << text;
            for (const std::string& name : c.names) {
                const std::string shown = shownText(name);
                bool found = false;
                for (const std::string& text : *texts)
                    found = found || text.find(shown) != std::string::npos;
                EXPECT_TRUE(found) << log << ": nothing shows " << shown;
            }
        }
    }
}

}  // namespace
}  // namespace qm::test
