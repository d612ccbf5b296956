// Faults the store once had, each as the case that showed it: numbering
// that restarted under a pending journal, saves that tripped over a shared
// temporary name or lost the file's mode, damaged files that opened as
// empty budgets and were then overwritten, members dropped on save, ids and
// dates at their limits, and a failed save that left the two files from
// different saves.
#include "core/errors.h"
#include "model/budget_json.h"
#include "model/journal.h"
#include "model/store.h"
#include "model/store_sync.h"

#include "store_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <set>
#include <sys/stat.h>

using namespace qm;
using namespace qm::test;

namespace {

// Collects the bare names of the folder's direct entries, without recursing, into a sorted set, so
// a test can compare the whole folder at once and see that no temporary, staged or set-aside file
// is left beside data.json and journal.json.
std::set<std::string> namesIn(const TempFolder& dir)
{
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        out.insert(e.path().filename().string());
    return out;
}

// Keeps the permission, setuid, setgid and sticky bits (mask 07777). A path that cannot be stat'ed
// gives 0, which no expected mode such as 0600 or 0700 equals.
unsigned modeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

// A journal whose highest seq is 7, with a gap below it. The tests use it to check that numbering
// continues above the journal, not only from meta's next_seq.
const char* kJournalUpTo7 = R"([{"seq":3,"op":"update","entity":"prefs","id":0,"data":{},"at":1},)"
                            R"({"seq":7,"op":"delete","entity":"account","id":42,"data":null,"at":2}])";

}  // namespace

TEST(StoreFaults, NumberingStartsAboveThePendingJournal)
{
    struct Row {
        const char* name;
        std::string data;
        int32_t next_seq;
    };
    // Expected next_seq is the larger of meta's value and one past the journal's highest seq. With
    // no meta, or meta at 2, it is 7 + 1 = 8. With meta at 20 it stays 20.
    const Row rows[] = {{"no meta", "{}", 8}, {"meta behind the journal", R"({"meta":{"next_seq":2}})", 8},
        {"meta ahead", R"({"meta":{"next_seq":20}})", 20}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempFolder dir;
        writeText(dir.file("data.json"), r.data);
        writeText(dir.file("journal.json"), kJournalUpTo7);
        LocalStorePtr s = openStore(dir.path);
        EXPECT_EQ(s->next_seq, r.next_seq);
        // An edit made while a sync carries seq 3..7 survives its acknowledgement.
        appendOp(*s, opUpdate, entAccount, 5, Json::object());
        // Acknowledging up to seq 7 must drop ops 3 and 7 but keep the new edit. That only holds
        // if the edit was numbered above 7, so it is the single op left, with id 5.
        opsAfter(*s, 7);
        ASSERT_EQ(s->journal.size(), 1u);
        EXPECT_EQ(s->journal[0].id, 5);
    }
}

TEST(StoreFaults, SavesNeitherShareNorLeaveTemporariesAndKeepTheMode)
{
    {
        SCOPED_TRACE("a folder on the old fixed temporary name");
        TempFolder dir;
        // A directory sits on the fixed name journal.json.tmp, so a save that wrote there could
        // not replace it. The save must use another temporary name, succeed and clear dirty.
        std::filesystem::create_directory(dir.file("journal.json.tmp"));
        LocalStorePtr s = newLocalStore(dir.path);
        EXPECT_NO_THROW(saveStore(*s));
        EXPECT_FALSE(s->dirty);
    }
    {
        SCOPED_TRACE("stale temporaries are ignored and removed at opening");
        TempFolder dir;
        saveStore(*newLocalStore(dir.path));
        // Three leftovers: one on the fixed name, one tagged and holding a cut-off journal, and
        // one tagged and holding a transaction. Opening must neither load their contents nor keep
        // them.
        writeText(dir.file("data.json.tmp"), "");
        writeText(dir.file("journal.json.0123456789abcdef.tmp"), "[{\"seq\":");
        writeText(dir.file("data.json.fedcba9876543210.tmp"), "{\"transactions\":[{\"id\":-1}]}");
        LocalStorePtr s = openStore(dir.path);
        EXPECT_TRUE(s->budget->transactions.empty());
        EXPECT_EQ(namesIn(dir), (std::set<std::string>{"data.json", "journal.json"}));
    }
    {
        SCOPED_TRACE("an owner-only budget stays owner-only");
        TempFolder dir;
        writeText(dir.file("data.json"), "{}");
        writeText(dir.file("journal.json"), "[]");
        ::chmod(dir.file("data.json").c_str(), 0600);
        ::chmod(dir.file("journal.json").c_str(), 0600);
        LocalStorePtr s = openStore(dir.path);
        // An edit gives the save something to write, so both files are replaced. The replacements
        // must keep the owner-only mode set above.
        appendOp(*s, opUpdate, entPrefs, 0, userToJson(s->budget->user));
        saveStore(*s);
        EXPECT_EQ(modeOf(dir.file("data.json")), 0600u);
        EXPECT_EQ(modeOf(dir.file("journal.json")), 0600u);
    }
}

TEST(StoreFaults, DamagedFilesAreRefusedAndLeftAlone)
{
    struct Row {
        const char* file;
        const char* text;
    };
    // Each row has the wrong top-level shape or a member of the wrong type. Opening must throw
    // ValueError instead of yielding an empty budget, and leave the file's bytes exactly as
    // written.
    const Row rows[] = {{"data.json", "[]"}, {"data.json", "null"}, {"data.json", "\"budget\""},
        {"data.json", R"({"transactions":{"id":-1}})"}, {"data.json", R"({"accounts":7})"},
        {"data.json", R"({"user":[]})"}, {"journal.json", "{}"}, {"journal.json", "null"}, {"journal.json", "3"},
        {"journal.json", R"([{"seq":1,"op":"create"},7])"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.file) + " " + r.text);
        TempFolder dir;
        writeText(dir.file(r.file), r.text);
        EXPECT_THROW(openStore(dir.path), ValueError);
        EXPECT_EQ(readText(dir.file(r.file)), r.text);
    }
}

TEST(StoreFaults, UnknownMembersSurviveASave)
{
    TempFolder dir;
    // The misspelled key is deliberately unknown. It and "extra" must come back unchanged after a
    // save, and the store's own next_local in meta must not displace them.
    const std::string data = R"({"accounts":[],"transacxions":[{"id":-4,"amount":-12.5}],"user":{},)"
                             R"("extra":{"a":[1,2]},"meta":{"next_local":-5}})";
    writeText(dir.file("data.json"), data);
    LocalStorePtr s = openStore(dir.path);
    appendOp(*s, opUpdate, entPrefs, 0, userToJson(s->budget->user));
    saveStore(*s);
    Json saved = parseJson(readText(dir.file("data.json")));
    EXPECT_EQ(saved["transacxions"], parseJson(R"([{"id":-4,"amount":-12.5}])"));
    EXPECT_EQ(saved["extra"], parseJson(R"({"a":[1,2]})"));
    // In the parsed order, meta must be the last member of the saved object.
    EXPECT_EQ(std::prev(saved.end()).key(), "meta");
    // Reopening the saved files must give the same data text as the store that wrote them.
    EXPECT_EQ(storeDataJson(*openStore(dir.path)), storeDataJson(*s));
}

TEST(StoreFaults, IdsAndDatesAtTheirLimits)
{
    {
        SCOPED_TRACE("a record id of INT64_MIN");
        TempFolder dir;
        writeText(dir.file("data.json"), R"({"transactions":[{"id":-9223372036854775808}]})");
        LocalStorePtr s = openStore(dir.path);
        // Loading a record with id INT64_MIN leaves next_local at INT64_MIN. nextLocalId then
        // throws instead of going below the lowest int64.
        EXPECT_EQ(s->next_local, INT64_MIN);
        EXPECT_THROW(nextLocalId(*s), ValueError);
    }
    {
        SCOPED_TRACE("rekeying with no room below the lowest id");
        LocalStorePtr s = newLocalStore("");
        Transaction low, server;
        low.id = INT64_MIN;
        server.id = 77;
        s->budget->transactions = {low, server};
        appendOp(*s, opCreate, entTransaction, INT64_MIN, transactionToJson(low));
        // The server-side id 77 needs a local id below the lowest one, and INT64_MIN leaves none.
        // Rekeying throws and leaves the records and the one journal op as they were.
        EXPECT_THROW(rekeyForUpload(*s), ValueError);
        EXPECT_EQ(s->budget->transactions[1].id, 77);  // untouched
        EXPECT_EQ(s->journal.size(), 1u);
    }
    {
        SCOPED_TRACE("rekeying just above the limit");
        LocalStorePtr s = newLocalStore("");
        Transaction low, server;
        low.id = INT64_MIN + 2;
        server.id = 77;
        s->budget->transactions = {low, server};
        rekeyForUpload(*s);
        // Worked example: the lowest id is INT64_MIN + 2, so record 77 is rekeyed to INT64_MIN + 1
        // and next_local is left at INT64_MIN. There, as in the first block, nextLocalId throws.
        EXPECT_EQ(s->budget->transactions[1].id, INT64_MIN + 1);
        EXPECT_EQ(s->next_local, INT64_MIN);
        EXPECT_THROW(nextLocalId(*s), ValueError);
    }
    // Dates with a sign, a year of zero, or a three-digit year must survive open, save and reopen,
    // with equal budget JSON both times.
    for (const char* day : {"-025-01-01", "0000-03-01", "-001-12-31", "+202-01-05"}) {
        SCOPED_TRACE(std::string("a start date of ") + day);
        TempFolder dir;
        writeText(dir.file("data.json"), std::string(R"({"transactions":[{"id":1,"start_date":")") + day + "\"}]}");
        LocalStorePtr first = openStore(dir.path);
        saveStore(*first);
        LocalStorePtr second = openStore(dir.path);
        EXPECT_EQ(budgetToJson(*second->budget), budgetToJson(*first->budget));
    }
}

TEST(StoreFaults, FailedSaveLeavesBothFilesOld)
{
    TempFolder dir;
    LocalStorePtr s = newLocalStore(dir.path);
    saveStore(*s);
    const std::string oldData = readText(dir.file("data.json"));
    Transaction t;
    t.id = nextLocalId(*s);
    s->budget->transactions.push_back(t);
    appendOp(*s, opCreate, entTransaction, t.id, transactionToJson(t));
    // A non-empty folder where the journal goes: it cannot be replaced.
    std::filesystem::remove(dir.file("journal.json"));
    // With a non-empty folder at journal.json the save throws IOError. The store stays dirty,
    // data.json keeps its old bytes so both files still come from the same save, and no temporary
    // remains.
    std::filesystem::create_directories(dir.file("journal.json/x"));
    EXPECT_THROW(saveStore(*s), IOError);
    EXPECT_TRUE(s->dirty);
    EXPECT_EQ(readText(dir.file("data.json")), oldData);
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"data.json", "journal.json"}));

    // Once the folder is gone the same store saves normally, and both files match the store's own
    // serialized texts.
    std::filesystem::remove_all(dir.file("journal.json"));
    saveStore(*s);
    EXPECT_FALSE(s->dirty);
    EXPECT_EQ(readText(dir.file("journal.json")), storeJournalJson(*s));
    EXPECT_EQ(readText(dir.file("data.json")), storeDataJson(*s));
}

// A newer version's budget is refused whole rather than read with its new
// parts as defaults, which the next save would write back as losses.
TEST(StoreFaults, NewerBudgetsAreRefusedWithTheirFilesUntouched)
{
    struct Row {
        const char* file;
        const char* text;
        const char* names;  // in the reason
    };
    // Data rows are paired with an empty journal "[]" and journal rows with an empty budget "{}",
    // so only the row's file can cause the refusal. Any other exception type escapes the catch and
    // fails the test.
    const Row rows[] = {
        {"data.json", R"({"transactions":[{"id":4,"amount":{"value":3100,"currency":"EUR"}}]})",
            "\"amount\" of transaction 4 holds an object"},
        {"data.json", R"({"accounts":[{"id":1,"name":["a","b"]}]})", "\"name\" of account 1 holds a list"},
        {"data.json", R"({"running_total_adjustments":[{"date":{"y":2025}}]})", "\"date\" of anchor"},
        {"data.json", R"({"user":{"theme_preference":{"mode":"dark"}}})", "\"theme_preference\" of the preferences"},
        {"data.json", R"({"meta":{"next_seq":{"n":3}}})", "\"next_seq\" of \"meta\""},
        {"journal.json", R"([{"seq":1,"op":"archive","entity":"goal","id":3,"data":null,"at":1}])", "\"archive\""},
        {"journal.json", R"([{"seq":1,"op":"create","entity":"goal","id":3,"data":{},"at":1}])", "\"goal\""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        TempFolder dir;
        const bool data = std::string(r.file) == "data.json";
        writeText(dir.file("data.json"), data ? r.text : "{}");
        writeText(dir.file("journal.json"), data ? "[]" : r.text);
        try {
            openStore(dir.path);
            ADD_FAILURE() << "opened";
        } catch (const NewerBudgetError& e) {
            // The error must name the refused file, and its reason must contain the row's text.
            // The checks after the try show that nothing was written or left beside the two files.
            EXPECT_EQ(e.file, r.file);
            EXPECT_NE(e.reason.find(r.names), std::string::npos) << e.reason;
        }
        EXPECT_EQ(readText(dir.file(r.file)), r.text);
        EXPECT_EQ(namesIn(dir), (std::set<std::string>{"data.json", "journal.json"}));
    }
}

TEST(StoreFaults, UnknownRecordMembersSurviveAnEditAndASave)
{
    TempFolder dir;
    // The same three unknown members, holding a number, a list and an object, are added to every
    // record kind and to user and meta.
    const Json unknown = parseJson(R"({"goal_id":9,"tags":["rent"],"note":{"by":"ann"}})");
    Json doc = Json::object();
    // Parses one record and overlays each unknown member onto it; a member of the same name would
    // be overwritten.
    auto with = [&](const char* record) {
        Json j = parseJson(record);
        for (auto it = unknown.begin(); it != unknown.end(); ++it)
            j[it.key()] = it.value();
        return j;
    };
    doc["accounts"] = Json::array({with(R"({"id":1,"name":"Bank"})")});
    doc["categories"] = Json::array({with(R"({"id":2,"name":"Home"})")});
    doc["icons"] = Json::array({with(R"({"id":3,"name":"i","url":"builtin:home"})")});
    doc["transactions"] = Json::array({with(R"({"id":4,"start_date":"2025-01-01","amount":-5,"description":"a"})")});
    doc["transaction_adjustments"] = Json::array({with(R"({"id":5,"transaction_id":4,"original_date":"2025-01-01"})")});
    doc["running_total_adjustments"] = Json::array({with(R"({"id":6,"date":"2025-01-01","amount":10})")});
    doc["user"] = with(R"({"theme_preference":"dark"})");
    doc["meta"] = with(R"({"next_local":-9})");
    writeText(dir.file("data.json"), dumpJson(doc));
    LocalStorePtr s = openStore(dir.path);
    // An edit of the transaction carries its unknown members to the service too.
    Transaction& t = s->budget->transactions[0];
    t.description = "edited";
    appendOp(*s, opUpdate, entTransaction, t.id, transactionToJson(t));
    saveStore(*s);
    Json saved = parseJson(readText(dir.file("data.json")));
    EXPECT_EQ(saved["transactions"][0]["description"], "edited");
    for (const char* list :
        {"accounts", "categories", "icons", "transactions", "transaction_adjustments", "running_total_adjustments"})
        for (auto it = unknown.begin(); it != unknown.end(); ++it)
            EXPECT_EQ(saved[list][0][it.key()], it.value()) << list << " " << it.key();
    for (auto it = unknown.begin(); it != unknown.end(); ++it) {
        EXPECT_EQ(saved["user"][it.key()], it.value()) << it.key();
        EXPECT_EQ(saved["meta"][it.key()], it.value()) << it.key();
        // The journal op built from the edited transaction must carry the unknown members too, so
        // they reach the service along with the edit.
        EXPECT_EQ(opDataJson(s->journal[0])[it.key()], it.value()) << it.key();
    }
    EXPECT_EQ(storeDataJson(*openStore(dir.path)), storeDataJson(*s));
}

// A "<data>.<tag>.next" completes a save only when it holds a budget: a
// copied or synced folder can bring one that holds anything.
TEST(StoreFaults, AStrayCommitNeverReplacesTheBudget)
{
    // A staged data file with a tag. The journal.json.<tag>.tmp written below is the journal
    // staged with it, so the two together look like a save that stopped midway.
    const std::string next = "data.json.00000000000000aa.next";
    struct Row {
        const char* name;
        const char* stray;  // nullptr: a folder
        bool completes;
    };
    const Row rows[] = {{"eight bytes of garbage", "\x01\xff garbag", false}, {"empty", "", false},
        {"JSON that is not a budget", "[1,2]", false}, {"a folder", nullptr, false},
        {"a budget", R"({"transactions":[{"id":-3,"start_date":"2025-01-01"}]})", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempFolder dir;
        const std::string good = R"({"transactions":[{"id":-1,"start_date":"2025-01-01"}]})";
        writeText(dir.file("data.json"), good);
        writeText(dir.file("journal.json"), "[]");
        writeText(dir.file("journal.json.00000000000000aa.tmp"), R"([{"seq":1,"op":"delete","entity":"account"}])");
        if (r.stray)
            writeText(dir.file(next.c_str()), r.stray);
        else
            std::filesystem::create_directory(dir.file(next.c_str()));
        LocalStorePtr s = openStore(dir.path);
        ASSERT_EQ(s->budget->transactions.size(), 1u);
        EXPECT_EQ(s->budget->transactions[0].id, r.completes ? -3 : -1);
        EXPECT_EQ(s->journal.size(), r.completes ? 1u : 0u);
        if (r.completes) {
            EXPECT_EQ(namesIn(dir), (std::set<std::string>{"data.json", "journal.json"}));
        } else {
            EXPECT_EQ(readText(dir.file("data.json")), good);
            EXPECT_EQ(namesIn(dir),
                (std::set<std::string>{"data.json", "journal.json", "data.json.00000000000000aa.set-aside"}));
        }
    }
}

// A folder where data.json belongs made the first save fail after its point
// of no return and every later opening with it.
TEST(StoreFaults, AFolderInPlaceOfAFileIsADamagedBudget)
{
    for (const char* name : {"data.json", "journal.json"}) {
        SCOPED_TRACE(name);
        TempFolder dir;
        // Opening must throw StoreShapeError naming that file, not treat the folder as a missing
        // file.
        std::filesystem::create_directory(dir.file(name));
        try {
            openStore(dir.path);
            ADD_FAILURE() << "opened";
        } catch (const StoreShapeError& e) {
            EXPECT_EQ(e.file, name);
        }
        LocalStorePtr s = newLocalStore(dir.path);
        markDirty(*s);
        // A save fails with IOError and writes nothing: only the empty folder remains, and later
        // openings still refuse.
        EXPECT_THROW(saveStore(*s), IOError);
        EXPECT_EQ(namesIn(dir), (std::set<std::string>{name}));
        EXPECT_TRUE(std::filesystem::is_empty(dir.file(name)));
        EXPECT_THROW(openStore(dir.path), StoreShapeError);
        // What an older version's failed save left: a whole commit that the
        // folder keeps from landing. Still the same refusal, nothing moved.
        writeText(dir.file("data.json.00000000000000cc.next"), "{}");
        EXPECT_THROW(openStore(dir.path), StoreShapeError);
        EXPECT_EQ(namesIn(dir), (std::set<std::string>{name, "data.json.00000000000000cc.next"}));
    }
}

// Budgets were readable by every local user under the usual umask.
TEST(StoreFaults, NewFoldersAndFilesAreTheOwnersAndOldModesStay)
{
    // The umask is set process-wide to 022, under which plain creation would give 0755 folders and
    // 0644 files. The test expects 0700 and 0600 for whatever the save creates, then restores the
    // umask at its end.
    const mode_t oldMask = ::umask(022);
    TempFolder dir;
    const std::string folder = dir.path + "/cfg/quenmrk/budgets/local";
    saveStore(*newLocalStore(folder));
    for (const std::string& f :
        {dir.path + "/cfg", dir.path + "/cfg/quenmrk", dir.path + "/cfg/quenmrk/budgets", folder})
        EXPECT_EQ(modeOf(f), 0700u) << f;
    EXPECT_EQ(modeOf(folder + "/data.json"), 0600u);
    EXPECT_EQ(modeOf(folder + "/journal.json"), 0600u);

    ::chmod(folder.c_str(), 0755);
    ::chmod((folder + "/data.json").c_str(), 0644);
    LocalStorePtr s = openStore(folder);
    markDirty(*s);
    saveStore(*s);
    EXPECT_EQ(modeOf(folder), 0755u);
    EXPECT_EQ(modeOf(folder + "/data.json"), 0644u);
    EXPECT_EQ(modeOf(folder + "/journal.json"), 0600u);
    ::umask(oldMask);
}
