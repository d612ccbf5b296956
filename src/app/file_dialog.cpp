#include "app/file_dialog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <memory>
#include <utility>

#include "app/app_text.h"
#include "app/file_dialog_internal.h"
#include "app/form_layout.h"
#include "app/icon_textures.h"
#include "app/page_state.h"
#include "app/paths.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "core/ascii.h"
#include "platform/keys.h"
#include "platform/render/primitives.h"
#include "ui/input.h"
#include "ui/layout.h"
#include "ui/list_clipper.h"
#include "ui/scroll_area.h"
#include "ui/text_edit.h"
#include "ui/widget_id.h"
#include "ui/window.h"
#include "ui/wrap.h"

namespace qm {

namespace {

// Sizes in dp. The dialog, the labels' column before the folder and name
// fields, and the footer's buttons.
constexpr double kDialogWidthDp = 640;
constexpr double kDialogHeightDp = 480;
constexpr double kLabelColumnDp = 60;
constexpr double kUpButtonDp = 70;
constexpr double kFooterButtonDp = 90;
// The list: rows a little taller than the text's line, a rounded fill on
// the picked or hovered one, a folder or file icon, then the name.
constexpr double kListPadDp = 2;
constexpr double kRowExtraDp = 4;  // over the text's line
constexpr double kRowRadiusDp = 6;
constexpr double kIconDp = 16;
constexpr double kIconLeftDp = 6;
constexpr double kNameLeftDp = 28;
constexpr double kNameCutDp = 40;  // the name's left and room at its right
// A refusal's lines, over the small text's size.
constexpr double kRefusalLineFactor = 1.4;

bool isFolder(const std::string& path)
{
    struct stat st { };
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isExistingNonFolder(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Folders are shown and stored without a trailing slash, so lastDir and
// the folder field read the way the user typed them.
std::string cleanFolder(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string extensionOf(std::string_view name)
{
    size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : asciiLower(name.substr(dot));
}

bool passesFilters(std::string_view name, const std::vector<std::string>& filters)
{
    if (filters.empty())
        return true;
    std::string ext = extensionOf(name);
    return std::find(filters.begin(), filters.end(), ext) != filters.end();
}

// Byte order after folding A-Z, a prefix first.
bool nameBefore(const FileEntry& a, const FileEntry& b)
{
    if (a.isFolder != b.isFolder)
        return a.isFolder;
    size_t n = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < n; ++i) {
        auto fold = [](char c) { return uint8_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
        uint8_t x = fold(a.name[i]), y = fold(b.name[i]);
        if (x != y)
            return x < y;
    }
    return a.name.size() < b.name.size();
}

void closeDialog(AppState& state)
{
    if (state.fileDialogWindow)
        state.fileDialogWindow->open = false;
    fileDialogState(state).replacePath.clear();
    fileDialogState(state).refusal.clear();
}

void enterFolder(FileDialogState& d, const std::string& folder)
{
    d.folder = cleanFolder(folder);
    d.folderText = d.folder;
    d.selectedIndex = -1;
    d.replacePath.clear();
    d.refusal.clear();
}

// A field being edited writes its own text back when it loses the focus:
// what a click put into the bound text goes into the edit as well.
void replaceEdit(UiContext& ui, int64_t id, const std::string& text)
{
    std::shared_ptr<TextEditState> edit = textEditState(ui, id);
    if (!edit->editing)
        return;
    edit->buffer = text;
    edit->caret = edit->anchor = int32_t(text.size());
    viewFromStart(*edit);
}

// Typed text that ends in a folder rather than a file's name.
bool namesFolder(std::string_view typed)
{
    const std::string_view name = typed.substr(typed.rfind('/') + 1);
    return name.empty() || name == "." || name == ".." || trimAsciiBlanks(typed) == "~";
}

Refusal noFolder(const std::string& folder) { return {"There is no folder " + folder, folder}; }

void refuse(FileDialogState& d, Refusal refusal)
{
    d.refusal = std::move(refusal.why);
    d.refusedFolder = std::move(refusal.folder);
}

std::string namedPath(const FileDialogState& d) { return typedFilePath(d.fileName, d.folder, homeFolder()); }

// A name that is a folder is opened, as in a file manager, rather than
// taken, and the name field empties; one that can only name a folder and
// names none is refused.
bool enterNamedFolder(FileDialogState& d)
{
    std::string path = namedPath(d);
    if (isFolder(path)) {
        enterFolder(d, path);
        d.fileName.clear();
        return true;
    }
    if (!namesFolder(d.fileName))
        return false;
    refuse(d, noFolder(path));
    d.replacePath.clear();
    return true;
}

// A path whose folder cannot take it is refused with the reason, so that
// nothing is written elsewhere; a save over an existing file is asked about
// first, and the question stands until the same path is confirmed or
// something else is chosen.
bool mayTake(FileDialogState& d, bool save, const std::string& path, bool confirming)
{
    refuse(d, whyNotTaken(path, save));
    if (!d.refusal.empty()) {
        d.replacePath.clear();
        return false;
    }
    if (!save || !isExistingNonFolder(path))
        return true;
    if (confirming && d.replacePath == path)
        return true;
    d.replacePath = path;
    return false;
}

// One frame of the dialog: what its rows share, and the path chosen in it.
struct DialogPass {
    AppState& state;
    UiContext& ui;
    FileDialogState& d;
    bool save = false;
    double rowH = 0;  // the folder's, the name's and the buttons' rows
    int64_t folderId = 0, nameId = 0;
    std::string chosen = {};
};

void drawLabel(DialogPass& p, std::string_view label)
{
    drawText(p.state, label, nextLayoutRect(p.ui, p.rowH, 0),
        {.size = fontSize(p.ui), .color = p.ui.theme.base[slotTextSecondary], .face = TextFace::medium});
}

// The folder shown, typed over to go elsewhere, and the button up from it.
void drawFolderRow(DialogPass& p)
{
    UiContext& ui = p.ui;
    FileDialogState& d = p.d;
    beginRow(ui, p.rowH, {dp(p.state, kLabelColumnDp), -1, dp(p.state, kUpButtonDp)});
    drawLabel(p, "Folder");
    if (d.folderText.empty())
        d.folderText = d.folder;
    Rect folderRect = nextLayoutRect(ui, p.rowH, 0);
    p.folderId = widgetId(ui, "filedir");
    p.nameId = widgetId(ui, "filename");
    if (textEdit(ui, p.folderId, d.folderText, folderRect) == editEnter) {
        std::string typed = typedFolder(d.folderText, d.folder, homeFolder());
        if (isFolder(typed))
            enterFolder(d, typed);
    }
    if (flowButton(p.state, "file-up", "Up")) {
        std::string up = parentFolder(d.folder);
        if (isFolder(up))
            enterFolder(d, up);
    }
    endRow(ui);
}

// A press on an entry picks it, and a file's name goes into the name field;
// a double click opens a folder or takes a file.
void pressEntry(DialogPass& p, size_t i)
{
    FileDialogState& d = p.d;
    const FileEntry& e = d.entries[i];
    if (d.selectedIndex != int32_t(i)) {
        d.replacePath.clear();
        d.refusal.clear();
    }
    d.selectedIndex = int32_t(i);
    if (!e.isFolder) {
        d.fileName = e.name;
        replaceEdit(p.ui, p.nameId, d.fileName);
    }
    if (p.ui.doubleClicked[mouseLeft]) {
        std::string path = joinPath(d.folder, e.name);
        if (e.isFolder) {
            enterFolder(d, path);
            replaceEdit(p.ui, p.folderId, d.folderText);
        } else if (mayTake(d, p.save, path, false)) {
            p.chosen = path;
        }
    }
    requestAppRedraw(p.state);
}

void drawEntry(DialogPass& p, size_t i, const Rect& row)
{
    const Theme& t = p.ui.theme;
    Renderer& r = *p.state.renderer;
    const FileEntry& e = p.d.entries[i];
    InteractResult res = interact(p.ui, widgetId(p.ui, "fe" + std::to_string(i)), row, mouseLeft);
    const double iconSize = dp(p.state, kIconDp), radius = dp(p.state, kRowRadiusDp);
    if (int32_t(i) == p.d.selectedIndex)
        fillRoundRect(r, row, radius, t.base[slotAccentBackground]);
    else if (res.hovered)
        fillRoundRect(r, row, radius, t.base[slotHover]);
    drawAppIcon(r, e.isFolder ? "folder" : "file",
        {row.x + dp(p.state, kIconLeftDp), row.y + (row.h - iconSize) / 2, iconSize, iconSize},
        e.isFolder ? t.base[slotAccent] : t.base[slotTextSecondary]);
    Rect nameRect{row.x + dp(p.state, kNameLeftDp), row.y, row.w - dp(p.state, kNameCutDp), row.h};
    drawText(p.state, elideText(p.state, e.name, nameRect.w, fontSize(p.ui), TextFace::regular), nameRect,
        {.size = fontSize(p.ui), .color = t.base[slotText]});
    if (res.pressed)
        pressEntry(p, i);
}

// The folder's entries, in what the name row leaves of the body.
void drawEntries(DialogPass& p)
{
    UiContext& ui = p.ui;
    const double h = p.rowH;
    Rect body = windowContentRect(ui);
    double listTop = layoutCursor(ui);
    double listH = std::max(body.y + body.h - listTop - h - 2 * spacing(ui), h);
    Rect listRect = nextLayoutRect(ui, listH, 0);
    Rect view = beginScrollArea(ui, "filelist", listRect, {.background = ui.theme.base[slotSurface], .border = true});
    const double rowH = std::round(fontSize(ui) * 1.4) + dp(p.state, kRowExtraDp);
    const double top = layoutCursor(ui);
    const double pad = dp(p.state, kListPadDp);
    const size_t n = p.d.entries.size();
    // Only rows in sight are drawn and hit-tested; the rest keep their place.
    const ListRows inSight = clipListRows(view, top + pad, rowH, n);
    for (size_t i = inSight.first; i < inSight.last; ++i)
        drawEntry(p, i, {view.x + pad, top + pad + double(i) * rowH, view.w - 2 * pad, rowH});
    setLayoutCursor(ui, top + 2 * pad + double(n) * rowH);
    extendLayout(ui, top + 2 * pad + double(n) * rowH);
    endScrollArea(ui, "filelist");
}

// The name field. Typing into it drops the question and the refusal about
// the name before; Enter takes it.
void drawNameRow(DialogPass& p)
{
    UiContext& ui = p.ui;
    FileDialogState& d = p.d;
    beginRow(ui, p.rowH, {dp(p.state, kLabelColumnDp), -1});
    drawLabel(p, "File");
    Rect nameRect = nextLayoutRect(ui, p.rowH, 0);
    std::string before = d.fileName;
    TextEditResult edit = textEdit(ui, p.nameId, d.fileName, nameRect);
    if (d.fileName != before) {
        d.replacePath.clear();
        d.refusal.clear();
    }
    if (!d.replacePath.empty() || !d.refusal.empty()) {
        std::shared_ptr<TextEditState> buffer = textEditState(ui, p.nameId);
        if (buffer->editing && buffer->buffer != d.fileName) {
            d.replacePath.clear();
            d.refusal.clear();
        }
    }
    if (edit == editEnter && !d.fileName.empty() && !enterNamedFolder(d)) {
        std::string path = namedPath(d);
        if (mayTake(d, p.save, path, false))
            p.chosen = path;
    }
    endRow(ui);
}

// A refusal takes lines of its own across the footer, above the buttons,
// which on a phone leave its row too little room: its reason shows whole at
// any width, the folder shortened in its middle.
void openFooter(DialogPass& p, bool asking)
{
    UiContext& ui = p.ui;
    const FileDialogState& d = p.d;
    const double small = smallFontSize(ui), lineH = std::round(small * kRefusalLineFactor);
    const std::vector<std::string> refused = asking || d.refusal.empty()
        ? std::vector<std::string>()
        : refusalLines(p.state, d.refusal, d.refusedFolder, windowContentRect(ui).w, small);
    const double refusedH = double(refused.size()) * lineH;
    windowFooter(ui, 2 * spacing(ui) + p.rowH + (refused.empty() ? 0 : refusedH + spacing(ui)));
    if (refused.empty())
        return;
    const Rect block = nextLayoutRect(ui, refusedH, 0);
    for (size_t i = 0; i < refused.size(); ++i)
        drawText(p.state, refused[i], {block.x, block.y + double(i) * lineH, block.w, lineH},
            {.size = small, .color = ui.theme.base[slotDanger]});
}

// The filters, or the question whether to replace a file, then Cancel and
// the button that takes the name.
void drawButtonRow(DialogPass& p, bool asking)
{
    UiContext& ui = p.ui;
    const Theme& t = ui.theme;
    FileDialogState& d = p.d;
    const double small = smallFontSize(ui);
    beginRow(ui, p.rowH, {-1, dp(p.state, kFooterButtonDp), dp(p.state, kFooterButtonDp)});
    Rect filterRect = nextLayoutRect(ui, p.rowH, 0);
    std::string filterLine = asking ? "Replace " + d.replacePath.substr(d.replacePath.rfind('/') + 1) + "?"
        : d.filters.empty()         ? std::string("All files")
                                    : "Files: " + joinFilters(d.filters);
    const TextFace face = asking ? TextFace::semibold : TextFace::regular;
    drawText(p.state, elideText(p.state, filterLine, filterRect.w, small, face), filterRect,
        {.size = small, .color = asking ? t.base[slotDanger] : t.base[slotTextSecondary], .face = face});
    if (flowButton(p.state, "file-cancel", "Cancel")) {
        closeDialog(p.state);
        p.chosen.clear();
    }
    const char* okLabel = asking ? "Replace" : p.save ? "Save" : "Open";
    if (flowButton(p.state, "file-ok", okLabel, {.style = asking ? buttonDanger : buttonPrimary}) && !d.fileName.empty()
        && !enterNamedFolder(d)) {
        std::string path = namedPath(d);
        if (p.save)
            path = nameWithExtension(path, d.filters);
        if (mayTake(d, p.save, path, true))
            p.chosen = path;
    }
    endRow(ui);
}

}  // namespace

FileDialogState& fileDialogState(AppState& state) { return ownState<FileDialogState>(state); }

std::string fileDialogTitle(const FileDialogPurpose& purpose)
{
    return purpose.title.empty() ? "Choose a file" : purpose.title;
}

std::string joinFilters(const std::vector<std::string>& filters)
{
    std::string out;
    for (const std::string& f : filters) {
        std::string_view s = f;
        while (!s.empty() && s.front() == '.')
            s.remove_prefix(1);
        while (!s.empty() && s.back() == '.')
            s.remove_suffix(1);
        if (!out.empty())
            out += ", ";
        out += asciiUpper(s);
    }
    return out;
}

std::vector<FileEntry> listFolderEntries(const std::string& folder, const std::vector<std::string>& filters)
{
    std::vector<FileEntry> entries;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir)
        return entries;
    int fd = ::dirfd(dir.get());
    while (const dirent* e = ::readdir(dir.get())) {
        std::string_view name = e->d_name;
        // Also skips "." and "..".
        if (name.empty() || name.front() == '.')
            continue;
        // A regular file the filters refuse needs no status at all.
        if (e->d_type == DT_REG && !passesFilters(name, filters))
            continue;
        struct stat st { };
        // Links are followed: a dangling one fails here and is left out.
        if (::fstatat(fd, e->d_name, &st, 0) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            entries.push_back({std::string(name), true, 0});
        } else if (S_ISREG(st.st_mode)) {
            // Pipes, sockets and devices would hang or fail the reader.
            if (passesFilters(name, filters))
                entries.push_back({std::string(name), false, int64_t(st.st_size)});
        }
    }
    std::stable_sort(entries.begin(), entries.end(), nameBefore);
    return entries;
}

std::string typedFolder(std::string_view typed, const std::string& shown, const std::string& home)
{
    typed = trimAsciiBlanks(typed);
    std::string out;
    if (typed == "~" || typed.rfind("~/", 0) == 0)
        out = joinPath(home, typed.substr(1));
    else if (!typed.empty() && typed.front() != '/')
        out = joinPath(shown, typed);
    else
        out = std::string(typed);
    // ".." steps up the path as written, as a shell's cd does.
    return cleanFolder(std::filesystem::path(out).lexically_normal().string());
}

std::string typedFilePath(std::string_view typed, const std::string& shown, const std::string& home)
{
    if (namesFolder(typed))
        return typedFolder(typed, shown, home);
    const size_t slash = typed.rfind('/');
    if (slash == std::string_view::npos)
        return joinPath(cleanFolder(shown), typed);
    return joinPath(typedFolder(typed.substr(0, slash + 1), shown, home), typed.substr(slash + 1));
}

Refusal whyNotTaken(const std::string& path, bool save)
{
    const std::string folder = parentFolder(path);
    struct stat st { };
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0)
        return noFolder(folder.empty() ? path : folder);
    if (!S_ISDIR(st.st_mode))
        return {folder + " is a file, not a folder", folder};
    if (!save || ::access(folder.c_str(), W_OK) == 0)
        return {};
    if (errno == EROFS)
        return {folder + " is read-only", folder};
    return {"No permission to write in " + folder, folder};
}

std::vector<std::string> refusalLines(
    const AppState& state, const std::string& why, const std::string& folder, double width, double size)
{
    const size_t at = folder.empty() ? std::string::npos : why.find(folder);
    if (measureText(state, why, size, TextFace::regular) <= width || at == std::string::npos)
        return wrapText(*state.ui, why, width, size, LongWords::breakApart);
    std::vector<std::string> lines;
    auto wrapped = [&](std::string_view words) {
        words = trimAsciiBlanks(words);
        if (words.empty())
            return;
        for (std::string& line : wrapText(*state.ui, words, width, size, LongWords::breakApart))
            lines.push_back(std::move(line));
    };
    wrapped(std::string_view(why).substr(0, at));
    lines.push_back(elideMiddle(state, folder, width, size, TextFace::regular));
    wrapped(std::string_view(why).substr(at + folder.size()));
    return lines;
}

std::string parentFolder(const std::string& folder)
{
    std::string f = cleanFolder(folder);
    if (f.empty() || f == "/")
        return {};
    size_t slash = f.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : f.substr(0, slash);
}

std::string fileDialogStartFolder(const std::string& shown, const std::string& lastDir, bool save)
{
    if (isFolder(shown))
        return cleanFolder(shown);
    if (isFolder(lastDir))
        return cleanFolder(lastDir);
    return cleanFolder(save ? documentsDir() : homeFolder());
}

std::string nameWithExtension(const std::string& name, const std::vector<std::string>& filters)
{
    // rfind gives npos without a slash, and npos + 1 is the start.
    if (filters.empty() || name.find('.', name.rfind('/') + 1) != std::string::npos)
        return name;
    return name + filters.front();
}

NativeFilters nativeFilters(const std::vector<std::string>& filters)
{
    NativeFilters out;
    if (!filters.empty()) {
        std::string pattern;
        for (const std::string& f : filters)
            pattern += (pattern.empty() ? "*" : ";*") + f;
        out.pairs.emplace_back(joinFilters(filters), pattern);
        out.defaultExtension = filters.front().substr(filters.front().rfind('.') + 1);
    }
    out.pairs.emplace_back("All files", "*.*");
    return out;
}

void listFolder(AppState& state)
{
    FileDialogState& d = fileDialogState(state);
    if (d.listedFolder == d.folder)
        return;
    d.listedFolder = d.folder;
    d.entries = listFolderEntries(d.folder, d.filters);
    d.selectedIndex = -1;
}

void openFileDialog(
    AppState& state, FileDialogPurpose purpose, const std::vector<std::string>& filters, const std::string& defaultName)
{
    FileDialogState& d = fileDialogState(state);
    const bool save = purpose.save;
    state.fileDialogPurpose = std::move(purpose);
    d.filters.clear();
    for (const std::string& f : filters)
        d.filters.push_back(asciiLower(f));
    d.fileName = defaultName;
    d.replacePath.clear();
    d.refusal.clear();
    d.folder = fileDialogStartFolder(d.folder, state.settings.lastDir, save);
    d.folderText = d.folder;

    // The window layer's hooks take nothing yet and offer no dialog; once
    // they do, a save suggests nameWithExtension of the name and a native
    // dialog is given nativeFilters.
    if (hasAsyncFileDialog()) {
        state.nativeDialogOpen = true;
        startAsyncFileDialog();
        return;
    }
    if (hasNativeFileDialog()) {
        std::string chosen = runNativeFileDialog();
        if (!chosen.empty()) {
            state.fileDialogResult = chosen;
            d.folder = cleanFolder(parentFolder(chosen));
            state.settings.lastDir = d.folder;
            saveSettings(state);
        }
        return;
    }
    d.listedFolder.clear();
    d.selectedIndex = -1;
    if (!state.fileDialogWindow)
        state.fileDialogWindow = std::make_shared<WindowState>();
    state.fileDialogWindow->open = true;
    // A save starts with its name ready to be typed over.
    if (save)
        state.fileDialogWindow->focusOnOpen = "filename";
    resetScroll(*state.ui, "filelist");
    requestAppRedraw(state);
}

std::string drawFileDialog(AppState& state)
{
    if (!state.fileDialogResult.empty())
        return std::exchange(state.fileDialogResult, {});
    if (!state.fileDialogWindow || !state.fileDialogWindow->open)
        return {};
    UiContext& ui = *state.ui;
    FileDialogState& d = fileDialogState(state);
    const bool save = state.fileDialogPurpose.save;
    // The compact layout takes the height in pixels, the desktop one in dp.
    DialogSize size = dialogSize(state, kDialogWidthDp, state.compact ? dp(state, kDialogHeightDp) : kDialogHeightDp);
    if (!beginWindow(
            ui, "filedlg", fileDialogTitle(state.fileDialogPurpose), *state.fileDialogWindow, size.width, size.height))
        return {};
    if (!state.fileDialogWindow->open) {
        endWindow(ui);
        d.replacePath.clear();
        return {};
    }
    listFolder(state);
    DialogPass p{state, ui, d, save, rowHeight(ui)};
    drawFolderRow(p);
    listFolder(state);
    drawEntries(p);
    drawNameRow(p);
    const bool asking = !d.replacePath.empty();
    openFooter(p, asking);
    drawButtonRow(p, asking);
    endWindow(ui);

    std::string chosen = std::move(p.chosen);
    if (chosen.empty())
        return {};
    closeDialog(state);
    // A path typed elsewhere moves the dialog there, for the next time too.
    enterFolder(d, parentFolder(chosen));
    state.settings.lastDir = d.folder;
    saveSettings(state);
    return chosen;
}

}  // namespace qm
