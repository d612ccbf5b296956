#include "model/budget_json.h"

#include "core/ascii.h"
#include "core/json.h"
#include "model/money.h"
#include "model/record_fields.h"
#include "model/stored_scalar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

namespace qm {

namespace {

const JsonNode* member(const JsonNode& obj, std::string_view key)
{
    if (!obj.is_object())
        return nullptr;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

// A JSON integer within int64, or nothing.
bool intValue(const JsonNode& v, int64_t& out)
{
    if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        if (u > uint64_t(std::numeric_limits<int64_t>::max()))
            return false;
        out = int64_t(u);
        return true;
    }
    if (v.is_number_integer()) {
        out = v.get<int64_t>();
        return true;
    }
    return false;
}

// Whether the member was a list to read.
template <typename List, typename Read>
bool readList(const JsonNode& node, const char* key, List& list, Read read)
{
    auto it = node.find(key);
    if (it == node.end() || !it->is_array())
        return false;
    list.reserve(it->size());
    for (const auto& item : *it)
        list.push_back(read(item));
    return true;
}

template <typename List, typename Write>
Json writeList(const List& list, Write write)
{
    Json arr = Json::array();
    for (const auto& item : list)
        appendItem(arr, write(item));
    return arr;
}

using Keys = std::span<const std::string_view>;

// One pass over a record's members: a known one holding an object or a list
// was written by a newer version (reading it as a default would lose it at
// the next save), and the unknown ones are gathered to be written back.
JsonPtr unknownMembers(const JsonNode& node, const Keys& known, std::string_view record)
{
    if (!node.is_object())
        return nullptr;
    Json unknown;
    // Files this program wrote hold the members in the writer's order: one
    // comparison each, and a search only for what is out of that order.
    auto expected = known.begin();
    for (auto it = node.begin(); it != node.end(); ++it) {
        const std::string& key = it.key();
        bool isKnown = expected != known.end() && *expected == key;
        if (isKnown)
            ++expected;
        else
            isKnown = std::find(known.begin(), known.end(), key) != known.end();
        if (!isKnown) {
            addMember(unknown, key, Json(it.value()));
        } else if (it->is_structured()) {
            std::string whose(record);
            if (int64_t id = jsonInt(node, "id"))
                whose += " " + std::to_string(id);
            throw NewerFormatError(
                "\"" + key + "\" of " + whose + " holds " + (it->is_object() ? "an object" : "a list"));
        }
    }
    return unknown.is_null() ? nullptr : sharedJson(std::move(unknown));
}

// One pass over the members, as unknownMembers makes, rather than a search
// of the record for each known name.
template <class Record>
Record recordFromJson(const JsonNode& node)
{
    Record r;
    r.unknown_members = unknownMembers(node, kFieldNames<Record>, StoredRecord<Record>::name);
    if (node.is_object()) {
        constexpr const std::array<std::string_view, kFieldCount<Record>>& names = kFieldNames<Record>;
        size_t expected = 0;  // files this program wrote hold the members in the table's order
        for (auto it = node.begin(); it != node.end(); ++it) {
            const std::string& key = it.key();
            const size_t k = expected < names.size() && names[expected] == key
                ? expected
                : size_t(std::find(names.begin(), names.end(), key) - names.begin());
            if (k == names.size())
                continue;
            expected = k + 1;
            if (!it->is_null())
                kMemberReadings<Record>[k](&r, storedScalar(*it));
        }
    }
    StoredRecord<Record>::settle(r);
    return r;
}

// A member's value as the rules of model/record_fields.h put it, made in
// its place in the record's object.
struct JsonValue {
    JsonNode& value;
    void integer(int64_t v) { value = v; }
    void amount(double v) { value = std::isfinite(v) ? v : 0.0; }  // always a finite float
    void boolean(bool v) { value = v; }
    void null() { value = nullptr; }
    void text(const std::string& v) { value = v; }
    void date(Date d) { value = dateToJson(d); }
};

// After the members this version writes, the ones it kept without knowing.
void addUnknown(JsonNode& j, const JsonPtr& unknown)
{
    if (!unknown)
        return;
    reserveMembers(j, j.size() + unknown->size());
    for (auto it = unknown->begin(); it != unknown->end(); ++it)
        if (!j.contains(it.key()))
            addMember(j, it.key(), Json(it.value()));
}

template <class Record>
Json recordToJson(const Record& r)
{
    Json j = Json::object();
    // Each name once, in order: added where a lookup would walk the names
    // before it, for every member of every record.
    reserveMembers(j, kFieldNames<Record>.size());
    forEachField<Record>([&](const auto& field) {
        Json value;
        JsonValue out{value};
        field.rule.put(out, r);
        addMember(j, field.name, value);
    });
    addUnknown(j, r.unknown_members);
    return j;
}

}  // namespace

int64_t jsonInt(const JsonNode& obj, std::string_view key)
{
    int64_t v = 0;
    const JsonNode* m = member(obj, key);
    return m && intValue(*m, v) ? v : 0;
}

bool jsonBool(const JsonNode& obj, std::string_view key)
{
    const JsonNode* m = member(obj, key);
    if (!m)
        return false;
    if (m->is_boolean())
        return m->get<bool>();
    if (m->is_number_integer())  // signed or unsigned
        return m->is_number_unsigned() ? m->get<uint64_t>() != 0 : m->get<int64_t>() != 0;
    if (m->is_string()) {
        std::string s = asciiLower(m->get_ref<const std::string&>());
        return s == "1" || s == "on" || s == "yes" || s == "true";
    }
    return false;
}

double jsonFloat(const JsonNode& obj, std::string_view key, double fallback)
{
    const JsonNode* m = member(obj, key);
    if (!m)
        return fallback;
    double v;
    if (m->is_number_unsigned())
        v = double(m->get<uint64_t>());
    else if (m->is_number_integer())
        v = double(m->get<int64_t>());
    else if (m->is_number_float())
        v = m->get<double>();
    else if (!m->is_string())
        return fallback;
    else if (std::optional<double> parsed = parseFloatText(m->get_ref<const std::string&>()))
        v = *parsed;
    else
        return fallback;
    return std::isfinite(v) ? v : fallback;
}

std::optional<Date> jsonDate(const JsonNode& obj, std::string_view key)
{
    const JsonNode* m = member(obj, key);
    if (!m || !m->is_string())
        return std::nullopt;
    // Only years of four digits are written in a form that reads back as
    // the same date ("-025" would be saved as "-0025", which the reader
    // takes apart differently), so any other year is as unreadable as a
    // malformed date.
    std::optional<Date> d = tryParseIso(m->get_ref<const std::string&>());
    if (d && (d->year < 1 || d->year > 9999))
        return std::nullopt;
    return d;
}

Json dateToJson(Date d) { return Json(formatIso(d)); }
Json jsonStrOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }
Json jsonIdOrNull(int64_t id) { return id == 0 ? Json(nullptr) : Json(id); }

Account accountFromJson(const JsonNode& node) { return recordFromJson<Account>(node); }
Category categoryFromJson(const JsonNode& node) { return recordFromJson<Category>(node); }
CustomIcon iconFromJson(const JsonNode& node) { return recordFromJson<CustomIcon>(node); }
Transaction transactionFromJson(const JsonNode& node) { return recordFromJson<Transaction>(node); }
TransactionAdjustment adjustmentFromJson(const JsonNode& node) { return recordFromJson<TransactionAdjustment>(node); }
RunningTotalAdjustment anchorFromJson(const JsonNode& node) { return recordFromJson<RunningTotalAdjustment>(node); }
User userFromJson(const JsonNode& node) { return recordFromJson<User>(node); }

BudgetPtr budgetFromJson(const JsonNode& node, AbsentMembers* absent)
{
    BudgetPtr b = newBudget();
    if (!node.is_object()) {
        if (absent)
            *absent = {.icons = true, .theme = true};
        return b;
    }
    readList(node, "accounts", b->accounts, accountFromJson);
    readList(node, "categories", b->categories, categoryFromJson);
    const bool icons = readList(node, "icons", b->icons, iconFromJson);
    readList(node, "transactions", b->transactions, transactionFromJson);
    readList(node, "transaction_adjustments", b->transaction_adjustments, adjustmentFromJson);
    readList(node, "running_total_adjustments", b->running_total_adjustments, anchorFromJson);
    auto it = node.find("user");
    const bool user = it != node.end() && it->is_object();
    if (user)
        b->user = userFromJson(*it);
    // The record's settle step turns a theme that holds no text into
    // "system", so only the document tells it from one named so.
    if (absent)
        *absent = {.icons = !icons, .theme = !user || stringMember(*it, "theme_preference").empty()};
    return b;
}

Json accountToJson(const Account& a) { return recordToJson(a); }
Json categoryToJson(const Category& c) { return recordToJson(c); }
Json iconToJson(const CustomIcon& i) { return recordToJson(i); }
Json transactionToJson(const Transaction& t) { return recordToJson(t); }
Json adjustmentToJson(const TransactionAdjustment& a) { return recordToJson(a); }
Json anchorToJson(const RunningTotalAdjustment& r) { return recordToJson(r); }
Json userToJson(const User& u) { return recordToJson(u); }

Json budgetToJson(const Budget& b)
{
    Json j = Json::object();
    reserveMembers(j, 7);
    addMember(j, "accounts", writeList(b.accounts, accountToJson));
    addMember(j, "categories", writeList(b.categories, categoryToJson));
    addMember(j, "icons", writeList(b.icons, iconToJson));
    addMember(j, "transactions", writeList(b.transactions, transactionToJson));
    addMember(j, "transaction_adjustments", writeList(b.transaction_adjustments, adjustmentToJson));
    addMember(j, "running_total_adjustments", writeList(b.running_total_adjustments, anchorToJson));
    addMember(j, "user", userToJson(b.user));
    return j;
}

}  // namespace qm
