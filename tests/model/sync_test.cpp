#include "model/budget_json.h"
#include "model/projection.h"
#include "model/store_sync.h"
#include "model/store_text_internal.h"

#include "ledger_fixtures.h"
#include "qm_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

using namespace qm;
using namespace qm::testing;

namespace {

LocalStorePtr storeWith(Budget b)
{
    LocalStorePtr s = newLocalStore("");
    *s->budget = std::move(b);
    return s;
}

std::vector<int32_t> seqs(const LocalStore& s)
{
    std::vector<int32_t> out;
    for (const JournalOp& op : s.journal)
        out.push_back(op.seq);
    return out;
}

// Dropping ops changes no record: the store is to be saved, but the change
// count, which remakes the figures, stays. The dropped ops live on in what
// opsAfter gives until the caller lets that go.
TEST(Sync, OpsAfterDropsAcknowledgedOps)
{
    LocalStorePtr s = storeWith({});
    for (int64_t id : {-1, -2, -3})
        appendOp(*s, opCreate, entAccount, id, Json::object());
    opsAfter(*s, 0);
    EXPECT_EQ(seqs(*s), (std::vector<int32_t>{1, 2, 3}));
    const int32_t changes = s->change_count;
    const std::weak_ptr<const void> first = s->journal[0].data.watch();
    s->dirty = false;
    std::shared_ptr<const void> dropped = opsAfter(*s, 2);
    EXPECT_EQ(seqs(*s), (std::vector<int32_t>{3}));
    EXPECT_EQ(s->change_count, changes);
    EXPECT_TRUE(s->dirty);
    EXPECT_FALSE(first.expired());
    dropped.reset();
    EXPECT_TRUE(first.expired());
    opsAfter(*s, 3);
    EXPECT_TRUE(s->journal.empty());
}

// A request's ops and a save's copy of the journal share the journal's ops:
// taking them copies none, which for a first upload would bump the count of
// every op's data in a frame. A later edit leaves what was taken as it was.
TEST(Sync, TakingTheOpsCopiesNone)
{
    struct Case {
        const char* what;
        std::function<OpList(LocalStore&)> take;
    };
    const Case cases[] = {
        {"a request's ops", [](LocalStore& st) { return outgoingOps(st).ops; }},
        {"a save's copy", [](LocalStore& st) { return freezeStore(st).journal; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocalStorePtr s = storeWith({});
        for (int64_t id = -1; id >= -1500; --id)
            appendOp(*s, opCreate, entAccount, id, Json{{"id", id}});
        const OpList taken = c.take(*s);
        ASSERT_EQ(taken.size(), s->journal.size());
        long extraHolds = 0;
        for (size_t i = 0; i < taken.size(); ++i) {
            EXPECT_EQ(taken[i].data, s->journal[i].data);
            extraHolds += s->journal[i].data.use_count() - 1;
        }
        EXPECT_EQ(extraHolds, 0);
        appendOp(*s, opUpdate, entAccount, -700, Json{{"id", -700}, {"name", "edited"}});
        EXPECT_EQ(s->journal.size(), taken.size());  // coalesced into its create
        EXPECT_EQ(opDataJson(s->journal[699])["name"], "edited");
        EXPECT_EQ(opDataJson(taken[699]), (Json{{"id", -700}}));
    }
}

TEST(Sync, RemapIdTakesTheFirstPair)
{
    std::vector<IdPair> pairs = {{-3, 17}, {-4, 20}, {-3, 99}};
    EXPECT_EQ(remapId(-3, pairs), 17);
    EXPECT_EQ(remapId(-4, pairs), 20);
    EXPECT_EQ(remapId(5, pairs), 5);
    EXPECT_EQ(remapId(-3, {}), -3);
}

TEST(Sync, RemapAccountsChangesReferencesNotNamesOrOpData)
{
    Budget b;
    b.accounts = {account(-3, "Wallet"), account(-4, "Other")};
    b.transactions = {oneOff(-1, "2024-01-01", 5, "Wallet")};
    b.running_total_adjustments = {anchor(-5, -3, "2024-01-01", 10), anchor(-6, -4, "2024-01-01", 10)};
    b.user.selected_account_id = -3;
    b.user.default_account_id = -4;
    LocalStorePtr s = storeWith(b);
    appendOp(*s, opCreate, entAccount, -3, accountToJson(b.accounts[0]));
    appendOp(*s, opCreate, entTransaction, -3, Json::object());  // same id, another entity
    appendOp(*s, opUpdate, entAccount, -4, accountToJson(b.accounts[1]));

    const int32_t changes = s->change_count;
    remapDataIds(*s, entAccount, {});
    EXPECT_EQ(s->change_count, changes);

    remapDataIds(*s, entAccount, {{-3, 17}, {-3, 18}});
    const Budget& after = *s->budget;
    EXPECT_EQ(after.accounts[0].id, 17);
    EXPECT_EQ(after.accounts[1].id, -4);
    EXPECT_EQ(after.running_total_adjustments[0].account_id, 17);
    EXPECT_EQ(after.running_total_adjustments[1].account_id, -4);
    EXPECT_EQ(after.user.selected_account_id, 17);
    EXPECT_EQ(after.user.default_account_id, -4);
    EXPECT_EQ(after.transactions[0].account, "Wallet");
    EXPECT_EQ(s->journal[0].id, 17);
    EXPECT_EQ(opDataJson(s->journal[0])["id"], -3);  // the data is as it was sent
    EXPECT_EQ(s->journal[1].id, -3);
    EXPECT_EQ(s->journal[2].id, -4);
    EXPECT_EQ(s->change_count, changes + 1);
}

TEST(Sync, RemapEachEntity)
{
    Budget b;
    b.accounts = {account(-1, "A")};
    b.categories = {Category{-1, "C", "", false, 0}};
    b.transactions = {oneOff(-1, "2024-01-01", 5, "A")};
    b.transaction_adjustments = {adjustment(-1, -1, "2024-01-01", "2024-01-02", false, 0)};
    b.running_total_adjustments = {anchor(-1, -1, "2024-01-01", 10)};
    for (int i = 0; i < entityCount; ++i) {
        const Entity e = Entity(i);
        SCOPED_TRACE(entityName(e));
        LocalStorePtr s = storeWith(b);
        remapDataIds(*s, e, {{-1, 40}});
        const Budget& r = *s->budget;
        EXPECT_EQ(r.transactions[0].id, e == entTransaction ? 40 : -1);
        EXPECT_EQ(r.transaction_adjustments[0].transaction_id, e == entTransaction ? 40 : -1);
        EXPECT_EQ(r.transaction_adjustments[0].id, e == entAdjustment ? 40 : -1);
        EXPECT_EQ(r.running_total_adjustments[0].id, e == entAnchor ? 40 : -1);
        EXPECT_EQ(r.running_total_adjustments[0].account_id, e == entAccount ? 40 : -1);
        EXPECT_EQ(r.accounts[0].id, e == entAccount ? 40 : -1);
        EXPECT_EQ(r.categories[0].id, e == entCategory ? 40 : -1);
    }
}

TEST(Sync, UploadFormMatchesGoldenFile)
{
    Budget b;
    b.icons = {CustomIcon{4, "first", "builtin:cart", false}, CustomIcon{4, "Cart", "builtin:cart", true},
        CustomIcon{5, "Car", "builtin:car", true}};
    LocalStorePtr s = storeWith(b);
    Transaction t = oneOff(-7, "2024-02-03", -12.5, "Checking", "", "Groceries");
    t.icon_id = 4;
    appendOp(*s, opCreate, entTransaction, -7, transactionToJson(t));
    appendOp(*s, opCreate, entCategory, -2, categoryToJson(Category{-2, "Fuel", "#123456", false, 5}));
    appendOp(*s, opCreate, entCategory, -3, categoryToJson(Category{-3, "Plain", "", true, 0}));
    Json accountData = accountToJson(account(-4, "Cash", 2));
    accountData["icon_id"] = 5;  // only transactions and categories name their icon
    appendOp(*s, opUpdate, entAccount, -4, accountData);
    appendOp(*s, opDelete, entAnchor, 12);
    appendOp(*s, opUpdate, entPrefs, 0, userToJson(b.user));
    const Json before = opToJson(s->journal[0]);

    const OutgoingOps sent = outgoingOps(*s);
    std::string text;
    EXPECT_EQ(appendOpsText(text, sent), sent.ops.size() + 1);
    EXPECT_EQ(text, dumpJson(parseJson(text)));  // compact, as a document is written
    const std::string got = dumpJson(parseJson(text), 1) + "\n";
    std::ifstream in(std::string(QM_SOURCE_DIR) + "/tests/model/data/journal_upload.json", std::ios::binary);
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(got, want.str());
    EXPECT_EQ(opToJson(s->journal[0]), before);  // the journal itself is untouched
}

// Written a piece at a time, each piece ends at an op's end and together
// they are the whole text; an "icon_name" the data already holds is
// replaced where it stands.
TEST(Sync, UploadTextInPiecesIsTheWholeText)
{
    Budget b;
    b.icons = {CustomIcon{4, "Cart", "builtin:cart", true}};
    LocalStorePtr s = storeWith(b);
    appendOp(*s, opCreate, entCategory, -2, Json{{"icon_name", "old"}, {"id", -2}, {"icon_id", 4}});
    appendOp(*s, opCreate, entCategory, -3, Json{{"id", -3}, {"name", "Plain"}});
    appendOp(*s, opDelete, entCategory, -4);
    const std::string whole = R"([{"seq":1,"op":"create","entity":"category","id":-2,)"
                              R"("data":{"icon_name":"Cart","id":-2,"icon_id":4}},)"
                              R"({"seq":2,"op":"create","entity":"category","id":-3,"data":{"id":-3,"name":"Plain"}},)"
                              R"({"seq":3,"op":"delete","entity":"category","id":-4,"data":null}])";
    const OutgoingOps sent = outgoingOps(*s);
    for (const size_t piece : {size_t(1), size_t(150), whole.size()}) {
        SCOPED_TRACE(piece);
        std::string joined;
        size_t next = 0;
        int pieces = 0;
        while (next <= sent.ops.size()) {
            std::string text;
            next = appendOpsText(text, sent, next, piece);
            EXPECT_TRUE(text.ends_with('}') || text.ends_with(']')) << text;
            joined += text;
            ++pieces;
        }
        EXPECT_EQ(joined, whole);
        EXPECT_EQ(pieces, piece == 1 ? 3 : piece == 150 ? 2 : 1);
    }
}

TEST(Sync, HasRealData)
{
    Budget b;
    b.accounts = {account(1, "A")};
    b.categories = {Category{1, "C", "", false, 0}};
    b.transaction_adjustments = {adjustment(1, 1, "2024-01-01", "2024-01-01", false, 0)};
    EXPECT_FALSE(hasRealData(*storeWith(b)));
    Transaction demo = oneOff(1, "2024-01-01", 1, "A");
    demo.is_demo = true;
    b.transactions = {demo};
    RunningTotalAdjustment demoAnchor = anchor(1, 1, "2024-01-01", 1);
    demoAnchor.is_demo = true;
    b.running_total_adjustments = {demoAnchor};
    EXPECT_FALSE(hasRealData(*storeWith(b)));
    b.running_total_adjustments.push_back(anchor(2, 1, "2024-01-02", 1));
    EXPECT_TRUE(hasRealData(*storeWith(b)));
    b.running_total_adjustments.clear();
    b.transactions.push_back(oneOff(2, "2024-01-01", 1, "A"));
    EXPECT_TRUE(hasRealData(*storeWith(b)));
}

TEST(Sync, ReplaceBudgetKeepsTheJournal)
{
    LocalStorePtr s = storeWith({});
    s->next_local = -9;
    appendOp(*s, opCreate, entAccount, -1, Json::object());
    BudgetPtr snapshot = newBudget();
    snapshot->accounts = {account(3, "Server")};
    replaceBudget(*s, snapshot, "v7");
    EXPECT_EQ(s->budget.get(), snapshot.get());
    EXPECT_EQ(s->etag, "v7");
    EXPECT_GT(s->last_sync, 1.7e9);
    EXPECT_EQ(s->journal.size(), 1u);
    EXPECT_EQ(s->next_local, -9);
    EXPECT_EQ(s->next_seq, 2);
    EXPECT_TRUE(s->dirty);
}

// A snapshot replaces the budget but for what it leaves out: there, the
// theme chosen here and the icons kept here stay.
TEST(Sync, ASnapshotKeepsOurThemeAndIconsOnlyWhereItHoldsNone)
{
    struct Case {
        const char* snapshot;
        const char* theme;
        const char* icons;  // the installed icons' names
    };
    const Case cases[] = {{"{}", "dark", "mine"}, {R"({"user":{}})", "dark", "mine"},
        {R"({"user":{"theme_preference":null}})", "dark", "mine"},
        {R"({"user":{"theme_preference":""}})", "dark", "mine"}, {R"({"user":{"theme_preference":3}})", "dark", "mine"},
        {R"({"user":{"theme_preference":"light"}})", "light", "mine"},
        {R"({"user":{"theme_preference":"system"}})", "system", "mine"},
        // named, though not one this version knows: it follows the system
        {R"({"user":{"theme_preference":"sepia"}})", "system", "mine"}, {R"({"icons":null})", "dark", "mine"},
        {R"({"icons":{"id":2}})", "dark", "mine"}, {R"({"icons":[]})", "dark", ""},
        {R"({"icons":[{"id":2,"name":"theirs"}]})", "dark", "theirs"}};
    for (const Case& c : cases) {
        Budget b;
        b.user.theme_preference = "dark";
        b.icons.emplace_back().name = "mine";
        LocalStorePtr s = storeWith(std::move(b));
        installSnapshot(*s, snapshotBudget(parseJson(c.snapshot)), "v8");
        EXPECT_EQ(s->budget->user.theme_preference, c.theme) << c.snapshot;
        std::string icons;
        for (const CustomIcon& icon : s->budget->icons)
            icons += icon.name;
        EXPECT_EQ(icons, c.icons) << c.snapshot;
        EXPECT_EQ(s->etag, "v8");
    }
}

// The refused records of a snapshot as a sentence would name them, all of
// them.
std::string refusedText(const ServiceSnapshot& theirs)
{
    std::string text;
    for (const RefusedRecord& r : theirs.refused)
        text += (text.empty() ? "" : "; ") + r.named.record + " (" + r.named.reason + ")";
    return text;
}

// Our edits give each record a positive id of its own, a transaction a
// date, each member the kind the writer puts; the service keeps them as
// sent and writes nulls, refs of 0 and members of its own. A record with
// anything else is kept out and named, by its description or name, with
// why; the rest is read.
TEST(Sync, ASnapshotOnlyOfRecordsOurEditsWriteIsRead)
{
    struct Case {
        const char* snapshot;
        const char* refused;  // "": none
    };
    const char* undated = "a transaction (its start date is not a real date)";
    const Case cases[] = {{R"({"accounts":[{"id":3,"name":"A"},{"id":4},{"id":3,"name":"B"}]})",
                              R"("A" (another record has its id); "B" (another record has its id))"},
        {R"({"transactions":[{"id":7}]})", undated}, {R"({"transactions":[{"id":7,"start_date":null}]})", undated},
        {R"({"transactions":[{"id":7,"start_date":"0000-00-00"}]})", undated},
        {R"({"transactions":[{"id":7,"start_date":"2026-02-30","description":" Odd one "}]})",
            R"("Odd one" (its start date is not a real date))"},
        {R"({"transactions":[{"id":7,"start_date":20260105}]})", undated},
        // every date our edits write: one that is there must read, one a
        // record must have must be there
        {R"({"transactions":[{"id":7,"start_date":"2026-01-05","end_date":"2026-02-30"}]})",
            "a transaction (its end date is not a real date)"},
        {R"({"transactions":[{"id":7,"start_date":"2026-01-05","end_date":"0000-00-00"}]})",
            "a transaction (its end date is not a real date)"},
        {R"({"transaction_adjustments":[{"id":4,"transaction_id":7,"original_date":"2026-01-05",
               "new_date":"2026-02-30"}]})",
            "a change to one day of a transaction (its new date is not a real date)"},
        {R"({"transactions":[{"id":7,"start_date":"2026-01-05","description":"Rent"}],
             "transaction_adjustments":[{"id":4,"transaction_id":7,"original_date":"2026-13-01",
               "new_date":"2026-01-06"}]})",
            R"(a change to one day of "Rent" (its original date is not a real date))"},
        {R"({"transaction_adjustments":[{"id":4,"transaction_id":7,"new_date":"2026-01-06"}]})",
            "a change to one day of a transaction (its original date is not a real date)"},
        {R"({"running_total_adjustments":[{"id":5,"date":"2026-02-29","amount":1}]})",
            "the balance set for all accounts (its date is not a real date)"},
        {R"({"accounts":[{"id":3,"name":"Cash"}],"running_total_adjustments":[{"id":5,"account_id":3,"date":null}]})",
            R"(the balance set for "Cash" (its date is not a real date))"},
        // amounts the pages could not show
        {R"({"transactions":[{"id":7,"start_date":"2026-01-05","amount":1.7e308}]})",
            "a transaction (its amount is out of range)"},
        {R"({"transactions":[{"id":7,"start_date":"2026-01-05","amount":-1e12}]})",
            "a transaction (its amount is out of range)"},
        {R"({"transactions":[{"id":7,"start_date":"2026-01-05","amount":9223372036854775807}]})",
            "a transaction (its amount is out of range)"},
        {R"({"transaction_adjustments":[{"id":4,"transaction_id":7,"original_date":"2026-01-05",
               "amount":-3e15}]})",
            "a change to one day of a transaction (its amount is out of range)"},
        {R"({"running_total_adjustments":[{"id":5,"date":"2026-01-05","amount":1e300}]})",
            "the balance set for all accounts (its amount is out of range)"},
        {R"({"transactions":[{"id":7,"start_date":"2026-01-05","amount":"12.50"}]})",
            "a transaction (its amount is not a number)"},
        {R"({"transactions":[{"id":7,"start_date":"2026-01-05","icon_id":4.0}]})",
            "a transaction (its icon id is not a whole number)"},
        {R"({"accounts":[{"id":2,"display_order":"1"}]})", "an account (its display order is not a whole number)"},
        {R"({"categories":[{"id":2,"name":5}]})", "a category (its name is not a text)"},
        {R"({"transaction_adjustments":[{"id":4,"transaction_id":7,"is_paid":1}]})",
            "a change to one day of a transaction (its is paid is not true or false)"},
        {R"({"running_total_adjustments":[{"id":5,"account_id":"3","date":"2026-01-05"}]})",
            "the balance set for all accounts (its account id is not a whole number)"},
        {R"({"icons":[{"id":2,"name":"Cart"},{"id":2,"name":"Car"}]})",
            R"("Cart" (another record has its id); "Car" (another record has its id))"},
        // as the service writes them: nulls, refs of 0, its own members of
        // any kind, numbers without a fraction, one id in two lists
        {R"({"accounts":[{"id":3,"name":"A","account_type":null,"color":null,"display_order":null,"mask":null,
               "icon_id":5}],
             "categories":[{"id":3,"name":"C","hidden":false,"icon_id":null,"color":"#123456"}],
             "icons":[{"id":4,"name":"Cart","url":"builtin:cart","is_default":true}],
             "transactions":[{"id":7,"start_date":"2026-01-05","end_date":null,"amount":-12,"description":"T",
               "category":null,"account":"A","transfer_to_account":null,"is_recurring":false,
               "recurring_period":null,"pay_on_business_day":false,"pay_early":false,"icon_id":-6,
               "is_adjustment":false,"is_demo":false,"note":{"by":"web"}},
               {"id":8,"start_date":"2026-01-06","description":null,"amount":null,"is_demo":null},
               {"id":11,"start_date":"2026-01-06","amount":999999999999.99}],
             "transaction_adjustments":[{"id":7,"transaction_id":0,"original_date":"2026-01-05",
               "new_date":null,"amount":null,"is_paid":true,"is_deleted":false,"is_demo":false}],
             "running_total_adjustments":[{"id":9,"account_id":null,"date":"2026-01-05","amount":2.5,
               "is_demo":false},{"id":10,"account_id":0,"date":"2026-01-06","amount":1}],
             "user":{"id":42,"email":"ann@example.test","display_name":"Ann","theme_preference":"",
               "calendar_token":"","selected_account_id":null,"is_verified":true}})",
            ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.snapshot);
        const Json snapshot = parseJson(c.snapshot);
        const ServiceSnapshot theirs = snapshotBudget(snapshot);
        EXPECT_EQ(refusedText(theirs), c.refused);
        // Each list keeps exactly its records that were not refused.
        const Json read = budgetToJson(*theirs.budget);
        for (const char* list : {"accounts", "categories", "icons", "transactions", "transaction_adjustments",
                 "running_total_adjustments"}) {
            const size_t sent = snapshot.contains(list) ? snapshot[list].size() : 0;
            const size_t refused = size_t(std::count_if(theirs.refused.begin(), theirs.refused.end(),
                [&](const RefusedRecord& r) { return kDataKeys[size_t(r.list)] == list; }));
            EXPECT_EQ(read[list].size(), sent - refused) << list;
        }
    }
}

// A record is named as the user typed it, but on one line of a readable
// length: another device may have stored a megabyte of it, with line
// breaks, escapes and direction controls. What follows the name (the
// reason, the next record's) stays whole, kept out of the snapshot or held
// back from a merge alike.
TEST(Sync, ARecordsNameIsQuotedOnOneReadableLine)
{
    const std::string mebibyte(1 << 20, 'x');
    const std::string dots = "\u2026";
    Json snapshot = parseJson(R"({"accounts":[{"id":3,"name":"x"}],
        "transactions":[{"id":7,"start_date":"2026-02-30"},{"id":8,"start_date":"2026-01-05"}],
        "transaction_adjustments":[{"id":4,"transaction_id":8,"original_date":"2026-13-01"}],
        "running_total_adjustments":[{"id":5,"account_id":3,"date":"2026-02-29","amount":1}]})");
    snapshot["transactions"][0]["description"] = "Odd one\n\x1B[31m\u202E" + mebibyte;
    snapshot["transactions"][1]["description"] = "\u2067Gym\r\n\tclass\u2069";
    snapshot["accounts"][0]["name"] = " \x07\u202D";
    const std::string named = "\"Odd one [31m" + std::string(27, 'x') + dots + "\" (its start date is not a real date)";
    const std::string expected = named
        + R"(; a change to one day of "Gym class" (its original date is not a real date); the balance set for an )"
          "account (its date is not a real date)";
    EXPECT_EQ(refusedText(snapshotBudget(snapshot)), expected);
    std::vector<HeldBackRecord> refused;
    for (const RefusedRecord& r : snapshotBudget(snapshot).refused)
        refused.push_back(r.named);
    EXPECT_EQ(namedRecords(refused), expected);

    Budget device = *budgetFromJson(parseJson(R"({"accounts":[{"id":1,"name":"Checking"}],
        "transactions":[{"id":1,"start_date":"2025-02-30","amount":-5,"account":"Checking"}]})"));
    device.transactions[0].description = snapshot["transactions"][0]["description"];
    LocalStorePtr s = storeWith(Budget{});
    const MergeCounts counts = mergeBudget(*s, device);
    ASSERT_EQ(counts.heldBack.size(), 1u);
    EXPECT_EQ(namedRecords(counts.heldBack), named);
}

// A record whose id does not read stands for no record of this device the
// install could put in its place, and kept out it would take that one with
// it (a snapshot of this budget with transactions [{}] would leave none of
// its transactions): the snapshot is refused whole, read from a reply's
// text too, whatever else it holds.
TEST(Sync, ASnapshotWithARecordOfNoReadableIdIsRefusedWhole)
{
    struct Case {
        const char* snapshot;
        const char* list;
    };
    const Case cases[] = {{R"({"transactions":[{}]})", "transactions"},
        {R"({"accounts":[{"id":1,"name":"Checking"}],
             "transactions":[{"id":4,"start_date":"2026-01-05","account":"Checking"},{}]})",
            "transactions"},
        {R"({"transactions":[{"id":0,"start_date":"2026-01-05"}]})", "transactions"},
        {R"({"transactions":[{"id":-1,"start_date":"2026-01-05"}]})", "transactions"},
        {R"({"transactions":[{"id":"7","start_date":"2026-01-05"}]})", "transactions"},
        {R"({"transactions":[{"id":1.5,"start_date":"2026-01-05"}]})", "transactions"},
        {R"({"transactions":[{"id":18446744073709551615,"start_date":"2026-01-05"}]})", "transactions"},
        {R"({"transactions":[{"id":null,"start_date":"2026-01-05"}]})", "transactions"},
        // after a record kept out, and with a fault of its own
        {R"({"transactions":[{"id":4,"start_date":"2026-02-30"},{"start_date":"2026-02-30"}]})", "transactions"},
        {R"({"accounts":[{"name":"Checking"}]})", "accounts"},
        {R"({"categories":[{"id":-3,"name":"Food"}]})", "categories"},
        {R"({"icons":[{"id":0,"name":"Cart","url":"builtin:cart"}]})", "icons"},
        {R"({"transaction_adjustments":[{"id":"9","transaction_id":4,"original_date":"2026-01-05"}]})",
            "transaction_adjustments"},
        {R"({"running_total_adjustments":[{"id":-2,"date":"2026-01-05","amount":3.0}]})", "running_total_adjustments"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.snapshot);
        const std::string why =
            "the snapshot's \"" + std::string(c.list) + "\" holds a record with no id of the service's";
        try {
            snapshotBudget(parseJson(c.snapshot));
            ADD_FAILURE() << "read";
        } catch (const ValueError& e) {
            EXPECT_EQ(std::string(e.what()), why);
        }
        const SyncReplyRead read = readSyncReply(std::string(R"({"etag":"e","snapshot":)") + c.snapshot + "}");
        EXPECT_EQ(read.snapshotRead, SnapshotRead::refused);
        EXPECT_EQ(read.snapshotRefusal, why);
    }
}

// A record that depends on one kept out follows it: a transaction's
// adjustments, an account's balances set. Nothing else is lost.
TEST(Sync, WhatDependsOnARefusedRecordIsKeptOutWithIt)
{
    const ServiceSnapshot theirs = snapshotBudget(parseJson(R"({
        "accounts":[{"id":1,"name":"Checking"},{"id":2,"name":"Odd","display_order":"x"}],
        "transactions":[{"id":10,"start_date":"2025-02-30","description":"Odd one"},
            {"id":11,"start_date":"2025-03-01","description":"Rent"}],
        "transaction_adjustments":[{"id":20,"transaction_id":10,"original_date":"2025-03-01"},
            {"id":21,"transaction_id":11,"original_date":"2025-03-01","amount":-5},
            {"id":22,"transaction_id":10,"original_date":"2025-04-01"}],
        "running_total_adjustments":[{"id":30,"account_id":2,"date":"2025-03-01","amount":1},
            {"id":31,"account_id":1,"date":"2025-03-01","amount":2},
            {"id":32,"account_id":0,"date":"2025-03-02","amount":3}]})"));
    EXPECT_EQ(refusedText(theirs),
        R"("Odd" (its display order is not a whole number); "Odd one" (its start date is not a real date))");
    const Budget& b = *theirs.budget;
    auto ids = [](const auto& records) {
        std::vector<int64_t> out;
        for (const auto& r : records)
            out.push_back(r.id);
        return out;
    };
    EXPECT_EQ(ids(b.accounts), std::vector<int64_t>({1}));
    EXPECT_EQ(ids(b.transactions), std::vector<int64_t>({11}));
    EXPECT_EQ(ids(b.transaction_adjustments), std::vector<int64_t>({21}));
    EXPECT_EQ(ids(b.running_total_adjustments), std::vector<int64_t>({31, 32}));
}

// The figures the store's projection followed to are those of one made
// anew from its budget, from late February to April 2025.
void expectFiguresAsMadeAnew(LocalStore& s)
{
    const BudgetProjection& followed = storeProjection(s);
    const BudgetProjection fresh = projectBudget(*s.budget);
    ASSERT_EQ(followed.scopes.size(), fresh.scopes.size());
    for (int64_t n = dayNumber(iso("2025-02-25")); n <= dayNumber(iso("2025-04-30")); ++n)
        for (uint32_t scope = 0; scope < fresh.scopes.size(); ++scope)
            ASSERT_EQ(projectedBalance(followed, scope, n), projectedBalance(fresh, scope, n)) << scope << " " << n;
}

// In place of each refused record the install keeps this device's record of
// that id, with its own adjustments or balances, or none where it holds
// none; the store's projection follows them as it follows an edit (an
// account kept remakes it, as an edit of one does), to the same figures as
// one made anew.
TEST(Sync, TheInstallKeepsOursOfEachRefusedRecord)
{
    Budget ours;
    ours.accounts = {account(1, "Checking"), account(2, "Savings")};
    Transaction odd = oneOff(10, "2025-03-05", -40, "Checking");
    odd.description = "Odd one";
    ours.transactions = {
        odd, oneOff(11, "2025-03-01", -900, "Checking"), series(12, "2025-01-15", "monthly", 2000, "Savings")};
    ours.transaction_adjustments = {adjustment(20, 10, "2025-03-05", "2025-03-07", true, -45)};
    ours.running_total_adjustments = {anchor(30, 2, "2025-03-01", 500)};
    struct Case {
        const char* savings;  // the snapshot's account 2
        std::vector<std::string> refused;
        std::set<int64_t> anchors;
        bool updated;  // the projection updated, not made anew
    };
    const Case cases[] = {{R"({"id":2,"name":"Savings"})", {R"("Odd one" kept)", R"("Theirs alone" out)"}, {31}, true},
        {R"({"id":2,"name":"Savings","display_order":"x"})",
            {R"("Savings" kept)", R"("Odd one" kept)", R"("Theirs alone" out)"}, {30}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.savings);
        LocalStorePtr s = storeWith(ours);
        (void)storeProjection(*s);
        const Json snapshot = parseJson(std::string(R"({"accounts":[{"id":1,"name":"Checking"},)") + c.savings + R"(],
            "transactions":[{"id":10,"start_date":"2025-02-30","description":"Odd one","account":"Checking"},
                {"id":11,"start_date":"2025-03-01","amount":-950,"description":"Rent","account":"Checking"},
                {"id":12,"start_date":"2025-01-15","amount":2000,"description":"Pay","account":"Savings",
                 "is_recurring":true,"recurring_period":"monthly"},
                {"id":13,"start_date":"2025-02-31","description":"Theirs alone","account":"Checking"}],
            "transaction_adjustments":[{"id":20,"transaction_id":10,"original_date":"2025-03-01"}],
            "running_total_adjustments":[{"id":31,"account_id":2,"date":"2025-03-02","amount":7}]})");
        ServiceSnapshot theirs = snapshotBudget(snapshot);
        auto made = std::make_shared<BudgetProjection>(projectBudget(*theirs.budget));
        const SnapshotInstalled installed = installSnapshot(*s, std::move(theirs), "v9", made);
        std::vector<std::string> kept;
        for (const RefusedRecord& r : installed.refused)
            kept.push_back(r.named.record + (r.keptOurs ? " kept" : " out"));
        EXPECT_EQ(kept, c.refused);
        const Budget& b = *s->budget;
        auto ids = [](const auto& records) {
            std::set<int64_t> out;
            for (const auto& r : records)
                out.insert(r.id);
            return out;
        };
        EXPECT_EQ(ids(b.accounts), std::set<int64_t>({1, 2}));
        EXPECT_EQ(ids(b.transactions), std::set<int64_t>({10, 11, 12}));
        EXPECT_EQ(b.transactions[*findTransaction(b, 11)].amount, -950);  // theirs where it reads
        EXPECT_EQ(b.transactions[*findTransaction(b, 10)].start_date, iso("2025-03-05"));
        ASSERT_EQ(ids(b.transaction_adjustments), std::set<int64_t>({20}));
        EXPECT_EQ(b.transaction_adjustments[0].new_date, iso("2025-03-07"));
        EXPECT_EQ(ids(b.running_total_adjustments), c.anchors);
        EXPECT_EQ(s->etag, "v9");
        // Nothing journaled: these are the service's ids, and nothing is sent.
        EXPECT_TRUE(s->journal.empty());
        EXPECT_EQ(storeProjection(*s).madeAt < s->change_count, c.updated);
        expectFiguresAsMadeAnew(*s);
    }
}

// The records of a budget in a line: each list's ids in order, an
// adjustment or a balance set with the transaction or account it is of and
// its amount.
std::string recordsLine(const Budget& b)
{
    std::ostringstream line;
    auto ids = [&](const char* list, const auto& records) {
        line << list;
        for (const auto& r : records)
            line << ' ' << r.id;
    };
    ids("accounts", b.accounts);
    ids("; transactions", b.transactions);
    line << "; adjustments";
    for (const TransactionAdjustment& a : b.transaction_adjustments)
        line << ' ' << a.id << '@' << a.transaction_id << '=' << a.amount;
    line << "; anchors";
    for (const RunningTotalAdjustment& r : b.running_total_adjustments)
        line << ' ' << r.id << '@' << r.account_id << '=' << r.amount;
    return line.str();
}

// Of what the snapshot kept out, ours of the id comes back beside what it
// depends on, and never beside the snapshot's record of its id: each list
// holds each id once, each adjustment's transaction and each balance's
// account are there. Where the snapshot holds the id under another
// transaction or account, the snapshot's record stays.
TEST(Sync, TheInstallKeepsEachIdOnceAndEveryRecordBesideWhatItDependsOn)
{
    struct Case {
        const char* what;
        const char* ours;
        const char* snapshot;
        const char* installed;
        std::vector<std::string> refused;
    };
    const Case cases[] = {{"a balance set of ours under a refused account, the snapshot's of its id under another",
                              R"({"accounts":[{"id":1,"name":"Checking"}],
             "running_total_adjustments":[{"id":7,"account_id":1,"date":"2025-03-01","amount":250.0}]})",
                              R"({"accounts":[{"id":1,"name":7},{"id":2,"name":"Savings"}],
             "running_total_adjustments":[{"id":7,"account_id":2,"date":"2025-03-01","amount":250.0}]})",
                              "accounts 2 1; transactions; adjustments; anchors 7@2=250", {"an account kept"}},
        {"an adjustment of ours under a refused transaction, the snapshot's of its id under another",
            R"({"transactions":[{"id":5,"start_date":"2025-03-01","amount":-10,"description":"Mine"}],
             "transaction_adjustments":[{"id":9,"transaction_id":5,"original_date":"2025-03-01","amount":-12}]})",
            R"({"transactions":[{"id":5,"start_date":"2025-02-30","amount":-10,"description":"Mine"},
                {"id":6,"start_date":"2025-03-02","amount":-20,"description":"Theirs"}],
             "transaction_adjustments":[{"id":9,"transaction_id":6,"original_date":"2025-03-02","amount":-25}]})",
            "accounts; transactions 6 5; adjustments 9@6=-25; anchors", {R"("Mine" kept)"}},
        {"ours of an id the snapshot kept out with a refused transaction, under one it installed",
            R"({"transactions":[{"id":5,"start_date":"2025-03-01","amount":-10,"description":"Mine"},
                {"id":6,"start_date":"2025-03-02","amount":-20,"description":"Shared"}],
             "transaction_adjustments":[{"id":9,"transaction_id":6,"original_date":"2025-03-02","amount":-22},
                {"id":10,"transaction_id":5,"original_date":"2025-03-01","amount":-11}]})",
            R"({"transactions":[{"id":5,"start_date":"2025-02-30","amount":-10,"description":"Mine"},
                {"id":6,"start_date":"2025-03-02","amount":-20,"description":"Shared"}],
             "transaction_adjustments":[{"id":9,"transaction_id":5,"original_date":"2025-03-01","amount":-15},
                {"id":11,"transaction_id":6,"original_date":"2025-03-09","amount":-30}]})",
            "accounts; transactions 6 5; adjustments 11@6=-30 9@6=-22 10@5=-11; anchors", {R"("Mine" kept)"}},
        {"ours of a refused id whose transaction or account the snapshot left out",
            R"({"accounts":[{"id":3,"name":"Old"}],
             "transactions":[{"id":6,"start_date":"2025-03-02","amount":-20,"description":"Gone"}],
             "transaction_adjustments":[{"id":9,"transaction_id":6,"original_date":"2025-03-02","amount":-22}],
             "running_total_adjustments":[{"id":7,"account_id":0,"date":"2025-03-01","amount":-3},
                {"id":8,"account_id":3,"date":"2025-03-01","amount":-4}]})",
            R"({"transaction_adjustments":[{"id":9,"transaction_id":6,"original_date":"2025-03-02",
                "new_date":"2025-02-30"}],
             "running_total_adjustments":[{"id":7,"account_id":0,"date":null,"amount":5},
                {"id":8,"account_id":3,"date":"2025-03-01","amount":1e300}]})",
            "accounts; transactions; adjustments; anchors 7@0=-3",
            {"a change to one day of a transaction out", "the balance set for all accounts kept",
                "the balance set for an account out"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocalStorePtr s = storeWith(*budgetFromJson(parseJson(c.ours)));
        (void)storeProjection(*s);
        ServiceSnapshot theirs = snapshotBudget(parseJson(c.snapshot));
        auto made = std::make_shared<BudgetProjection>(projectBudget(*theirs.budget));
        const SnapshotInstalled installed = installSnapshot(*s, std::move(theirs), "v9", made);
        EXPECT_EQ(recordsLine(*s->budget), c.installed);
        std::vector<std::string> kept;
        for (const RefusedRecord& r : installed.refused)
            kept.push_back(r.named.record + (r.keptOurs ? " kept" : " out"));
        EXPECT_EQ(kept, c.refused);
        expectFiguresAsMadeAnew(*s);
    }
}

// A reply's text is read straight into records, and only a text the quick
// parser leaves undecided (a repeated member, ill-formed UTF-8) goes through
// a document: both ways give what the document of the whole reply gives.
TEST(Sync, AReplyReadFromItsTextIsReadAsItsDocumentIs)
{
    const char* const replies[] = {R"({"etag":"e","snapshot":{"accounts":[{"id":1,"name":"A"}]},"mapping":{"a":[1]}})",
        R"({"snapshot":{"accounts":[{"id":1,"name":"A","name":"B"}],"meta":{"next_seq":[]}},"etag":"e"})",
        "{\"snapshot\":{\"categories\":[{\"id\":2,\"name\":\"C\xff\"}]},\"note\":\"\xfe\"}",
        R"({"snapshot":{"transactions":[{"id":7,"start_date":"2026-01-05","amount":"1"}]},"unchanged":false})",
        R"({"snapshot":{"accounts":[{"id":1,"name":{"first":"A"}}]}})", R"({"snapshot":[1],"etag":"e"})",
        R"({"unchanged":true,"etag":"e","etag":"f"})", R"([1,2])",
        R"({"snapshot":{"user":{"theme_preference":"dark"}}})"};
    for (const char* text : replies) {
        SCOPED_TRACE(text);
        const SyncReplyRead read = readSyncReply(text);
        Json whole = parseJson(text);
        std::optional<Json> snapshot;
        if (whole.is_object() && whole.contains("snapshot")) {
            snapshot = Json(whole["snapshot"]);
            whole.erase("snapshot");
        }
        EXPECT_EQ(read.members, whole);
        if (!snapshot || !snapshot->is_object()) {
            EXPECT_EQ(read.snapshotRead, SnapshotRead::none);
            continue;
        }
        try {
            const ServiceSnapshot theirs = snapshotBudget(*snapshot);
            ASSERT_EQ(read.snapshotRead, SnapshotRead::read);
            EXPECT_EQ(budgetToJson(*read.snapshot.budget), budgetToJson(*theirs.budget));
            EXPECT_EQ(read.snapshot.absent.theme, theirs.absent.theme);
            EXPECT_EQ(read.snapshot.absent.icons, theirs.absent.icons);
        } catch (const NewerFormatError&) {
            EXPECT_EQ(read.snapshotRead, SnapshotRead::newer);
        } catch (const ValueError& e) {
            EXPECT_EQ(read.snapshotRead, SnapshotRead::refused);
            EXPECT_EQ(read.snapshotRefusal, e.what());
        }
    }
    EXPECT_THROW(readSyncReply(R"({"snapshot":{}})"
                               " x"),
        ValueError);
}

TEST(Sync, RekeyGivesLocalIdsAndJournalsEverything)
{
    Budget b;
    b.accounts = {account(1, "A"), account(2, "B")};
    b.transactions = {oneOff(9, "2024-01-01", 1, "A")};
    b.user.selected_account_id = 2;
    LocalStorePtr s = storeWith(b);
    s->etag = "old";
    appendOp(*s, opDelete, entAccount, 77);
    rekeyForUpload(*s);
    EXPECT_EQ(s->budget->accounts[0].id, -1);
    EXPECT_EQ(s->budget->accounts[1].id, -2);
    EXPECT_EQ(s->budget->transactions[0].id, -3);
    EXPECT_EQ(s->budget->user.selected_account_id, -2);
    EXPECT_EQ(s->next_local, -4);
    EXPECT_EQ(seqs(*s), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(s->journal[3].op, opUpdate);
    EXPECT_EQ(s->journal[3].entity, entPrefs);
    EXPECT_EQ(s->journal[2].entity, entTransaction);
    EXPECT_EQ(opDataJson(s->journal[2])["id"], -3);
    EXPECT_EQ(s->etag, "");
    EXPECT_EQ(s->next_seq, 5);
}

TEST(Sync, RekeyOfMixedIdsLeavesEveryIdUnique)
{
    Budget b;
    b.accounts = {account(5, "A"), account(-1, "B"), account(6, "C")};
    b.categories = {Category{-2, "X", "", false, 0}, Category{3, "Y", "", false, 0}};
    b.icons = {CustomIcon{-6, "I", "builtin:tune", true}};
    b.transactions = {
        oneOff(7, "2024-01-01", 1, "A"), oneOff(-4, "2024-01-01", 1, "B"), oneOff(0, "2024-01-01", 1, "C")};
    b.transaction_adjustments = {adjustment(8, 7, "2024-01-01", "2024-01-01", false, 0),
        adjustment(-3, -4, "2024-01-01", "2024-01-01", false, 0)};
    b.running_total_adjustments = {
        anchor(2, 5, "2024-01-01", 1), anchor(-5, 6, "2024-01-01", 1), anchor(4, 0, "2024-01-01", 1)};
    b.user.default_account_id = 6;
    LocalStorePtr s = storeWith(b);
    rekeyForUpload(*s);
    const Budget& r = *s->budget;

    std::set<int64_t> seen;
    size_t count = 0;
    auto collect = [&](const auto& records) {
        for (const auto& x : records) {
            EXPECT_LE(x.id, 0);
            seen.insert(x.id);
            ++count;
        }
    };
    collect(r.accounts);
    collect(r.categories);
    collect(r.icons);
    collect(r.transactions);
    collect(r.transaction_adjustments);
    collect(r.running_total_adjustments);
    EXPECT_EQ(seen.size(), count);
    EXPECT_LT(s->next_local, *seen.begin());

    // Kept ids stay; references follow their records.
    EXPECT_EQ(r.accounts[1].id, -1);
    EXPECT_EQ(r.transactions[1].id, -4);
    EXPECT_EQ(r.transactions[2].id, 0);
    EXPECT_EQ(r.transaction_adjustments[0].transaction_id, r.transactions[0].id);
    EXPECT_EQ(r.transaction_adjustments[1].transaction_id, -4);
    EXPECT_EQ(r.running_total_adjustments[0].account_id, r.accounts[0].id);
    EXPECT_EQ(r.running_total_adjustments[1].account_id, r.accounts[2].id);
    EXPECT_EQ(r.running_total_adjustments[2].account_id, 0);
    EXPECT_EQ(r.user.default_account_id, r.accounts[2].id);
    EXPECT_EQ(s->journal.size(), 3u + 2 + 3 + 2 + 3 + 1);
}

TEST(Sync, MergeAddsWhatTheStoreLacks)
{
    Budget mine;
    mine.accounts = {account(1, "Checking", 3), account(2, "Savings", -1)};
    mine.categories = {Category{1, "Food", "", false, 0}};
    mine.running_total_adjustments = {anchor(1, 1, "2024-05-01", 1)};
    LocalStorePtr s = storeWith(mine);
    s->next_local = -10;

    Budget other;
    other.accounts = {account(50, "  Checking\t"), account(51, "Travel", 0), account(52, " "), account(53, "Travel")};
    other.categories = {
        Category{60, " Food ", "", false, 0}, Category{61, " Fun", "#00ff00", true, 4}, Category{62, "", "", false, 0}};
    Transaction demo = oneOff(70, "2024-01-01", 1, "Checking");
    demo.is_demo = true;
    Transaction blank = oneOff(71, "2024-01-01", 1, "Checking");
    blank.description = " \n";
    other.transactions = {oneOff(72, "2024-01-01", -5, "Travel"), demo, blank, oneOff(72, "2024-02-01", 7, "Checking")};
    TransactionAdjustment demoAdjustment = adjustment(82, 72, "2024-02-01", "2024-02-03", false, 0);
    demoAdjustment.is_demo = true;
    other.transaction_adjustments = {adjustment(80, 72, "2024-02-01", "2024-02-02", true, 9), demoAdjustment,
        adjustment(81, 70, "2024-01-01", "2024-01-02", false, 0)};
    other.running_total_adjustments = {anchor(90, 50, "2024-05-01", 250), anchor(91, 0, "2024-05-01", 3),
        anchor(92, 53, "2024-06-01", 4), anchor(93, 99, "2024-06-01", 5)};

    MergeCounts c = mergeBudget(*s, other);
    EXPECT_EQ(c.accountsAdded, 1);
    EXPECT_EQ(c.categoriesAdded, 1);
    EXPECT_EQ(c.transactionsAdded, 2);
    EXPECT_EQ(c.anchorsSet, 3);
    const Budget& r = *s->budget;

    ASSERT_EQ(r.accounts.size(), 3u);
    EXPECT_EQ(r.accounts[2].id, -10);
    EXPECT_EQ(r.accounts[2].name, "Travel");
    EXPECT_EQ(r.accounts[2].display_order, 4);
    ASSERT_EQ(r.categories.size(), 2u);
    EXPECT_EQ(r.categories[1].name, "Fun");
    EXPECT_EQ(r.categories[1].color, "#00ff00");
    EXPECT_TRUE(r.categories[1].hidden);
    EXPECT_EQ(r.categories[1].icon_id, 4);
    ASSERT_EQ(r.transactions.size(), 2u);
    EXPECT_EQ(r.transactions[0].id, -12);
    EXPECT_EQ(r.transactions[1].id, -13);

    // The adjustment follows the last transaction of its old id.
    ASSERT_EQ(r.transaction_adjustments.size(), 1u);
    EXPECT_EQ(r.transaction_adjustments[0].transaction_id, -13);
    EXPECT_EQ(r.transaction_adjustments[0].amount, 9);

    // The spaced "Checking" anchors the existing account (an update of its
    // anchor there); Travel's anchor goes to the added account.
    ASSERT_EQ(r.running_total_adjustments.size(), 3u);
    EXPECT_EQ(r.running_total_adjustments[0].amount, 250);
    EXPECT_EQ(r.running_total_adjustments[1].account_id, 0);
    EXPECT_EQ(r.running_total_adjustments[2].account_id, -10);

    std::vector<std::string> ops;
    for (const JournalOp& op : s->journal)
        ops.push_back(opKindName(op.op) + " " + entityName(op.entity) + " " + std::to_string(op.id));
    EXPECT_EQ(ops,
        (std::vector<std::string>{"create account -10", "create category -11", "create transaction -12",
            "create transaction -13", "create adjustment -14", "update anchor 1", "create anchor -15",
            "create anchor -16"}));
    EXPECT_TRUE(s->dirty);
}

// A device budget as the lenient reader makes it of a hand-edited or older
// data.json: a 30 February, a 31 April and a month 13 read as the zero date,
// an amount past the money range as it is.
Budget deviceBudgetWithFaults()
{
    return *budgetFromJson(parseJson(R"({
        "accounts":[{"id":1,"name":"Checking"}],
        "transactions":[
            {"id":1,"start_date":"2025-02-30","amount":-1250,"description":"Rent","account":"Checking"},
            {"id":2,"start_date":"2025-03-01","amount":1.7e308,"description":"Windfall","account":"Checking"},
            {"id":3,"start_date":"2025-03-01","amount":-40,"description":"Gym","account":"Checking",
             "is_recurring":true,"recurring_period":"monthly"}],
        "transaction_adjustments":[
            {"id":1,"transaction_id":1,"original_date":"2025-03-30","new_date":"2025-03-31"},
            {"id":2,"transaction_id":3,"original_date":"2025-04-31","new_date":"2025-04-02"},
            {"id":3,"transaction_id":3,"original_date":"2025-05-01","new_date":"2025-05-02","amount":-45}],
        "running_total_adjustments":[
            {"id":1,"account_id":1,"date":"2025-13-01","amount":100},
            {"id":2,"account_id":0,"date":"2025-03-01","amount":5}]})"));
}

// The budget the service would keep of the journal: each record an op
// sends, under an id of the service's.
Json serviceKept(const LocalStore& s)
{
    const std::pair<const char*, const char*> lists[] = {{"transaction", "transactions"},
        {"adjustment", "transaction_adjustments"}, {"anchor", "running_total_adjustments"}, {"account", "accounts"},
        {"category", "categories"}};
    Json kept = Json::object();
    int64_t id = 0;
    std::string sent;
    appendOpsText(sent, outgoingOps(s));
    for (const JsonNode& op : parseJson(sent))
        for (auto [entity, list] : lists)
            if (op["entity"] == entity && op["data"].is_object()) {
                Json record(op["data"]);
                record["id"] = ++id;
                kept[list].push_back(record);
            }
    return kept;
}

// Whatever the merge or the upload sends, the snapshot the service gives
// back of it must be one the snapshot check takes, or the account never
// syncs again; the rest of the budget still goes.
TEST(Sync, MergeAndUploadSendOnlyWhatTheSnapshotCheckTakes)
{
    LocalStorePtr merged = storeWith(Budget{});
    merged->budget->accounts = {account(7, "Checking")};
    const MergeCounts counts = mergeBudget(*merged, deviceBudgetWithFaults());
    EXPECT_EQ(counts.transactionsAdded, 1);
    EXPECT_EQ(counts.anchorsSet, 1);

    LocalStorePtr uploaded = storeWith(deviceBudgetWithFaults());
    rekeyForUpload(*uploaded);

    for (const LocalStore* s : {merged.get(), uploaded.get()}) {
        const Json kept = serviceKept(*s);
        SCOPED_TRACE(dumpJson(kept));
        EXPECT_EQ(refusedText(snapshotBudget(kept)), "");
        std::vector<std::string> descriptions;
        for (const JsonNode& t : kept["transactions"])
            descriptions.push_back(t["description"]);
        EXPECT_EQ(descriptions, std::vector<std::string>{"Gym"});
        ASSERT_EQ(kept["transaction_adjustments"].size(), 1u);
        EXPECT_EQ(kept["transaction_adjustments"][0]["amount"], -45);
        ASSERT_EQ(kept["running_total_adjustments"].size(), 1u);
        EXPECT_EQ(kept["running_total_adjustments"][0]["amount"], 5);
    }
}

// Each record held back is named for the user, and what stays on the
// device is exactly that: merged again, it adds nothing twice.
TEST(Sync, WhatIsHeldBackIsNamedAndStaysApart)
{
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"\"Rent\"", "its start date is not a real date"}, {"\"Windfall\"", "its amount is out of range"},
        {"a change to one day of \"Gym\"", "its original date is not a real date"},
        {"the balance set for \"Checking\"", "its date is not a real date"}};
    auto named = [](const std::vector<HeldBackRecord>& heldBack) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const HeldBackRecord& h : heldBack)
            out.emplace_back(h.record, h.reason);
        return out;
    };
    LocalStorePtr s = storeWith(Budget{});
    EXPECT_EQ(named(mergeBudget(*s, deviceBudgetWithFaults()).heldBack), expected);
    LocalStorePtr uploaded = storeWith(deviceBudgetWithFaults());
    EXPECT_EQ(named(rekeyForUpload(*uploaded)), expected);
    // The upload journals none of them, nor the change of a day of Rent, and
    // leaves them in the budget for the caller to set apart.
    EXPECT_EQ(uploaded->budget->transactions.size(), 3u);
    EXPECT_EQ(uploaded->journal.size(), 5u);  // Checking, Gym, its change, an anchor, the preferences

    auto ids = [](const auto& records) {
        std::vector<int64_t> out;
        for (const auto& r : records)
            out.push_back(r.id);
        return out;
    };
    Budget heldBack = deviceBudgetWithFaults();
    keepRecords(heldBack, RecordsKept::heldBack);
    EXPECT_EQ(ids(heldBack.transactions), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(ids(heldBack.transaction_adjustments), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(ids(heldBack.running_total_adjustments), (std::vector<int64_t>{1}));
    EXPECT_EQ(heldBack.accounts.size(), 1u);
    Budget sent = deviceBudgetWithFaults();
    keepRecords(sent, RecordsKept::sent);
    EXPECT_EQ(ids(sent.transactions), (std::vector<int64_t>{3}));
    EXPECT_EQ(ids(sent.transaction_adjustments), (std::vector<int64_t>{3}));
    EXPECT_EQ(ids(sent.running_total_adjustments), (std::vector<int64_t>{2}));

    // The change of a day of Gym stays too, but Gym went: merged again, it
    // has no transaction to go to.
    LocalStorePtr again = storeWith(Budget{});
    const MergeCounts counts = mergeBudget(*again, heldBack);
    EXPECT_EQ(counts.transactionsAdded + counts.anchorsSet, 0);
    EXPECT_TRUE(again->budget->transaction_adjustments.empty());
    EXPECT_EQ(named(counts.heldBack),
        (std::vector<std::pair<std::string, std::string>>{expected[0], expected[1], expected[3]}));
}

// A merge that takes the device budget in (as the program's merge does)
// journals the very ops and makes the very budget a merge of a copy makes,
// its ops holding the device's records where it held them; the device
// budget is left with what the merge held back, as keepRecords leaves it.
// Those ops outlive the device budget and stay as they were when the merged
// budget's records change.
TEST(Sync, MergeTakingTheDeviceBudgetInMakesWhatACopyMakes)
{
    Budget repeats;
    repeats.accounts = {account(30, "Checking")};
    repeats.transactions = {oneOff(72, "2024-02-01", 7, "Checking"), oneOff(73, "2024-03-01", 8, "Checking"),
        oneOff(72, "2024-04-01", 9, "Checking")};
    for (int i = 1; i <= 5; ++i)
        repeats.transaction_adjustments.push_back(adjustment(100 + i, 72, "2024-04-01", "2024-04-02", true, i));
    repeats.transaction_adjustments.push_back(adjustment(99, 73, "2024-03-01", "2024-03-05", false, 0));
    Budget demo = repeats;
    demo.transactions[1].is_demo = true;
    demo.transactions[2].description = " ";
    const std::pair<const char*, Budget> devices[] = {
        {"repeated adjustments of one occurrence", repeats},
        {"demonstration and blank records", demo},
        {"records held back", deviceBudgetWithFaults()},
        {"no records", Budget{}},
    };
    Budget mine;
    mine.accounts = {account(1, "Checking", 0)};
    mine.running_total_adjustments = {anchor(5, 1, "2024-05-01", 1)};
    // An op as the service is sent it, but for when it was recorded.
    auto opsOf = [](const LocalStore& s) {
        std::vector<std::string> ops;
        for (const JournalOp& op : s.journal) {
            std::string text;
            appendSentOpText(text, op, nullptr);
            ops.push_back(std::to_string(op.seq) + " " + text);
        }
        return ops;
    };
    for (const auto& [name, device] : devices) {
        SCOPED_TRACE(name);
        LocalStorePtr copied = storeWith(mine), taking = storeWith(mine);
        const MergeCounts byCopy = mergeBudget(*copied, device);
        Budget taken = device;
        const MergeCounts byTaking = mergeBudget(*taking, std::move(taken));
        EXPECT_EQ(byTaking.transactionsAdded, byCopy.transactionsAdded);
        EXPECT_EQ(byTaking.heldBack.size(), byCopy.heldBack.size());
        EXPECT_EQ(storeDataJson(*taking), storeDataJson(*copied));
        const std::vector<std::string> ops = opsOf(*copied);
        EXPECT_EQ(opsOf(*taking), ops);

        Budget heldBack = device;
        keepRecords(heldBack, RecordsKept::heldBack);
        EXPECT_EQ(storeDataJson(*storeWith(taken)), storeDataJson(*storeWith(heldBack)));
        taken = Budget{};
        for (size_t i = 0; i < taking->budget->transactions.size(); ++i)
            taking->budget->transactions[i].amount += 1000;
        for (size_t i = 0; i < taking->budget->transaction_adjustments.size(); ++i)
            taking->budget->transaction_adjustments[i].new_date = Date{2030, 1, 1};
        EXPECT_EQ(opsOf(*taking), ops);
    }
}

TEST(Sync, MergeKeepsOneAdjustmentPerOccurrence)
{
    Budget mine;
    mine.accounts = {account(1, "Checking", 0)};
    LocalStorePtr s = storeWith(mine);
    s->next_local = -10;

    Budget other;
    other.transactions = {oneOff(72, "2024-02-01", 7, "Checking"), oneOff(73, "2024-02-01", 8, "Checking")};
    other.transaction_adjustments = {adjustment(80, 72, "2024-02-01", "2024-02-02", true, 9),
        adjustment(81, 73, "2024-02-01", "2024-02-03", true, 10),
        adjustment(82, 72, "2024-02-01", "2024-02-04", true, 11, true)};
    mergeBudget(*s, other);

    // The later adjustment of the same occurrence replaces the earlier one.
    const auto& list = s->budget->transaction_adjustments;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].transaction_id, -10);
    EXPECT_EQ(list[0].amount, 11);
    EXPECT_TRUE(list[0].is_paid);
    EXPECT_EQ(formatIso(list[0].new_date), "2024-02-04");
    EXPECT_EQ(list[1].transaction_id, -11);
    EXPECT_EQ(list[1].amount, 10);
}

// A device budget may adjust one occurrence many times over; each merged
// record is written to the journal once, with its final values, so the
// merge's work does not grow with the repeats times the journal.
TEST(Sync, MergeJournalsEachAdjustmentOnceWithItsFinalValues)
{
    Budget mine;
    mine.accounts = {account(1, "Checking", 0)};
    mine.running_total_adjustments = {anchor(5, 1, "2024-05-01", 1)};
    LocalStorePtr s = storeWith(mine);
    s->next_local = -10;

    Budget other;
    other.accounts = {account(30, "Checking")};
    other.transactions = {oneOff(72, "2024-02-01", 7, "Checking"), oneOff(73, "2024-03-01", 8, "Checking")};
    constexpr int repeats = 40;
    for (int i = 1; i <= repeats; ++i)
        other.transaction_adjustments.push_back(adjustment(100 + i, 72, "2024-02-01", "2024-02-02", true, i));
    other.running_total_adjustments = {anchor(90, 30, "2024-05-01", 250), anchor(91, 30, "2024-05-01", 260)};

    const int32_t changes = s->change_count;
    MergeCounts c = mergeBudget(*s, other);
    EXPECT_EQ(c.transactionsAdded, 2);
    EXPECT_EQ(c.anchorsSet, 2);
    // Two transactions, one adjustment, two anchor sets, then the merge's
    // own mark.
    EXPECT_EQ(s->change_count - changes, 2 + 1 + 2 + 1);

    std::vector<std::string> ops;
    for (const JournalOp& op : s->journal)
        ops.push_back(opKindName(op.op) + " " + entityName(op.entity) + " " + std::to_string(op.id));
    EXPECT_EQ(ops,
        (std::vector<std::string>{
            "create transaction -10", "create transaction -11", "create adjustment -12", "update anchor 5"}));
    EXPECT_EQ(opDataJson(s->journal[2]).at("amount"), repeats);
    EXPECT_EQ(opDataJson(s->journal[3]).at("amount"), 260);
    ASSERT_EQ(s->budget->transaction_adjustments.size(), 1u);
    EXPECT_EQ(s->budget->transaction_adjustments[0].amount, repeats);
}

// An anchor of the other budget lands on the first anchor of its account and
// day, whether the open budget holds it (behind another of the same day) or
// the merge set it a moment before.
TEST(Sync, MergeSetsTheFirstAnchorOfEachAccountAndDay)
{
    Budget mine;
    mine.accounts = {account(1, "Checking", 0), account(2, "Savings", 1)};
    mine.running_total_adjustments = {
        anchor(5, 1, "2024-05-01", 1), anchor(6, 1, "2024-05-01", 2), anchor(7, 2, "2024-05-01", 3)};
    LocalStorePtr s = storeWith(mine);
    s->next_local = -10;

    Budget other;
    other.accounts = {account(30, "Savings"), account(31, "Checking")};
    other.running_total_adjustments = {anchor(90, 30, "2024-05-01", 250), anchor(91, 30, "2024-06-01", 260),
        anchor(92, 31, "2024-05-01", 270), anchor(93, 30, "2024-06-01", 280)};
    EXPECT_EQ(mergeBudget(*s, other).anchorsSet, 4);

    std::vector<std::string> anchors;
    for (const RunningTotalAdjustment& r : s->budget->running_total_adjustments)
        anchors.push_back(std::to_string(r.id) + " " + std::to_string(r.account_id) + " " + formatIso(r.date) + " "
            + std::to_string(int(r.amount)));
    EXPECT_EQ(anchors,
        (std::vector<std::string>{
            "5 1 2024-05-01 270", "6 1 2024-05-01 2", "7 2 2024-05-01 250", "-10 2 2024-06-01 280"}));
    std::vector<std::string> ops;
    for (const JournalOp& op : s->journal)
        ops.push_back(opKindName(op.op) + " " + entityName(op.entity) + " " + std::to_string(op.id));
    // The second set of the anchor made here rewrites its create.
    EXPECT_EQ(ops, (std::vector<std::string>{"update anchor 7", "create anchor -10", "update anchor 5"}));
    EXPECT_EQ(opDataJson(s->journal[1]).at("amount"), 280);
}

}  // namespace
