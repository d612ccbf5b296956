#pragma once
// The file dialog's pure steps, for tests.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/file_dialog.h"

namespace qm {

// Folders (and links to them) first, then files passing the filters, each
// by name without regard to ASCII case; hidden names, unreadable entries
// and anything but folders and regular files are left out. A folder that
// cannot be read lists nothing.
std::vector<FileEntry> listFolderEntries(const std::string& folder, const std::vector<std::string>& filters);

// What a folder typed into the folder field names: "~" is the home folder,
// and a relative path starts at the folder shown.
std::string typedFolder(std::string_view typed, const std::string& shown, const std::string& home);

// Where a name typed into the name field points: a path in it reads as
// the folder field reads one ("/…", "~/…", or below the folder shown), and
// the file's own name stays as typed.
std::string typedFilePath(std::string_view typed, const std::string& shown, const std::string& home);

// Why the dialog cannot take a path, in the user's words, and the folder
// the reason names.
struct Refusal {
    std::string why;  // empty: taken
    std::string folder;
};
// `path`'s folder is missing or, for a save, takes no new files.
Refusal whyNotTaken(const std::string& path, bool save);

// The refusal as the lines that show it in `width` at `size` (the regular
// face): one line when it fits, else its words wrapped around the folder,
// which takes a line of its own and is shortened in its middle when even
// that is too narrow. The reason always shows whole.
std::vector<std::string> refusalLines(
    const AppState& state, const std::string& why, const std::string& folder, double width, double size);

// The folder above, or empty at the root.
std::string parentFolder(const std::string& folder);

// Where a dialog opens: the folder shown last while it exists, the last
// chosen folder, Documents for saving, else home.
std::string fileDialogStartFolder(const std::string& shown, const std::string& lastDir, bool save);

// The name (or path) a save takes from the button: without an extension in
// its last part it gets the first filter.
std::string nameWithExtension(const std::string& name, const std::vector<std::string>& filters);

struct NativeFilters {
    std::vector<std::pair<std::string, std::string>> pairs;  // description, pattern
    std::string defaultExtension;                            // without the dot
};
// What a native dialog is given: the filters' pair, then all files.
NativeFilters nativeFilters(const std::vector<std::string>& filters);

}  // namespace qm
