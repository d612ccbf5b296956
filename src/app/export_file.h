#pragma once
// Writing a file the user asked to export (a report, an OFX statement, a
// calendar): built, written in one piece over whatever the path named, and
// reported with a toast either way. Each export builds its own bytes; how
// they reach the disk and what the user is told is the same for all.
#include <functional>
#include <string>

#include "app/app_state.h"

namespace qm {

// What an export did: written is false with a reason when it wrote nothing.
struct ExportOutcome {
    bool written = false;
    std::string reason;
};

// Runs build and writes what it gives to path, following a symbolic link to
// the file it names. A failure of either is toasted as "Could not save
// <what>: <reason>" ("the report"); a success as "Saved <file name>".
ExportOutcome saveExportFile(
    AppState& state, const std::string& path, const std::string& what, const std::function<std::string()>& build);

}  // namespace qm
