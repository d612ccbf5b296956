// The journal's text read straight into records must give what its document
// gives, op for op, and write back the very bytes the document form wrote:
// the stored file and the upload are the same whichever way an op's data is
// held.
#include "../../bench/heavy_budget.h"
#include "core/json.h"
#include "model/budget_json.h"
#include "model/store.h"
#include "model/store_sync.h"
#include "model/store_text_internal.h"
#include "store_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

using namespace qm;

namespace {

// The journal as the document form held it: every op's data its document.
OpList asDocuments(const OpList& journal)
{
    OpList out;
    for (const JournalOp& op : journal) {
        JournalOp copy = op;
        if (op.data)
            copy.data = OpData::of(std::make_shared<const Json>(opDataJson(op)));
        out.push_back(std::move(copy));
    }
    return out;
}

std::string journalText(const OpList& journal)
{
    std::string out;
    appendJournalText(out, journal);
    return out;
}

bool heldAsRecord(const JournalOp& op) { return op.data && !op.data.get_if<JsonPtr>(); }

LocalStorePtr readDirectly(const std::string& text)
{
    LocalStorePtr s = newLocalStore("");
    readJournalText(*s, text);
    return s;
}

LocalStorePtr readAsDocument(const std::string& text)
{
    LocalStorePtr s = newLocalStore("");
    readJournalDocument(*s, parseJson(text));
    return s;
}

std::string uploadText(const OpList& ops, int64_t iconId, const std::string& iconName)
{
    OutgoingOps out;
    out.ops = ops;
    out.iconNames[iconId] = iconName;
    std::string text;
    appendOpsText(text, out, 0, SIZE_MAX);
    return text;
}

Transaction sampleTransaction()
{
    Transaction t;
    t.id = -7;
    t.start_date = Date{2024, 2, 29};
    t.has_end_date = true;
    t.end_date = Date{2026, 12, 31};
    t.amount = -1234.56;
    t.description = "Rent \"flat\" \\ 4\n\x01 é";
    t.category = "Housing";
    t.account = "Checking";
    t.is_recurring = true;
    t.recurring_period = "nth_1_months";
    t.icon_id = -19;
    return t;
}

// A transaction's stored text with one member's value replaced, or, with
// `value` empty, left out.
std::string transactionWith(const std::string& key, const std::string& value)
{
    Json doc = transactionToJson(sampleTransaction());
    std::string text;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (it.key() == key && value.empty())
            continue;
        text += (text.empty() ? "{\"" : ",\"") + it.key() + "\":" + (it.key() == key ? value : dumpJson(it.value()));
    }
    return text + "}";
}

std::string opText(const char* entity, const std::string& data)
{
    return std::string(R"({"seq":3,"op":"update","entity":")") + entity + R"(","id":-7,"data":)" + data
        + R"(,"at":1700000000.25})";
}

// Every form an op's data may take, in the text the document writer gives
// (so the text is also what must be written back). A record is held only
// where its writer gives that very text; everything else stays a document.
TEST(JournalText, DirectReaderAgreesWithTheDocumentReader)
{
    const std::string tx = dumpJson(transactionToJson(sampleTransaction()));
    const std::string txOpen = tx.substr(0, tx.size() - 1);
    TransactionAdjustment adjustment;
    adjustment.id = -8;
    adjustment.transaction_id = -7;
    adjustment.original_date = Date{2025, 1, 31};
    adjustment.new_date = Date{2025, 2, 3};
    adjustment.is_paid = true;
    RunningTotalAdjustment anchor;
    anchor.id = -9;
    anchor.account_id = -12;
    anchor.date = Date{2025, 3, 1};
    anchor.amount = 0.1;
    Account account;
    account.id = -12;
    account.name = "Checking";
    account.display_order = 0;
    Category category;
    category.id = -1;
    category.name = "Food";
    category.icon_id = -19;
    User user;
    user.theme_preference = "dark";
    user.email = "a@b.example";
    struct Row {
        const char* name;
        const char* entity;
        std::string data;
        bool record;
    };
    const Row rows[] = {
        {"every member set", "transaction", tx, true},
        {"kept plain members after the known", "transaction",
            txOpen + R"(,"tags":"x","weight":1.5,"big":18446744073709551615,"gone":null,"on":true})", true},
        {"kept member holding an object", "transaction", txOpen + R"(,"source":{"bank":"y"}})", false},
        {"kept member holding a list", "transaction", txOpen + R"(,"tags":["a"]})", false},
        {"kept member before a known one", "transaction", R"({"x":1,)" + tx.substr(1), false},
        {"members out of order", "transaction",
            R"({"start_date":"2024-02-29","id":-7)" + tx.substr(tx.find(",\"end_date\"")), false},
        {"a member left out", "transaction", transactionWith("is_demo", ""), false},
        // Read as its document reads it: the last value in the first place.
        {"a member twice", "transaction", txOpen + R"(,"amount":5.0})", true},
        {"whole amount", "transaction", transactionWith("amount", "5"), false},
        {"amount of minus zero", "transaction", transactionWith("amount", "-0.0"), true},
        {"large amount", "transaction", transactionWith("amount", "1e+300"), true},
        {"smallest amount", "transaction", transactionWith("amount", "5e-324"), true},
        {"amount as text", "transaction", transactionWith("amount", "\"12\""), false},
        {"null amount", "transaction", transactionWith("amount", "null"), false},
        {"null description", "transaction", transactionWith("description", "null"), false},
        {"null category", "transaction", transactionWith("category", "null"), true},
        {"empty category", "transaction", transactionWith("category", "\"\""), false},
        {"icon id zero", "transaction", transactionWith("icon_id", "0"), false},
        {"icon id null", "transaction", transactionWith("icon_id", "null"), true},
        {"id beyond int64", "transaction", transactionWith("id", "18446744073709551615"), false},
        {"id as a float", "transaction", transactionWith("id", "-7.0"), false},
        {"date that does not read", "transaction", transactionWith("start_date", "\"2025-02-30\""), false},
        {"the zero date", "transaction", transactionWith("start_date", "\"0000-00-00\""), true},
        {"date of a five-digit year", "transaction", transactionWith("start_date", "\"12024-01-01\""), false},
        {"null end date", "transaction", transactionWith("end_date", "null"), true},
        {"flag as a number", "transaction", transactionWith("is_demo", "0"), false},
        {"repeating without a rule", "transaction", transactionWith("recurring_period", "null"), false},
        {"adjustment without its amount", "adjustment", dumpJson(adjustmentToJson(adjustment)), true},
        {"adjustment with its amount", "adjustment",
            [&] {
                TransactionAdjustment a = adjustment;
                a.has_amount = true;
                a.amount = -20.5;
                return dumpJson(adjustmentToJson(a));
            }(),
            true},
        {"adjustment whose new date is the zero date", "adjustment",
            R"({"id":-8,"transaction_id":-7,"original_date":"2025-01-31","new_date":"0000-00-00","amount":null,)"
            R"("is_paid":false,"is_deleted":false,"is_demo":false})",
            false},
        {"anchor", "anchor", dumpJson(anchorToJson(anchor)), true},
        {"account", "account", dumpJson(accountToJson(account)), true},
        {"account of no order", "account",
            R"({"id":-12,"name":"Checking","account_type":null,"color":null,)"
            R"("display_order":-1,"mask":null})",
            false},
        {"category", "category", dumpJson(categoryToJson(category)), true},
        {"preferences", "prefs", dumpJson(userToJson(user)), true},
        {"preferences of an unknown theme", "prefs",
            [&] {
                Json doc = userToJson(user);
                doc["theme_preference"] = "blue";
                return dumpJson(doc);
            }(),
            false},
        {"another kind's record", "account", dumpJson(categoryToJson(category)), false},
        {"empty object", "category", "{}", false},
        {"a text", "transaction", R"("edited")", false},
        {"a list", "prefs", "[1,2]", false},
        {"null", "account", "null", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string text = "[" + opText(r.entity, r.data) + "," + opText(r.entity, r.data) + "]";
        LocalStorePtr direct = readDirectly(text), document = readAsDocument(text);
        ASSERT_EQ(direct->journal.size(), 2u);
        ASSERT_EQ(document->journal.size(), 2u);
        const JournalOp &a = direct->journal[0], &b = document->journal[0];
        EXPECT_EQ(heldAsRecord(a), r.record);
        EXPECT_EQ(heldAsRecord(b), r.record);
        EXPECT_EQ(a.op, opUpdate);
        EXPECT_EQ(a.id, -7);
        EXPECT_EQ(a.at, 1700000000.25);
        EXPECT_EQ(opToJson(a), opToJson(b));
        EXPECT_EQ(dumpJson(opDataJson(a)), dumpJson(parseJson(r.data)));
        // Written back, as the document form wrote it: a text in that form
        // comes back byte for byte.
        const std::string written = journalText(direct->journal);
        EXPECT_EQ(written, journalText(document->journal));
        EXPECT_EQ(written, journalText(asDocuments(direct->journal)));
        EXPECT_EQ(written, dumpJson(parseJson(text)));
        EXPECT_EQ(uploadText(direct->journal, -19, "home"), uploadText(asDocuments(direct->journal), -19, "home"));
    }
}

// A journal of more than one piece of the file, whose ops' data go both
// ways, some of it read again from the file across a piece's end.
TEST(JournalText, FileReadInPiecesGivesTheSameOps)
{
    std::string text = "[";
    const std::string exact = dumpJson(transactionToJson(sampleTransaction()));
    size_t documents = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string data = exact;
        if (i % 7 == 3)
            data = transactionWith("amount", std::to_string(i));
        else if (i % 11 == 5)
            data = exact.substr(0, exact.size() - 1) + R"(,"source":{"n":[)" + std::to_string(i) + "]}}";
        documents += data != exact;
        text += (i ? "," : "") + opText("transaction", data);
    }
    text += "]";
    ASSERT_GT(text.size(), size_t(3) << 17);
    test::TempFolder dir;
    test::writeText(dir.file("journal.json"), text);
    LocalStorePtr s = newLocalStore(dir.path);
    readJournalFile(*s, dir.file("journal.json"));
    LocalStorePtr document = readAsDocument(text);
    ASSERT_EQ(s->journal.size(), 3000u);
    size_t records = 0;
    for (size_t i = 0; i < s->journal.size(); ++i) {
        records += heldAsRecord(s->journal[i]);
        ASSERT_EQ(opToJson(s->journal[i]), opToJson(document->journal[i])) << i;
    }
    EXPECT_EQ(records, 3000u - documents);
    EXPECT_EQ(journalText(s->journal), text);
}

// A merge journals every record it adds as the record itself; the journal
// it leaves, saved and opened again, is the text the document form wrote,
// and the records read back are held as records.
TEST(JournalText, MergedJournalIsWrittenAsTheDocumentFormWroteIt)
{
    Budget device = bench::heavyBudget(1);
    device.transactions[3].unknown_members = std::make_shared<const Json>(parseJson(R"({"tag":"x","n":2})"));
    device.transactions[4].icon_id = -19;  // an icon the seeded budget holds
    test::TempFolder dir;
    LocalStorePtr s = newLocalStore(dir.path);
    seedStore(*s);
    mergeBudget(*s, device);
    ASSERT_GT(s->journal.size(), 10000u);
    for (const JournalOp& op : s->journal)
        ASSERT_TRUE(heldAsRecord(op)) << op.seq;
    const std::string written = journalText(s->journal);
    EXPECT_EQ(written, journalText(asDocuments(s->journal)));
    EXPECT_EQ(uploadText(s->journal, -19, "piggy"), uploadText(asDocuments(s->journal), -19, "piggy"));
    saveStore(*s);
    LocalStorePtr back = openStore(dir.path);
    ASSERT_EQ(back->journal.size(), s->journal.size());
    size_t records = 0;
    for (const JournalOp& op : back->journal)
        records += heldAsRecord(op);
    EXPECT_EQ(records, back->journal.size());
    EXPECT_EQ(journalText(back->journal), written);
    EXPECT_EQ(storeJournalJson(*back), written);
}

}  // namespace
