/*
 * Category, account, anchor and preference edits on the local store's budget. Most entry points
 * check their input first and return a failure before touching anything, then open a WholeEdit,
 * reach each record they change through it (keep, keepOne or added) and journal the change with
 * appendOp. Renaming or deleting a category or account first rewrites that name in every
 * transaction holding it through renameInTransactions, so transactions never keep a name whose
 * record changed. Preference setters change the single user record and journal all of it through
 * savePrefs.
 */
#include "model/record_edits.h"

#include "core/ascii.h"
#include "model/budget_json.h"
#include "model/money.h"
#include "model/whole_edit.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace qm {

namespace {

// Compared with the byte size of the trimmed name, so a name in multi-byte characters reaches the
// limit with fewer than 50 characters.
constexpr size_t maxNameBytes = 50;
constexpr const char* badColor = "Invalid color (expected #RRGGBB)";
constexpr const char* duplicateCategory = "You already have a category called ";
constexpr const char* duplicateAccount = "You already have an account with that name";
constexpr const char* longAccountName = "Account name is too long";

// An empty colour passes, so a category may have none; any other text must satisfy isHexColor.
bool validColor(std::string_view color) { return color.empty() || isHexColor(color); }

// Gives every transaction whose field (picked by member) holds from the
// name to, journaling each changed transaction once.
void renameInTransactions(LocalStore& store, WholeEdit& whole, std::string_view from, std::string_view to,
    std::initializer_list<std::string Transaction::*> members)
{
    // Equal names would change nothing, so the walk and any journaling are skipped.
    if (from == to)
        return;
    // Only the records that change are reached through the mutable list: a
    // save under way keeps a copy of each one reached so (StableList::freeze).
    const TransactionList& read = store.budget->transactions;
    // Where each record's pending op lies, made once the change is more than
    // a few records: each update would otherwise walk the journal, which
    // grows by a record at each.
    constexpr int kWalked = 16;
    // Counts the records changed so far; at the 16th the pending-op table is built once and used
    // for that append and all later ones. Renaming across 20 transactions appends the first 15 by
    // walking the journal and the last 5 through the table.
    int changed = 0;
    std::optional<PendingOps> pending;
    for (size_t i = 0; i < read.size(); ++i) {
        // Tested on the read-only list first, so a record with no matching field is never reached
        // through the mutable list.
        bool changes = false;
        for (auto member : members)
            changes = changes || read[i].*member == from;
        if (!changes)
            continue;
        // Only a record known to change is reached through whole.keep, the one path by which a
        // save under way keeps its copy.
        Transaction& t = whole.keep(store.budget->transactions, i);
        for (auto member : members)
            if (t.*member == from)
                t.*member = to;
        if (++changed == kWalked)
            pending = pendingOps(store);
        if (pending)
            appendOp(store, *pending, opUpdate, entTransaction, t.id, OpRecord(t));
        else
            appendOp(store, opUpdate, entTransaction, t.id, OpRecord(t));
    }
}

bool isAccountType(std::string_view text)
{
    // Exact, case-sensitive match against the known account type keys.
    return std::find(accountTypeKeys.begin(), accountTypeKeys.end(), text) != accountTypeKeys.end();
}

}  // namespace

EditResult addCategory(LocalStore& store, std::string_view name, std::string_view color, int64_t iconId)
{
    Budget& b = *store.budget;
    std::string trimmed(trimAsciiBlanks(name));
    if (trimmed.empty())
        return editFailed("A category needs a name");
    if (trimmed.size() > maxNameBytes)
        return editFailed("A category name is at most 50 characters");
    // Checked against the trimmed name, so names differing only in surrounding blanks count as
    // duplicates.
    if (findCategoryByName(b, trimmed).has_value())
        return editFailed(duplicateCategory + trimmed);
    if (!validColor(color))
        return editFailed(badColor);
    WholeEdit whole(store);
    Category c;
    c.id = nextLocalId(store);
    c.name = trimmed;
    c.color = color;
    c.icon_id = iconId;
    whole.added(b.categories);
    b.categories.push_back(c);
    appendOp(store, opCreate, entCategory, c.id, categoryToJson(c));
    return {true, "", c.id};
}

EditResult updateCategory(
    LocalStore& store, int64_t id, std::string_view name, std::string_view color, int64_t iconId, bool hidden)
{
    Budget& b = *store.budget;
    std::optional<size_t> index = findCategory(b, id);
    if (!index)
        return editFailed("No such category");
    std::string trimmed(trimAsciiBlanks(name));
    if (trimmed.empty())
        return editFailed("A category needs a name");
    if (!validColor(color))
        return editFailed(badColor);
    // Copied by value: it serves as the from name of the rename while the category record itself
    // is overwritten below.
    std::string current = b.categories[*index].name;
    // Keeping the current name skips the duplicate search, so saving a category unchanged
    // succeeds.
    if (trimmed != current && findCategoryByName(b, trimmed).has_value())
        return editFailed(duplicateCategory + trimmed);
    WholeEdit whole(store);
    // Transactions are renamed before the category, so both carry the new name once the edit ends.
    renameInTransactions(store, whole, current, trimmed, {&Transaction::category});
    Category& c = whole.keep(b.categories, *index);
    c.name = trimmed;
    c.color = color;
    c.icon_id = iconId;
    c.hidden = hidden;
    appendOp(store, opUpdate, entCategory, id, categoryToJson(c));
    return {true, "", id};
}

bool deleteCategory(LocalStore& store, int64_t id)
{
    Budget& b = *store.budget;
    std::optional<size_t> index = findCategory(b, id);
    if (!index)
        return false;
    WholeEdit whole(store);
    // Renaming to the empty string clears the category of every transaction that had it.
    renameInTransactions(store, whole, b.categories[*index].name, "", {&Transaction::category});
    // Journaled while the index still points at the category; the erase below moves every later
    // category up.
    appendOp(store, opDelete, entCategory, id);
    b.categories.erase(b.categories.begin() + std::ptrdiff_t(*index));
    return true;
}

EditResult addAccount(LocalStore& store, std::string_view name, std::string_view type)
{
    Budget& b = *store.budget;
    std::string trimmed(trimAsciiBlanks(name));
    if (trimmed.empty())
        return editFailed("An account needs a name");
    if (trimmed.size() > maxNameBytes)
        return editFailed(longAccountName);
    if (findAccountByName(b, trimmed).has_value())
        return editFailed(duplicateAccount);
    WholeEdit whole(store);
    Account a;
    a.id = nextLocalId(store);
    a.name = trimmed;
    a.account_type = type;
    // A list whose orders are all below 0 still starts the new one at 0.
    a.display_order = 0;
    // The new account takes one past the highest order. With orders 0, 3 and the largest int32_t,
    // it gets 4: the largest is skipped so the addition cannot overflow.
    for (const Account& other : b.accounts)
        if (other.display_order < std::numeric_limits<int32_t>::max())
            a.display_order = std::max(a.display_order, other.display_order + 1);
    whole.added(b.accounts);
    b.accounts.push_back(a);
    appendOp(store, opCreate, entAccount, a.id, accountToJson(a));
    return {true, "", a.id};
}

EditResult updateAccount(LocalStore& store, int64_t id, std::string_view name, std::string_view type)
{
    Budget& b = *store.budget;
    std::optional<size_t> index = findAccount(b, id);
    if (!index)
        return editFailed("No such account");
    // An empty type gets past this check.
    if (!type.empty() && !isAccountType(type))
        return editFailed("Unknown account type");
    std::string trimmed(trimAsciiBlanks(name));
    if (trimmed.size() > maxNameBytes)
        return editFailed(longAccountName);
    std::string current = b.accounts[*index].name;
    // An empty trimmed name keeps the current name; a blank name only changes the type.
    const bool renamed = !trimmed.empty() && trimmed != current;
    if (renamed && findAccountByName(b, trimmed).has_value())
        return editFailed(duplicateAccount);
    WholeEdit whole(store);
    if (renamed)
        renameInTransactions(
            store, whole, current, trimmed, {&Transaction::account, &Transaction::transfer_to_account});
    Account& a = whole.keep(b.accounts, *index);
    if (renamed)
        a.name = trimmed;
    a.account_type = type;
    appendOp(store, opUpdate, entAccount, id, accountToJson(a));
    return {true, "", id};
}

bool deleteAccount(LocalStore& store, int64_t id)
{
    Budget& b = *store.budget;
    std::optional<size_t> index = findAccount(b, id);
    if (!index)
        return false;
    WholeEdit whole(store);
    renameInTransactions(
        store, whole, b.accounts[*index].name, "", {&Transaction::account, &Transaction::transfer_to_account});
    // Every op is journaled before a record goes: the lists close up last,
    // taking no memory.
    auto ofAccount = [&](const RunningTotalAdjustment& r) { return r.account_id == id; };
    // Each anchor of the account is journaled as deleted before any record leaves its list.
    for (const RunningTotalAdjustment& r : b.running_total_adjustments)
        if (ofAccount(r))
            appendOp(store, opDelete, entAnchor, r.id);
    appendOp(store, opDelete, entAccount, id);
    // Either preference that named the deleted account is reset to 0, the value also stored for an
    // unknown id.
    User& u = whole.keepOne(b.user);
    if (u.selected_account_id == id)
        u.selected_account_id = 0;
    if (u.default_account_id == id)
        u.default_account_id = 0;
    savePrefs(store);
    auto& anchors = b.running_total_adjustments;
    // Anchors and the account leave last, after all their ops are journaled.
    anchors.erase(std::remove_if(anchors.begin(), anchors.end(), ofAccount), anchors.end());
    b.accounts.erase(b.accounts.begin() + std::ptrdiff_t(*index));
    return true;
}

void setSelectedAccount(LocalStore& store, int64_t id)
{
    WholeEdit whole(store);
    // An id with no account stores 0 instead.
    whole.keepOne(store.budget->user).selected_account_id = findAccount(*store.budget, id).has_value() ? id : 0;
    savePrefs(store);
}

void setDefaultAccount(LocalStore& store, int64_t id)
{
    WholeEdit whole(store);
    whole.keepOne(store.budget->user).default_account_id = findAccount(*store.budget, id).has_value() ? id : 0;
    savePrefs(store);
}

void setAnchor(LocalStore& store, Date date, double amount, int64_t accountId)
{
    auto& anchors = store.budget->running_total_adjustments;
    WholeEdit whole(store);
    // The first anchor with this account and date is updated in place, and the function returns;
    // otherwise a new one is added below.
    for (size_t i = 0; i < anchors.size(); ++i) {
        if (anchors[i].account_id == accountId && sameDate(anchors[i].date, date)) {
            RunningTotalAdjustment& r = whole.keep(anchors, i);
            r.amount = amount;
            // The user's own balance: removing demo data must not take it.
            r.is_demo = false;
            appendOp(store, opUpdate, entAnchor, r.id, anchorToJson(r));
            return;
        }
    }
    RunningTotalAdjustment r;
    r.id = nextLocalId(store);
    r.account_id = accountId;
    r.date = date;
    r.amount = amount;
    whole.added(anchors);
    anchors.push_back(r);
    appendOp(store, opCreate, entAnchor, r.id, anchorToJson(r));
}

bool removeAnchor(LocalStore& store, Date date, int64_t accountId)
{
    WholeEdit whole(store);
    // True if any anchor of that account on that date went.
    return removeRecords(store, store.budget->running_total_adjustments, entAnchor,
               [&](const RunningTotalAdjustment& r) { return r.account_id == accountId && sameDate(r.date, date); })
        > 0;
}

void setAccountBalances(LocalStore& store, const std::vector<std::pair<int64_t, double>>& balances, Date date)
{
    WholeEdit whole(store);
    // An id of 0 or with no account is skipped; every other amount goes through roundCents before
    // setAnchor.
    for (const auto& [id, amount] : balances)
        if (id != 0 && findAccount(*store.budget, id).has_value())
            setAnchor(store, date, roundCents(amount), id);
}

void setThemePreference(LocalStore& store, std::string_view text)
{
    // Any other text leaves the preference unchanged and journals nothing.
    if (text != "light" && text != "dark" && text != "system")
        return;
    WholeEdit whole(store);
    whole.keepOne(store.budget->user).theme_preference = text;
    savePrefs(store);
}

void setTourCompleted(LocalStore& store, bool done)
{
    WholeEdit whole(store);
    whole.keepOne(store.budget->user).has_completed_tour = done;
    savePrefs(store);
}

// The user record is journaled whole under id 0 each time, whichever field changed.
void savePrefs(LocalStore& store) { appendOp(store, opUpdate, entPrefs, 0, userToJson(store.budget->user)); }

}  // namespace qm
