/*
 * Runs an export's build callback, writes the result atomically, and toasts the outcome. Any
 * exception from building or writing is caught and becomes both the returned reason and an error
 * toast.
 */
#include "app/export_file.h"

#include <exception>

#include "app/budget_io.h"
#include "core/failure_reason.h"
#include "core/files.h"
#include "core/shown_text.h"

namespace qm {

ExportOutcome saveExportFile(
    AppState& state, const std::string& path, const std::string& what, const std::function<std::string()>& build)
{
    ExportOutcome outcome;
    try {
        std::string bytes = build();
        AtomicWriteOptions options;
        options.keepSymlink = true;
        writeFileAtomic(path, bytes, options);
    } catch (const std::exception& e) {
        // On failure, written stays false, and the caller receives the same reason the toast
        // shows.
        outcome.reason = failureReason(e);
        showError(state, "Could not save " + what + ": " + outcome.reason);
        return outcome;
    }
    outcome.written = true;
    // Only the part after the last '/' is shown. With no slash, npos + 1 is 0, so the whole path
    // is shown, shortened by shownText.
    showSuccess(state, "Saved " + shownText(path.substr(path.rfind('/') + 1), kShownLongNameChars));
    return outcome;
}

}  // namespace qm
