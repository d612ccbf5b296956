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

#include <exception>
#include <functional>
#include <ostream>
#include <string>
#include <typeinfo>
#include <variant>

using namespace qm;

namespace {

// The journal as the document form held it: every op's data its document.
OpList asDocuments(const OpList& journal)
{
    // Copies the journal with each op's data held again as a shared Json document built from
    // opDataJson; ops without data are copied unchanged. Writers are fed both forms and must give
    // the same bytes.
    OpList out;
    for (const JournalOp& op : journal) {
        JournalOp copy = op;
        if (op.data)
            copy.data = OpData::of(std::make_shared<const Json>(opDataJson(op)));
        out.push_back(std::move(copy));
    }
    return out;
}

// The journal's stored text as appendJournalText writes it into an empty string.
std::string journalText(const OpList& journal)
{
    std::string out;
    appendJournalText(out, journal);
    return out;
}

// True when the op has data held as something other than a JsonPtr document, that is as a typed
// record.
bool heldAsRecord(const JournalOp& op) { return op.data && !op.data.get_if<JsonPtr>(); }

// Reads the text straight into records with readJournalText.
LocalStorePtr readDirectly(const std::string& text)
{
    LocalStorePtr s = newLocalStore("");
    readJournalText(*s, text);
    return s;
}

// Parses the whole text to Json first, then reads that document with readJournalDocument.
LocalStorePtr readAsDocument(const std::string& text)
{
    LocalStorePtr s = newLocalStore("");
    readJournalDocument(*s, parseJson(text));
    return s;
}

// The upload text of these ops, with one icon id given a name so icon references have a name to
// write.
std::string uploadText(const OpList& ops, int64_t iconId, const std::string& iconName)
{
    OutgoingOps out;
    out.ops = ops;
    out.iconNames[iconId] = iconName;
    std::string text;
    appendOpsText(text, out, 0, SIZE_MAX);
    return text;
}

// Sets every member, including a leap day and an end date, and a description holding a quote, a
// backslash, a newline, a control byte and a non-ASCII character, so escaping is exercised.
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
    // Walks the stored document in its key order and rebuilds the text member by member: with key
    // "amount" and value "5", the amount member is written as 5 and every other member as dumped.
    Json doc = transactionToJson(sampleTransaction());
    std::string text;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (it.key() == key && value.empty())
            continue;
        // The first member opens the object with {" and each later one starts with a comma.
        text += (text.empty() ? "{\"" : ",\"") + it.key() + "\":" + (it.key() == key ? value : dumpJson(it.value()));
    }
    return text + "}";
}

// One update op for id -7 with seq 3 and the given data text, with members in the order the writer
// uses: seq, op, entity, id, data, at.
std::string opText(const char* entity, const std::string& data)
{
    return std::string(R"({"seq":3,"op":"update","entity":")") + entity + R"(","id":-7,"data":)" + data
        + R"(,"at":1700000000.25})";
}

// What a reader made of a journal's text: each op's document (its texts as
// they are held, byte for byte) and whether it holds a record, or the
// refusal it raised.
struct Reading {
    Json ops = Json::array();
    std::string refusal;
    bool operator==(const Reading& other) const { return ops == other.ops && refusal == other.refusal; }
};

std::ostream& operator<<(std::ostream& out, const Reading& r)
{
    // Prints the refusal when there is one, otherwise the ops, so a failed comparison shows what
    // each reader gave.
    return out << (r.refusal.empty() ? dumpJson(r.ops) : r.refusal);
}

// Runs one reader on a fresh store. Any std::exception becomes the refusal text, so two readers
// agree only when they throw the same dynamic type with the same message. Otherwise each op's
// stored JSON is recorded, paired with whether it is held as a record.
Reading readingOf(const std::function<void(LocalStore&)>& read)
{
    Reading reading;
    LocalStorePtr s = newLocalStore("");
    try {
        read(*s);
    } catch (const std::exception& e) {
        // `e` is a reference to a polymorphic type, so typeid gives the thrown type, not
        // std::exception.
        reading.refusal = std::string(typeid(e).name()) + ": " + e.what();
        return reading;
    }
    for (const JournalOp& op : s->journal)
        reading.ops.push_back(Json::array({opToJson(op), heldAsRecord(op)}));
    return reading;
}

// The text read as journal.json's text, from a file, and as a document.
struct Readings {
    Reading text, file, document;
};

// The three readings are taken within the return statement, while `dir` and its file still exist.
Readings readEachWay(const std::string& text)
{
    test::TempFolder dir;
    test::writeText(dir.file("journal.json"), text);
    return {readingOf([&](LocalStore& s) { readJournalText(s, text); }),
        readingOf([&](LocalStore& s) { readJournalFile(s, dir.file("journal.json")); }),
        readingOf([&](LocalStore& s) { readJournalDocument(s, parseJson(text)); })};
}

// `text` with its first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    // A missing `from` fails the test through EXPECT_NE and returns the text unchanged rather than
    // calling replace with npos.
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Every form an op's data may take, in the text the document writer gives
// (so the text is also what must be written back). A record is held only
// where its writer gives that very text; everything else stays a document.
TEST(JournalText, DirectReaderAgreesWithTheDocumentReader)
{
    // txOpen is the sample's stored text without its closing brace, so rows can add members at the
    // end.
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
    // Order 0 gives a record; the "account of no order" row below, with -1, must stay a document.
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
    // `record` tells whether both readers must hold the data as a record. Small changes flip it:
    // an amount of 5 stays a document while a repeated amount of 5.0 still gives a record, and a
    // null category keeps a record while an empty one does not.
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
                // A copy of the adjustment with an amount set, written as its writer gives it.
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
                // The stored preferences with a theme the record does not know, which must stay a
                // document.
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
        // Each op appears twice in a list, so the reader must get past the data and the comma to
        // read a second op.
        const std::string text = "[" + opText(r.entity, r.data) + "," + opText(r.entity, r.data) + "]";
        LocalStorePtr direct = readDirectly(text), document = readAsDocument(text);
        ASSERT_EQ(direct->journal.size(), 2u);
        ASSERT_EQ(document->journal.size(), 2u);
        // Only the first op of each journal is compared here.
        const JournalOp &a = direct->journal[0], &b = document->journal[0];
        EXPECT_EQ(heldAsRecord(a), r.record);
        EXPECT_EQ(heldAsRecord(b), r.record);
        EXPECT_EQ(a.op, opUpdate);
        EXPECT_EQ(a.id, -7);
        EXPECT_EQ(a.at, 1700000000.25);
        // Both readers must give the same stored JSON whether or not each holds a record.
        EXPECT_EQ(opToJson(a), opToJson(b));
        // The data must dump the same as the row's own text once parsed, record or not.
        EXPECT_EQ(dumpJson(opDataJson(a)), dumpJson(parseJson(r.data)));
        // Written back, as the document form wrote it: a text in that form
        // comes back byte for byte.
        const std::string written = journalText(direct->journal);
        EXPECT_EQ(written, journalText(document->journal));
        EXPECT_EQ(written, journalText(asDocuments(direct->journal)));
        // Each row's text is already in the writer's form, so re-dumping its parse is the input
        // byte for byte.
        EXPECT_EQ(written, dumpJson(parseJson(text)));
        // The upload must not depend on whether the data is held as records or as documents.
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
    // Steps with i % 7 == 3 get a whole-number amount and those with i % 11 == 5 get a nested
    // source member, both of which stay documents. The % 7 test comes first, so i = 38, which
    // meets both, takes the amount form.
    for (int i = 0; i < 3000; ++i) {
        std::string data = exact;
        if (i % 7 == 3)
            data = transactionWith("amount", std::to_string(i));
        else if (i % 11 == 5)
            data = exact.substr(0, exact.size() - 1) + R"(,"source":{"n":[)" + std::to_string(i) + "]}}";
        // Counts the ops whose data differs from the writer's form and so must stay documents.
        documents += data != exact;
        text += (i ? "," : "") + opText("transaction", data);
    }
    text += "]";
    // More than 393216 bytes, three times the 128 KiB piece the later test names.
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
    // Every op left in the writer's form must come back as a record.
    EXPECT_EQ(records, 3000u - documents);
    // Records and documents together must write the file's text back byte for byte.
    EXPECT_EQ(journalText(s->journal), text);
}

// Journal texts this program does not write, each as a whole and with the
// text around its data off the writer's form: read from the text and from
// the file, each must give the very ops, or the very refusal, that its
// document gives.
TEST(JournalText, TextsOffTheWrittenFormReadAsTheirDocument)
{
    const std::string tx = dumpJson(transactionToJson(sampleTransaction()));
    const std::string op = opText("transaction", tx);
    const std::string two = "[" + op + "," + op + "]";
    auto withDescription = [&](const std::string& text) {
        return "[" + opText("transaction", transactionWith("description", text)) + "]";
    };
    // Data nested 70 and 600 levels deep; whatever the document reader does with each, read it or
    // refuse it, the other readers must do the same.
    std::string deep = "[" + opText("transaction", std::string(70, '[') + std::string(70, ']')) + "]";
    std::string deeper = "[" + opText("transaction", std::string(600, '[') + std::string(600, ']')) + "]";
    struct Row {
        const char* name;
        std::string text;
    };
    // Each row is a journal text the writer would not give, from blanks and reordered members to
    // bad numbers, bad escapes, stray bytes and cut-short lists.
    const Row rows[] = {
        {"as written", two},
        {"no op", "[]"},
        {"blanks around the list", " [" + op + "] \n"},
        {"a blank inside a change", replaced(two, ",\"op\":", ", \"op\":")},
        {"a line between changes", "[" + op + ",\n" + op + "]"},
        {"a blank inside the data", replaced(two, ",\"amount\":", ",\n\"amount\":")},
        {"members of a change in another order",
            replaced(two, "{\"seq\":3,\"op\":\"update\"", "{\"op\":\"update\",\"seq\":3")},
        {"data before its entity",
            "[{\"seq\":3,\"op\":\"update\",\"data\":" + tx + ",\"entity\":\"transaction\",\"id\":-7}]"},
        {"a change's member kept unknown",
            replaced(two, ",\"at\":1700000000.25}", ",\"at\":1700000000.25,\"note\":\"x\"}")},
        {"a change's unknown member holding a list",
            replaced(two, ",\"at\":1700000000.25}", ",\"at\":1700000000.25,\"n\":[1]}")},
        {"a change's member twice", replaced(two, "\"id\":-7,", "\"id\":-7,\"id\":-8,")},
        {"a change without its time", replaced(two, ",\"at\":1700000000.25}", "}")},
        {"seq as a float", replaced(two, "\"seq\":3,", "\"seq\":3.0,")},
        {"seq past int32", replaced(two, "\"seq\":3,", "\"seq\":2147483648,")},
        {"seq of a leading zero", replaced(two, "\"seq\":3,", "\"seq\":03,")},
        {"id as a text", replaced(two, "\"id\":-7,\"data\"", "\"id\":\"-7\",\"data\"")},
        {"id past int64", replaced(two, "\"id\":-7,\"data\"", "\"id\":18446744073709551615,\"data\"")},
        {"id of a lone minus", replaced(two, "\"id\":-7,\"data\"", "\"id\":-,\"data\"")},
        {"time as a whole number", replaced(two, "\"at\":1700000000.25", "\"at\":1700000000")},
        {"time as a text", replaced(two, "\"at\":1700000000.25", "\"at\":\"now\"")},
        {"time past a double", replaced(two, "\"at\":1700000000.25", "\"at\":1e400")},
        {"a kind of change unknown", replaced(two, "\"update\"", "\"merge\"")},
        {"an entity unknown", replaced(two, "\"transaction\"", "\"budget\"")},
        {"a kind written with an escape", replaced(two, "\"update\"", "\"upd\\u0061te\"")},
        {"a delete of no data", "[" + replaced(replaced(op, "\"update\"", "\"delete\""), tx, "null") + "]"},
        {"data of a number", "[" + replaced(op, tx, "5") + "]"},
        {"data nested deeper than the scan skips", deep},
        {"data nested past the parser's limit", deeper},
        {"a text with an escape", withDescription("\"a\\\"b\\u00e9\"")},
        {"a text with a lone surrogate", withDescription("\"a\\ud800b\"")},
        {"a text with a bad escape", withDescription("\"a\\qb\"")},
        {"a text not in UTF-8", withDescription("\"a\xff\"")},
        {"a text with a control character", withDescription("\"a\x01\"")},
        {"a text never closed", "[" + opText("transaction", "{\"id\":-7,\"description\":\"abc") + "]"},
        {"text after the list", two + "x"},
        {"a second list", two + two},
        {"cut short", two.substr(0, two.size() - 5)},
        {"a zero inside", two + std::string(1, '\0')},
        {"no list", op},
    };
    // The text and file readers must each match the document reader, ops for ops or refusal for
    // refusal.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Readings read = readEachWay(r.text);
        EXPECT_EQ(read.text, read.document);
        EXPECT_EQ(read.file, read.document);
    }
}

// Ops longer than the piece a file is read in, and ops of every length
// around it, with texts whose characters take several bytes, so that
// pieces end inside names, numbers, texts and characters alike.
TEST(JournalText, OpsAcrossAndBeyondPiecesReadWhole)
{
    // 131072 bytes.
    constexpr size_t kPiece = size_t(128) << 10;
    std::string text = "[";
    int seq = 0;
    // The description grows one "a" at each length that is a multiple of 5 and a two-byte é
    // otherwise, so it can overshoot `length` by a byte and pieces can end inside a character.
    auto add = [&](size_t length, bool kept) {
        Transaction t = sampleTransaction();
        t.description.clear();
        while (t.description.size() < length)
            t.description += t.description.size() % 5 ? "\xc3\xa9" : "a";
        std::string op = opText("transaction", dumpJson(transactionToJson(t)));
        // Each op gets its own ascending seq, and the final count checks that none is lost or
        // doubled.
        op = replaced(op, "\"seq\":3", "\"seq\":" + std::to_string(++seq));
        // An unknown object member keeps this op's data a document.
        if (kept)
            op = replaced(op, ",\"is_demo\":false}", ",\"is_demo\":false,\"n\":{\"k\":1}}");
        // A comma goes before every op but the first.
        text += (text.size() > 1 ? "," : "") + op;
    };
    // Four lengths around and past the piece, each with and without a kept member, each followed
    // by 40 short ops of lengths 7 * shift + length % 13, so later ops start at shifting offsets.
    for (size_t length : {kPiece - 300, kPiece, kPiece + 7, 3 * kPiece + 1})
        for (int k = 0; k < 2; ++k) {
            add(length, k == 1);
            for (size_t shift = 0; shift < 40; ++shift)
                add(shift * 7 + length % 13, shift % 9 == 4);
        }
    text += "]";
    const Readings read = readEachWay(text);
    EXPECT_EQ(read.text, read.document);
    EXPECT_EQ(read.file, read.document);
    test::TempFolder dir;
    test::writeText(dir.file("journal.json"), text);
    LocalStorePtr s = newLocalStore(dir.path);
    readJournalFile(*s, dir.file("journal.json"));
    EXPECT_EQ(s->journal.size(), size_t(seq));
    // The records and documents read from the file must write back the very text that was read.
    EXPECT_EQ(journalText(s->journal), text);
}

// A merge journals every record it adds as the record itself; the journal
// it leaves, saved and opened again, is the text the document form wrote,
// and the records read back are held as records.
TEST(JournalText, MergedJournalIsWrittenAsTheDocumentFormWroteIt)
{
    Budget device = bench::heavyBudget(1);
    // A transaction with unknown members must still be journaled as a record.
    device.transactions[3].unknown_members = std::make_shared<const Json>(parseJson(R"({"tag":"x","n":2})"));
    device.transactions[4].icon_id = -19;  // an icon the seeded budget holds
    test::TempFolder dir;
    LocalStorePtr s = newLocalStore(dir.path);
    seedStore(*s);
    mergeBudget(*s, device);
    // The merge leaves more than 10000 ops, and every one must be held as a record.
    ASSERT_GT(s->journal.size(), 10000u);
    for (const JournalOp& op : s->journal)
        ASSERT_TRUE(heldAsRecord(op)) << op.seq;
    const std::string written = journalText(s->journal);
    EXPECT_EQ(written, journalText(asDocuments(s->journal)));
    EXPECT_EQ(uploadText(s->journal, -19, "piggy"), uploadText(asDocuments(s->journal), -19, "piggy"));
    // Saved and opened again, the journal must read back entirely as records, and its text,
    // written either way, must match what was saved.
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
