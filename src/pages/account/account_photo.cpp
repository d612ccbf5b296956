/*
 * Lets the owner choose a profile photo and send it as an avatar upload. drawPhotoBlock draws the
 * avatar, the owner's name and the session email. It then draws an Upload button that opens a file
 * dialog with handleAccountPhoto as the callback, and a Remove button only while the user has an
 * avatar. handleAccountPhoto reads the chosen file through readPhoto and reports an unreadable,
 * oversized or empty file as an error. Otherwise it queues the bytes base64-encoded, with the
 * file's base name. The status lines of both requests appear under the block.
 */
#include "pages/account/account_photo.h"

#include "app/account_state.h"
#include "app/app_text.h"
#include "app/budget_io.h"
#include "app/display_elements.h"
#include "app/file_dialog.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "core/base64.h"
#include "core/shown_text.h"
#include "pages/account/account_cards.h"
#include "pages/account/account_page.h"
#include "ui/layout.h"
#include "ui/spacing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace qm {

namespace {

// The avatar with the owner's name and email beside it, then the buttons.
constexpr double kAvatarDp = 56;
constexpr double kNameYDp = 8;
constexpr double kNameLineDp = 22;
constexpr double kNameTextDp = 14;
constexpr double kEmailYDp = 30;
constexpr double kEmailLineDp = 18;
constexpr double kEmailTextDp = 12;
constexpr double kUploadButtonWDp = 124;
constexpr double kRemoveButtonWDp = 120;
constexpr double kHintTextDp = 12.5;

UiContext& uiOf(AppState& state) { return *state.ui; }

void space(AppState& state, double amount) { addSpace(uiOf(state), dp(state, amount)); }

// Returns the part after the last '/', or the whole path when there is none: "/a/b.png" gives
// "b.png", and a trailing slash gives "".
std::string baseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

enum class PhotoRead { ok, unreadable, tooLarge };

// Opened without blocking and checked on the descriptor itself, so a FIFO or
// a file swapped after the choice can neither hang the frame nor slip past
// the size limit.
PhotoRead readPhoto(const std::string& path, std::string& bytes)
{
    // O_NONBLOCK keeps the open itself from waiting on a FIFO.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return PhotoRead::unreadable;
    struct stat st { };
    PhotoRead outcome = PhotoRead::ok;
    // Anything that is not a regular file is refused, judged on the opened descriptor.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        outcome = PhotoRead::unreadable;
    else if (st.st_size > kMaxPhotoBytes)
        outcome = PhotoRead::tooLarge;
    // Reads in 64 KiB chunks until end of file or until the outcome stops being ok.
    while (outcome == PhotoRead::ok) {
        char buffer[65536];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            outcome = PhotoRead::unreadable;
        else if (n == 0)
            break;
        else if (bytes.size() + size_t(n) > size_t(kMaxPhotoBytes))
            outcome = PhotoRead::tooLarge;  // it grew since fstat
        else
            bytes.append(buffer, size_t(n));
    }
    ::close(fd);
    return outcome;
}

}  // namespace

void handleAccountPhoto(AppState& state, const std::string& path)
{
    std::string name = baseName(path);
    std::string bytes;
    // Catches throws from reading, encoding or queueing, so the file dialog's callback never sees
    // an exception.
    try {
        switch (readPhoto(path, bytes)) {
        case PhotoRead::unreadable:
            showError(state, "Could not read " + shownText(name, kShownLongNameChars));
            return;
        case PhotoRead::tooLarge:
            showError(state, "The image is too large: 2 MB at most");
            return;
        case PhotoRead::ok:
            break;
        }
        // A regular file of zero length passes readPhoto and is refused here.
        if (bytes.empty()) {
            showError(state, "That file is empty");
            return;
        }
        queueAccountRequest(state, akAvatarUpload, {.image = encodeBase64(bytes), .name = name});
    } catch (...) {
        // Out of memory, say: the dispatch it runs from must not see it.
        showError(state, "Could not read " + shownText(name, kShownLongNameChars));
    }
}

void drawPhotoBlock(AppState& state)
{
    UiContext& ui = uiOf(state);
    const Theme& t = ui.theme;
    Rect row = nextLayoutRect(ui, dp(state, kAvatarDp), 0);
    // The layout's gap after the row is taken back, so the spacing below comes only from the
    // explicit space.
    currentLayout(ui).cursorY -= spacing(ui);
    double d = dp(state, kAvatarDp);
    drawAvatar(state, {row.x, row.y, d, d}, d);
    // The text starts past the avatar and a large space. Its width is clamped at 0 on a column
    // narrower than that.
    double x = row.x + dp(state, kAvatarDp + kSpaceLarge);
    double w = std::max(0.0, row.x + row.w - x);
    drawText(state, budgetOwnerLabel(state), {x, row.y + dp(state, kNameYDp), w, dp(state, kNameLineDp)},
        {.size = dp(state, kNameTextDp), .color = t.base[slotText], .face = TextFace::semibold});
    drawText(state, state.session.email, {x, row.y + dp(state, kEmailYDp), w, dp(state, kEmailLineDp)},
        {.size = dp(state, kEmailTextDp), .color = t.base[slotTextSecondary]});
    space(state, kSpaceRoomy);
    Rect buttons = nextLayoutRect(ui, rowHeight(ui), 0);
    currentLayout(ui).cursorY -= spacing(ui);
    bool busy = accountBusy(state);
    if (button(state, "ac-photo", "Upload photo", {buttons.x, buttons.y, dp(state, kUploadButtonWDp), buttons.h},
            {.disabled = busy}))
        openFileDialog(state, {"Choose a profile photo", false, handleAccountPhoto},
            {".png", ".jpg", ".jpeg", ".webp", ".gif"}, "");
    // Remove appears only while the user has an avatar. It sits right of Upload with a base gap,
    // and the request carries no fields.
    if (!state.store->budget->user.avatar.empty()
        && button(state, "ac-photo-rm", "Remove photo",
            {buttons.x + dp(state, kUploadButtonWDp + kSpaceBase), buttons.y, dp(state, kRemoveButtonWDp), buttons.h},
            {.style = buttonQuiet, .disabled = busy}))
        queueAccountRequest(state, akAvatarDelete, {});
    space(state, kSpaceSmall);
    accountParagraph(state,
        "Square images look best, up to 2 MB. Without a photo we try your Gravatar, then your initials.", kHintTextDp,

        t.base[slotTextSecondary]);
    // One status line serves both the upload and the delete kinds.
    drawRequestStatus(state, (uint32_t{1} << akAvatarUpload) | (uint32_t{1} << akAvatarDelete));
}

}  // namespace qm
