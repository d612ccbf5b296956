#include "net/device_folder.h"

#include "app/paths.h"
#include "codecs/compress/crc32.h"
#include "core/files.h"
#include "model/store_sync.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string_view>
#include <vector>

namespace qm {

namespace {

namespace fs = std::filesystem;

// In the device folder from a sign-in until its budget is offered, and while
// a merge the user began, or the sign-up's upload, is under way: a start
// that finds it (the program ended before) offers the prompt again. An older
// version leaves it alone.
const char* const mergeDueName = "merge-due";
// A budget folder being removed is first renamed to its name with this and
// a tag after it: it is then no budget of anyone's, whatever a kill leaves.
const char* const removedMark = ".removed-";
// A device budget the account's save took in with some of its records held
// back on the device: "<name>:held".
const char* const heldBackSuffix = ":held";

std::string mergeDuePath() { return joinPath(deviceFolder(), mergeDueName); }

// Whether the device folder holds the budget `taken` names.
bool holdsTakenIn(const std::string& folder, std::string_view taken)
{
    if (taken.ends_with(heldBackSuffix))
        taken.remove_suffix(std::string_view(heldBackSuffix).size());
    const size_t colon = taken.find(':');
    uint64_t bytes = 0;
    if (colon == std::string_view::npos
        || std::from_chars(taken.data(), taken.data() + colon, bytes).ptr != taken.data() + colon)
        return false;
    const std::optional<std::string> name = deviceBudgetName(folder, bytes);
    return name && *name == taken;
}

}  // namespace

std::string deviceFolder() { return budgetFolder(deviceBudgetId); }

std::optional<std::string> deviceBudgetName(const std::string& folder, std::optional<uint64_t> bytes)
{
    const std::string path = joinPath(folder, "data.json");
    std::error_code ec;
    const uint64_t size = fs::file_size(path, ec);
    if (ec || (bytes && *bytes != size))
        return std::nullopt;
    FilePieces pieces(path, size_t(1) << 20);
    uint32_t crc = 0;
    size_t at = 0;
    for (std::string_view piece; !(piece = pieces.pieceAt(at)).empty(); at += piece.size())
        crc = crc32Update(crc, std::span(reinterpret_cast<const uint8_t*>(piece.data()), piece.size()));
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", unsigned(crc));
    return std::to_string(at) + ":" + hex;
}

std::string takenInName(const std::optional<std::string>& name, bool heldBack)
{
    return !name ? std::string() : heldBack ? *name + heldBackSuffix : *name;
}

void noteMergeDue()
{
    std::error_code ec;
    if (fs::is_directory(deviceFolder(), ec))
        std::ofstream(mergeDuePath()).flush();
}

void forgetMergeDue()
{
    std::error_code ignored;
    fs::remove(mergeDuePath(), ignored);
}

bool mergeDue()
{
    std::error_code ec;
    return fs::exists(mergeDuePath(), ec);
}

void finishRemovals()
{
    const fs::path budgets = fs::path(deviceFolder()).parent_path();
    std::error_code ec;
    std::vector<fs::path> aside;
    for (const fs::directory_entry& entry : fs::directory_iterator(budgets, ec))
        if (entry.path().filename().string().find(removedMark) != std::string::npos)
            aside.push_back(entry.path());
    for (const fs::path& path : aside)
        fs::remove_all(path, ec);
}

FolderAside setFolderAside(const std::string& folder)
{
    std::error_code ec;
    std::string aside = folder + removedMark + randomTag();
    fs::rename(folder, aside, ec);
    if (ec) {
        std::error_code gone;
        return {fs::exists(folder, gone) || gone ? ec : std::error_code(), ""};
    }
    return {{}, std::move(aside)};
}

std::error_code removeBudgetFolder(const std::string& folder)
{
    FolderAside set = setFolderAside(folder);
    // What a failure leaves here is no budget any more; a start removes it.
    std::error_code ignored;
    if (!set.aside.empty())
        fs::remove_all(set.aside, ignored);
    return set.error;
}

DeviceFolder settleDeviceBudget(const LocalStore& account)
{
    finishRemovals();
    const std::string folder = deviceFolder();
    std::error_code ec;
    if (!fs::exists(folder, ec) || ec)
        return DeviceFolder::absent;
    const std::string& taken = account.merged_device;
    if (taken.empty())
        return DeviceFolder::own;
    try {
        // A save of the device folder cut short past its point of no return
        // (the clean-up's own) is what the folder holds.
        finishInterruptedSave(folder);
        if (!holdsTakenIn(folder, taken))
            return DeviceFolder::own;
        forgetMergeDue();
        if (!taken.ends_with(heldBackSuffix)) {
            removeBudgetFolder(folder);
            return DeviceFolder::takenIn;
        }
        // Cut to what the merge held back, as its own clean-up does: the
        // same records, picked by the same rule.
        LocalStorePtr device = openStore(folder);
        Budget& b = *device->budget;
        const size_t before =
            b.transactions.size() + b.transaction_adjustments.size() + b.running_total_adjustments.size();
        keepRecords(b, RecordsKept::heldBack);
        // Nothing to cut: the folder held only what is held back, and is
        // the user's to merge again.
        if (b.transactions.size() + b.transaction_adjustments.size() + b.running_total_adjustments.size() == before)
            return DeviceFolder::own;
        markDirty(*device);
        saveStore(*device);
        return DeviceFolder::takenIn;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return DeviceFolder::own;
    }
}

}  // namespace qm
