/*
 * Tests the change journal: how appendOp folds a new change into pending ops or appends it, with
 * and without a pending-ops index and around the sent mark; how acknowledgement keeps edits made
 * while a request was in flight; the text names of kinds and entities; how stored ops read with
 * defaults or are refused; and how seq overflow is refused. Cases are tables run through the small
 * `run` driver, which turns each step into appendOp, markSent or clearSentMark calls on a fresh
 * LocalStore.
 */
#include "core/json.h"
#include "model/budget_json.h"
#include "model/journal.h"
#include "model/store.h"

#include "core/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace qm;

namespace {

// Append appends an op; Mark calls markSent; Clear calls clearSentMark.
enum StepKind { Append, Mark, Clear };

// One scripted step of a case; kind, entity and id matter only to Append steps, so Mark and Clear
// steps keep the defaults.
struct Step {
    StepKind what;
    OpKind kind = opCreate;
    Entity entity = entTransaction;
    int64_t id = 0;
};

// Builds an Append step; its data is filled in by `run` from the step's position.
Step ap(OpKind k, Entity e, int64_t id) { return {Append, k, e, id}; }
// Only `what` is given, so the other members take their defaults.
const Step mark{Mark};
const Step clear{Clear};

// seq, kind, entity, id and the number of the step whose data the op carries
// (0 for none).
struct Expect {
    int32_t seq;
    OpKind kind;
    Entity entity;
    int64_t id;
    int data;
};

// One table row: a name for the trace, the steps, the journal expected afterwards in order, and
// the next_seq expected after the run.
struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Expect> journal;
    // A coalesced or removed append takes no seq: in "update rewrites pending create" the create
    // takes seq 1, the update rewrites it, and next_seq is left at 2.
    int32_t next_seq;
};

// Every append carries its step number as data, so the table shows which
// change an op ended up carrying. With `indexed`, the appends find pending
// ops through an index, made anew wherever the sent mark moves.
void run(LocalStore& s, const std::vector<Step>& steps, bool indexed = false)
{
    // Built once before the loop and reused by every indexed append until a Mark or Clear step
    // rebuilds it.
    PendingOps pending = pendingOps(s);
    // Counts every step, Mark and Clear included, so data numbers are step positions from 1: with
    // create, mark, update the update carries 3.
    int n = 0;
    for (const Step& st : steps) {
        ++n;
        if (st.what == Mark)
            markSent(s);
        else if (st.what == Clear)
            clearSentMark(s);
        else if (indexed)
            appendOp(s, pending, st.kind, st.entity, st.id, st.kind == opDelete ? Json(nullptr) : Json(n));
        else
            appendOp(s, st.kind, st.entity, st.id, st.kind == opDelete ? Json(nullptr) : Json(n));
        // Moving the sent mark changes which ops may be rewritten, so the index is rebuilt from
        // the store after each Mark or Clear step.
        if (st.what != Append)
            pending = pendingOps(s);
    }
}

// What the sync client does once a reply is applied: drop the ops the
// request carried.
void acknowledge(LocalStore& s)
{
    // Drops every op with a seq at or below sent_up_to, that is the ops the request carried, then
    // clears the mark so later appends may fold into the survivors.
    s.journal.eraseIf([&](const JournalOp& op) { return op.seq <= s.sent_up_to; });
    clearSentMark(s);
}

}  // namespace

// Each case runs twice, once through the plain appendOp and once through the indexed one, and both
// must give the same journal.
TEST(Journal, AppendCoalescesUnlessTheOpIsInFlight)
{
    // The table shows these rules. An update rewrites the data of an unsent op of the same record
    // and keeps its seq. A delete removes all unsent ops of a record whose create with a negative
    // id is still unsent. A delete is appended where there is no such create, as for id 42, -9 or
    // anchor 7. Records are keyed by entity and id together. Ops at or below the sent mark are
    // never rewritten or removed.
    const Case cases[] = {
        {"update rewrites pending create", {ap(opCreate, entAccount, -5), ap(opUpdate, entAccount, -5)},
            {{1, opCreate, entAccount, -5, 2}}, 2},
        {"local create, update, delete leave nothing",
            {ap(opCreate, entTransaction, -2), ap(opUpdate, entTransaction, -2), ap(opDelete, entTransaction, -2)}, {},
            2},
        {"delete of server record is appended", {ap(opUpdate, entCategory, 42), ap(opDelete, entCategory, 42)},
            {{1, opUpdate, entCategory, 42, 1}, {2, opDelete, entCategory, 42, 0}}, 3},
        {"delete of acknowledged local create is appended",
            {ap(opUpdate, entTransaction, -9), ap(opDelete, entTransaction, -9)},
            {{1, opUpdate, entTransaction, -9, 1}, {2, opDelete, entTransaction, -9, 0}}, 3},
        {"prefs updates merge", {ap(opUpdate, entPrefs, 0), ap(opUpdate, entPrefs, 0)}, {{1, opUpdate, entPrefs, 0, 2}},
            2},
        {"only the deleted record's ops go",
            {ap(opCreate, entTransaction, -1), ap(opCreate, entTransaction, -2), ap(opUpdate, entTransaction, -1),
                ap(opDelete, entTransaction, -1)},
            {{2, opCreate, entTransaction, -2, 2}}, 3},
        {"same id of another entity is another record",
            {ap(opCreate, entAccount, -1), ap(opUpdate, entCategory, -1), ap(opDelete, entCategory, -1)},
            {{1, opCreate, entAccount, -1, 1}, {2, opUpdate, entCategory, -1, 2}, {3, opDelete, entCategory, -1, 0}},
            4},
        {"create then delete of server id keeps both", {ap(opCreate, entAnchor, 7), ap(opDelete, entAnchor, 7)},
            {{1, opCreate, entAnchor, 7, 1}, {2, opDelete, entAnchor, 7, 0}}, 3},
        // A request in flight carries every op up to the mark.
        {"update after sent create is appended",
            {ap(opCreate, entTransaction, -1), mark, ap(opUpdate, entTransaction, -1)},
            {{1, opCreate, entTransaction, -1, 1}, {2, opUpdate, entTransaction, -1, 3}}, 3},
        {"unsent update is still rewritten",
            {ap(opCreate, entTransaction, -1), mark, ap(opUpdate, entTransaction, -1),
                ap(opUpdate, entTransaction, -1)},
            {{1, opCreate, entTransaction, -1, 1}, {2, opUpdate, entTransaction, -1, 4}}, 3},
        {"delete after sent create is appended",
            {ap(opCreate, entTransaction, -1), ap(opUpdate, entTransaction, -1), mark,
                ap(opDelete, entTransaction, -1)},
            {{1, opCreate, entTransaction, -1, 2}, {2, opDelete, entTransaction, -1, 0}}, 3},
        {"delete drops only unsent ops of a sent record",
            {ap(opCreate, entTransaction, -1), mark, ap(opUpdate, entTransaction, -1),
                ap(opDelete, entTransaction, -1)},
            {{1, opCreate, entTransaction, -1, 1}, {3, opDelete, entTransaction, -1, 0}}, 4},
        {"record created after the mark still vanishes",
            {ap(opCreate, entTransaction, -1), mark, ap(opCreate, entTransaction, -2),
                ap(opDelete, entTransaction, -2)},
            {{1, opCreate, entTransaction, -1, 1}}, 3},
        {"sent prefs update is not rewritten", {ap(opUpdate, entPrefs, 0), mark, ap(opUpdate, entPrefs, 0)},
            {{1, opUpdate, entPrefs, 0, 1}, {2, opUpdate, entPrefs, 0, 3}}, 3},
        {"cleared mark coalesces again",
            {ap(opCreate, entTransaction, -1), mark, clear, ap(opUpdate, entTransaction, -1)},
            {{1, opCreate, entTransaction, -1, 4}}, 2},
    };
    // Even k runs case k/2 plain, odd k runs it by index.
    for (int k = 0; k < 2 * int(std::size(cases)); ++k) {
        const Case& c = cases[k / 2];
        const bool indexed = k % 2 == 1;
        SCOPED_TRACE(std::string(c.name) + (indexed ? ", by index" : ""));
        // A fresh store per run, so seqs start anew for each case and each way.
        LocalStorePtr s = newLocalStore("");
        run(*s, c.steps, indexed);
        // ASSERT returns from the whole test on a size mismatch, so the element checks below never
        // index past the journal's end.
        ASSERT_EQ(s->journal.size(), c.journal.size());
        for (size_t i = 0; i < c.journal.size(); ++i) {
            const JournalOp& op = s->journal[i];
            const Expect& e = c.journal[i];
            EXPECT_EQ(op.seq, e.seq) << i;
            EXPECT_EQ(op.op, e.kind) << i;
            EXPECT_EQ(op.entity, e.entity) << i;
            EXPECT_EQ(op.id, e.id) << i;
            // Nonzero e.data requires data whose JSON is that step number; zero requires no data
            // at all, as a delete leaves.
            if (e.data)
                EXPECT_TRUE(op.data && opDataJson(op) == Json(e.data)) << i;
            else
                EXPECT_FALSE(op.data) << i;
            // The append must stamp a time later than 1.6e9 rather than leaving it at zero.
            EXPECT_GT(op.at, 1.6e9) << i;
        }
        EXPECT_EQ(s->next_seq, c.next_seq);
        // change_count counts every append, even one that was folded or removed: the create,
        // update, delete case leaves an empty journal yet a count of 3.
        auto appends = std::count_if(c.steps.begin(), c.steps.end(), [](const Step& st) { return st.what == Append; });
        EXPECT_EQ(s->change_count, appends);
        // Any append must mark the store dirty; a case without appends may leave it either way.
        EXPECT_TRUE(s->dirty || appends == 0);
    }
}

// Two creates go out in a request; the edits made before the reply must outlive the
// acknowledgement that drops the creates.
TEST(Journal, EditsMadeInFlightSurviveTheAcknowledgement)
{
    LocalStorePtr s = newLocalStore("");
    appendOp(*s, opCreate, entTransaction, -1, Json("first"));
    appendOp(*s, opCreate, entTransaction, -2, Json("second"));
    // With two ops in the journal, markSent returns 2 here.
    ASSERT_EQ(markSent(*s), 2);
    appendOp(*s, opUpdate, entTransaction, -1, Json("edited"));
    // The create of -2 is at or below the mark, so this delete is appended rather than erasing it.
    appendOp(*s, opDelete, entTransaction, -2);
    acknowledge(*s);
    // Only the two ops appended after the mark survive, in order: the update of -1 and the delete
    // of -2.
    ASSERT_EQ(s->journal.size(), 2u);
    EXPECT_EQ(s->journal[0].op, opUpdate);
    EXPECT_EQ(s->journal[0].id, -1);
    EXPECT_EQ(opDataJson(s->journal[0]), Json("edited"));
    EXPECT_EQ(s->journal[1].op, opDelete);
    EXPECT_EQ(s->journal[1].id, -2);
    // With nothing in flight the survivors coalesce as usual.
    appendOp(*s, opUpdate, entTransaction, -1, Json("again"));
    EXPECT_EQ(s->journal.size(), 2u);
    EXPECT_EQ(opDataJson(s->journal[0]), Json("again"));
}

TEST(Journal, TextForms)
{
    // The names the files hold, a row for each kind and entity there is.
    const std::pair<OpKind, const char*> kinds[] = {{opCreate, "create"}, {opUpdate, "update"}, {opDelete, "delete"}};
    // Fails if a kind is added without a row here, since the table must match opKindCount.
    ASSERT_EQ(std::size(kinds), size_t(opKindCount));
    for (const auto& [kind, name] : kinds) {
        EXPECT_EQ(opKindName(kind), name);
        EXPECT_EQ(opKindNamed(name), kind);
    }
    const std::pair<Entity, const char*> entities[] = {{entTransaction, "transaction"}, {entAdjustment, "adjustment"},
        {entAnchor, "anchor"}, {entAccount, "account"}, {entCategory, "category"}, {entPrefs, "prefs"}};
    // Likewise the entity table must match entityCount.
    ASSERT_EQ(std::size(entities), size_t(entityCount));
    for (const auto& [entity, name] : entities) {
        EXPECT_EQ(entityName(entity), name);
        EXPECT_EQ(entityNamed(name), entity);
    }
    // The counts name nothing, and a name no version wrote reads as none.
    EXPECT_EQ(opKindName(opKindCount), "");
    EXPECT_EQ(entityName(entityCount), "");
    EXPECT_EQ(opKindNamed("move"), std::nullopt);
    EXPECT_EQ(entityNamed("icon"), std::nullopt);
}

TEST(Journal, ReadsStoredOpsWithDefaults)
{
    struct Row {
        const char* text;
        int32_t seq;
        OpKind op;
        Entity entity;
        int64_t id;
        double at;
        const char* data;  // nullptr: none
    };
    // Scalars of the wrong type or missing members fall back to defaults: seq, id and at read as
    // 0, a missing or non-text op reads as opDelete, a missing or non-text entity as entPrefs, and
    // null data as none. Row four shows both ends of the ranges accepted, and that data of false
    // is kept. An id past int64 reads as 0. A text that is not an object reads as all defaults.
    const Row rows[] = {
        {R"({"seq":3,"op":"create","entity":"account","id":-5,"data":{"a":1},"at":12.5})", 3, opCreate, entAccount, -5,
            12.5, R"({"a":1})"},
        {R"({"op":"update","entity":"adjustment","at":7,"data":[1]})", 0, opUpdate, entAdjustment, 0, 7, "[1]"},
        {R"({"op":7,"entity":false,"id":"4","seq":1.0,"data":null,"at":"1"})", 0, opDelete, entPrefs, 0, 0, nullptr},
        {R"({"seq":-2147483648,"id":9223372036854775807,"entity":"category","data":false})", INT32_MIN, opDelete,
            entCategory, INT64_MAX, 0, "false"},
        {R"({"entity":"anchor","op":"delete","id":18446744073709551615})", 0, opDelete, entAnchor, 0, 0, nullptr},
        {"[1,2]", 0, opDelete, entPrefs, 0, 0, nullptr},
        {"null", 0, opDelete, entPrefs, 0, 0, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        JournalOp op = opFromJson(parseJson(r.text));
        EXPECT_EQ(op.seq, r.seq);
        EXPECT_EQ(op.op, r.op);
        EXPECT_EQ(op.entity, r.entity);
        EXPECT_EQ(op.id, r.id);
        EXPECT_EQ(op.at, r.at);
        if (r.data)
            EXPECT_TRUE(op.data && opDataJson(op) == parseJson(r.data));
        else
            EXPECT_FALSE(op.data);
    }
    // A seq one past either int32 bound, or past int64, raises ValueError instead of defaulting,
    // unlike an id past int64, which reads as 0.
    for (const char* bad : {R"({"seq":2147483648})", R"({"seq":-2147483649})", R"({"seq":18446744073709551615})"})
        EXPECT_THROW(opFromJson(parseJson(bad)), ValueError) << bad;
    // A newer version's change is refused, never read as some other change.
    for (const char* newer : {R"({"op":"archive","entity":"goal"})", R"({"op":"archive","entity":"transaction"})",
             R"({"op":"create","entity":"goal"})", R"({"op":"Create","entity":"transaction"})",
             R"({"op":"create","entity":"Transaction"})", R"({"op":"","entity":"account"})", R"({"seq":{"n":1}})",
             R"({"id":[4]})", R"({"at":{}})", R"({"op":["create"]})", R"({"entity":{"name":"goal"}})"})
        EXPECT_THROW(opFromJson(parseJson(newer)), NewerFormatError) << newer;
}

// Writing a read op gives the stored text back: the member order, the data's own key order ("z"
// before "a"), null data, at written as 0.0 or 1.0, and unknown members such as device and v after
// at.
TEST(Journal, StoredFormKeepsKeyOrderAndRoundTrips)
{
    for (const char* text : {R"({"seq":3,"op":"create","entity":"account","id":-5,"data":{"z":1,"a":2},"at":12.5})",
             R"({"seq":4,"op":"delete","entity":"prefs","id":0,"data":null,"at":0.0})",
             R"({"seq":5,"op":"update","entity":"category","id":2,"data":{},"at":1.0,"device":{"n":[1]},"v":2})"}) {
        EXPECT_EQ(dumpJson(opToJson(opFromJson(parseJson(text)))), text);
    }
}

TEST(Journal, SeqOverflowRaisesWithoutAppending)
{
    LocalStorePtr s = newLocalStore("");
    // At INT32_MAX the append throws before touching the journal, so the largest seq handed out is
    // INT32_MAX - 1, as the second append shows.
    s->next_seq = INT32_MAX;
    EXPECT_THROW(appendOp(*s, opCreate, entAccount, -1, Json(1)), ValueError);
    EXPECT_TRUE(s->journal.empty());
    s->next_seq = INT32_MAX - 1;
    appendOp(*s, opCreate, entAccount, -1, Json(1));
    EXPECT_EQ(s->journal.back().seq, INT32_MAX - 1);
}
