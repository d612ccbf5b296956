/*
 * Test helpers: a temporary folder removed with its object, a per-op text summary of the journal,
 * and whole-file reads and writes in binary mode. The summary flags an op whose stored data no
 * longer match the record now in the budget.
 */
#include "store_helpers.h"
#include "model/budget_json.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qm::test {

TempFolder::TempFolder()
{
    // mkdtemp fills in the XXXXXX in place, in the string's own buffer, and creates the folder. A
    // failure throws, so a test never runs against an empty path.
    std::string tmpl = (std::filesystem::temp_directory_path() / "qm-store-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path = tmpl;
}

TempFolder::~TempFolder()
{
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left behind silently.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::vector<std::string> journalSummary(const LocalStore& store)
{
    const Budget& b = *store.budget;
    std::vector<std::string> out;
    for (const JournalOp& op : store.journal) {
        // Each entry reads "<kind> <entity> <id>". Delete ops stop here, because there is no
        // record to compare with.
        out.push_back(opKindName(op.op) + " " + entityName(op.entity) + " " + std::to_string(op.id));
        if (op.op == opDelete)
            continue;
        Json now;
        std::optional<size_t> i;
        switch (op.entity) {
        case entTransaction:
            if ((i = findTransaction(b, op.id)))
                now = transactionToJson(b.transactions[*i]);
            break;
        case entAdjustment:
            if ((i = findAdjustment(b, op.id)))
                now = adjustmentToJson(b.transaction_adjustments[*i]);
            break;
        case entAnchor:
            // Anchors are searched linearly; if several share the id, the last one is used.
            for (const auto& r : b.running_total_adjustments)
                if (r.id == op.id)
                    now = anchorToJson(r);
            break;
        case entAccount:
            if ((i = findAccount(b, op.id)))
                now = accountToJson(b.accounts[*i]);
            break;
        case entCategory:
            if ((i = findCategory(b, op.id)))
                now = categoryToJson(b.categories[*i]);
            break;
        case entPrefs:
            now = userToJson(b.user);
            break;
        case entityCount:
            break;
        }
        // A record no longer in the budget leaves now null and is not flagged. A record present
        // with null or different op data is marked stale.
        if (!now.is_null() && (!op.data || opDataJson(op) != now))
            out.back() += " (stale data)";
    }
    return out;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened inserts nothing and reads as an empty string.
    s << in.rdbuf();
    return s.str();
}

// Truncates or creates the file. The temporary stream flushes and closes at the end of the
// statement, and write errors are not reported.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace qm::test
