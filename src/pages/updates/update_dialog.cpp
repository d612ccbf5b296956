/*
 * Builds and draws the Check for Updates window from the updater's status. updateDialogContent
 * turns the status state into a heading, paragraphs, a spinner or progress bar and a list of
 * button labels. drawUpdateDialog lays these out every frame and acts on the clicked label by
 * comparing it with the same constants, so each label is both text and action. Only a Restart
 * click returns a non-empty answer.
 */
#include "pages/updates/update_dialog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "app/app_text.h"
#include "app/app_version.h"
#include "app/form_layout.h"
#include "app/page_state.h"
#include "app/paths.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "core/service_host.h"
#include "net/updater.h"
#include "net/version.h"
#include "platform/app_window.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/text_input.h"
#include "ui/window.h"

namespace qm {

namespace {

// Each label is both the button's text and the key that drawUpdateDialog matches a click against.
constexpr std::string_view kInstall = "Install Update";
constexpr std::string_view kNotes = "What's New";
constexpr std::string_view kDownloadPage = "Download Page";
constexpr std::string_view kSkip = "Skip This Version";
constexpr std::string_view kRestart = "Restart Now";
constexpr std::string_view kLater = "Later";
constexpr std::string_view kClose = "Close";

constexpr double kDialogWidthDp = 520;
constexpr double kDialogHeightDp = 260;
constexpr double kHeadingDp = 26;
constexpr double kHeadingTextDp = 16;
// No button is narrower than this, however short its label.
constexpr double kButtonMinDp = 80;

// Returns 0 for an empty path or a failed stat, so progress reads zero until the download file
// exists.
int64_t fileSize(const std::string& path)
{
    struct stat st { };
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return 0;
    return int64_t(st.st_size);
}

// Release notes live outside the signature, so only a secure page is offered.
bool notesOffered(const UpdateEnvelope& envelope) { return envelope.notes_url.starts_with("https://"); }

}  // namespace

UpdateDialogContent updateDialogContent(AppState& state)
{
    UpdaterState& u = updaterState(state);
    const UpdaterStatus& s = u.status;
    const std::string version = displayVersion(s.envelope.version);
    const std::string ours = displayVersion(kAppVersion);
    UpdateDialogContent c;
    switch (s.state) {
    case updUpToDate:
        c.heading = "Quenmark is up to date";
        c.paragraphs = {ours + " is the newest version."};
        c.buttons = {std::string(kClose)};
        break;
    case updAvailable: {
        c.heading = version + " is available";
        c.paragraphs = {"You have Quenmark " + ours + "."};
        std::string size = formatDownloadSize(s.asset.size);
        // The paragraph follows the install kind: deb and rpm packages are described as opened in
        // the software installer, other kinds as replacing this copy, and without a found asset it
        // points to the download page.
        if (s.assetFound && (u.kind == ikDeb || u.kind == ikRpm))
            c.paragraphs.push_back(
                "Install Update downloads the package (" + size + ") and opens it in your software installer.");
        else if (s.assetFound)
            c.paragraphs.push_back("Install Update downloads it (" + size
                + "), checks it and puts it in place of this copy; then restart the app.");
        else
            c.paragraphs.push_back("Download it from " + std::string(serviceLabel)
                + " and install it over this version; your budget and settings stay.");
        // The first button is Install with an asset and Download Page without one; the notes
        // button is added last, and only for an https notes URL.
        c.buttons = {std::string(s.assetFound ? kInstall : kDownloadPage), std::string(kSkip), std::string(kLater)};
        if (notesOffered(s.envelope))
            c.buttons.emplace_back(kNotes);
        break;
    }
    case updDownloading: {
        c.heading = "Downloading Quenmark " + version;
        // At least 1 so the division never divides by zero; for example, 3 MB downloaded of 12 MB
        // gives 0.25, and any overshoot is clamped to 1.
        int64_t total = std::max<int64_t>(s.asset.size, 1);
        int64_t have = fileSize(s.downloadPath);
        c.progress = true;
        c.fraction = std::clamp(double(have) / double(total), 0.0, 1.0);
        c.progressLabel = formatDownloadSize(have) + " of " + formatDownloadSize(total);
        c.buttons = {std::string(kClose)};
        break;
    }
    case updInstalled:
        c.heading = "Quenmark " + version;
        c.paragraphs = {s.message};
        // Restart is offered only when the updater named a program to start.
        if (s.programToStart.empty())
            c.buttons = {std::string(kClose)};
        else
            c.buttons = {std::string(kRestart), std::string(kLater)};
        break;
    case updFailed:
        c.heading = "The update did not work";
        c.paragraphs = {s.message};
        c.buttons = {std::string(kDownloadPage), std::string(kClose)};
        break;
    case updIdle:
    case updChecking:
        c.heading = "Checking for updates";
        c.paragraphs = {"Asking " + serviceInUse(state.settings) + " for the newest Quenmark\u2026"};
        c.spinner = true;
        c.buttons = {std::string(kClose)};
        break;
    }
    return c;
}

std::string drawUpdateDialog(AppState& state)
{
    // findOwnState may come back null; with no record or a closed window nothing is drawn and the
    // answer is empty.
    UpdaterState* updater = findOwnState<UpdaterState>(state);
    if (!updater || !updater->dialog->open)
        return "";
    UpdaterState& u = *updater;
    WindowState& window = *u.dialog;
    UiContext& ui = *state.ui;
    DialogSize size = dialogSize(state, kDialogWidthDp, kDialogHeightDp);
    double height = fitWindowHeight(ui, window, size.height);
    // A false return skips endWindow too; past this point every path reaches it.
    if (!beginWindow(ui, "update", "Check for Updates", window, size.width, height))
        return "";
    UpdateDialogContent c = updateDialogContent(state);
    drawText(state, c.heading, nextLayoutRect(ui, dp(state, kHeadingDp), 0),
        {.size = dp(state, kHeadingTextDp), .color = ui.theme.base[slotText], .face = TextFace::bold});
    for (const std::string& text : c.paragraphs)
        wrappedLabel(ui, text, 0, 0);
    // The spinner is a bar that grows with the clock and wraps: at clock 2.0, 0.7 × 2.0 = 1.4
    // gives 0.4.
    if (c.spinner)
        progressBar(ui, std::fmod(0.7 * uiClock(state), 1.0), "");
    if (c.progress)
        progressBar(ui, c.fraction, c.progressLabel);
    // Redraws keep coming while either bar shows, so the spinner moves and the download size,
    // reread with stat each frame, stays current.
    if (c.spinner || c.progress)
        requestAppRedraw(state);

    windowFooter(ui, 0);
    // The first column, width -1, holds an empty text block ahead of the buttons.
    std::vector<double> widths = {-1};
    for (const std::string& label : c.buttons)
        widths.push_back(std::max(dp(state, kButtonMinDp), buttonWidth(state, label)));
    beginRow(ui, rowHeight(ui), widths);
    textBlock(ui, "", 0, 0, 0, 0);
    std::string clicked;
    for (std::size_t i = 0; i < c.buttons.size(); ++i) {
        const std::string& label = c.buttons[i];
        bool primary = label == kInstall || label == kRestart;
        // Ids follow the button's position, not its label.
        if (flowButton(state, "upd-" + std::to_string(i), label, {.style = primary ? buttonPrimary : buttonNormal}))
            clicked = label;
    }
    endRow(ui);

    std::string answer;
    // Install, notes and the download page leave the window open; Skip, Restart, Later and Close
    // shut it.
    if (clicked == kInstall) {
        startUpdateInstall(state);
    } else if (clicked == kNotes) {
        openUrl(u.status.envelope.notes_url);
    } else if (clicked == kDownloadPage) {
        openUrl(std::string(downloadPageUrl));
    } else if (clicked == kSkip) {
        // The raw envelope version is stored, not its display form.
        state.settings.skippedVersion = u.status.envelope.version;
        saveSettings(state);
        window.open = false;
    } else if (clicked == kRestart) {
        u.status.restartRequested = true;
        window.open = false;
        answer = "restart";
    } else if (!clicked.empty()) {
        window.open = false;
    }
    endWindow(ui);
    return answer;
}

}  // namespace qm
