/*
 * Wraps a PlatformWindow in an AppWindow that caches its size, scale, pointer position, focus,
 * cursor and close state, and forwards most other calls to the platform layer. Input takes one
 * path, through pollEvents. It pulls the back end's events and, while a modal window is open,
 * drops input aimed at this window and brings the modal forward instead. It then updates the
 * cached fields from the events that remain. A window with an owner routes its clipboard calls to
 * the owner's platform window. openUrl tries xdg-open and then each program named in BROWSER,
 * waiting for each one to exit.
 */
#include "platform/app_window.h"

#include "core/errors.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

extern char** environ;

namespace qm {

namespace {

// Clipboard calls go through the owner's platform window when there is one, so a child window
// reads and writes the same clipboard as its owner.
PlatformWindow& platformOf(AppWindow& w) { return w.owner ? *w.owner->platform : *w.platform; }

// The program's exit status, -1 when it could not start.
int runProgram(const std::vector<std::string>& argv)
{
    // posix_spawnp takes a null-terminated array of char pointers. The pointers stay valid because
    // argv outlives the call and its wait.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // Looks args[0] up on PATH, and the child inherits this process's environment.
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    int status = 0;
    // A wait interrupted by a signal is retried. Any other failure counts as not started.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A child killed by a signal also yields -1, so only an exit status of 0 reads as success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

AppWindowRef newAppWindow(const std::string& title, int32_t width, int32_t height, bool maximised)
{
    return newAppWindowOn(newPlatformWindow(title, width, height, maximised), title);
}

AppWindowRef newAppWindowOn(PlatformWindowRef platform, const std::string& title)
{
    // Size and scale are read once here. Later changes arrive through weResize and weScaleChanged
    // in pollEvents.
    auto w = std::make_shared<AppWindow>();
    w->platform = std::move(platform);
    w->title = title;
    w->width = width(*w->platform);
    w->height = height(*w->platform);
    w->scale = scale(*w->platform);
    return w;
}

void setScrollHitTest(AppWindow& w, ScrollHitTest hitTest) { setScrollHitTest(*w.platform, std::move(hitTest)); }

void setDecorationFont(AppWindow& w, FontRef font) { setDecorationFont(*w.platform, std::move(font)); }

void setWindowIcon(AppWindow& w, int32_t width, int32_t height, const std::vector<uint8_t>& rgba)
{
    setIcon(*w.platform, width, height, rgba);
}

void setDarkTitleBar(AppWindow& w, bool dark) { setDarkTitleBar(*w.platform, dark); }

// Returns true when the colour is already the stored one, and false after storing a new one. Two
// calls with (0.1, 0.1, 0.1) give false, then true.
bool updateIfChanged(AppWindow& w, double r, double g, double b)
{
    if (w.backgroundColor == std::array<double, 3>{r, g, b})
        return true;
    w.backgroundColor = {r, g, b};
    return false;
}

bool openUrl(const std::string& url)
{
    // Quotes and semicolons have no business in a URL handed to a browser;
    // refusing them keeps any launcher that does use a shell safe.
    if (url.empty() || url.find_first_of("\"'`;") != std::string::npos)
        return false;
    // Exit status 0 counts as opened. A launcher that could not start or that failed falls through
    // to the BROWSER list.
    if (runProgram({"xdg-open", url}) == 0)
        return true;
    const char* browsers = std::getenv("BROWSER");
    std::string list = browsers ? browsers : "";
    // BROWSER is a colon-separated list tried in order. For "a::b", the empty middle entry is
    // skipped and at moves past each colon.
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find(':', at);
        if (end == std::string::npos)
            end = list.size();
        std::string program = list.substr(at, end - at);
        if (!program.empty() && runProgram({program, url}) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

void setClipboardText(AppWindow& w, const std::string& text) { setClipboardText(platformOf(w), text); }

std::string getClipboardText(AppWindow& w) { return getClipboardText(platformOf(w)); }

// This platform offers neither file dialog: both checks give false and the dialog gives an empty
// path.
bool hasAsyncFileDialog() { return false; }

void startAsyncFileDialog() { }

bool hasNativeFileDialog() { return false; }

std::string runNativeFileDialog() { return ""; }

void requestRedraw(AppWindow& w)
{
    // Throws ValueError at INT32_MAX rather than let the increment overflow.
    if (w.redrawCounter == std::numeric_limits<int32_t>::max())
        throw ValueError("redraw counter overflow");
    ++w.redrawCounter;
}

void requestRedrawIf(AppWindow& w, bool flag)
{
    if (flag)
        requestRedraw(w);
}

void setCursor(AppWindow& w, CursorKind kind)
{
    // Skips the platform call when the cursor is unchanged, so setting the same cursor every frame
    // does no platform work.
    if (kind == w.cursor)
        return;
    w.cursor = kind;
    setCursor(*w.platform, kind);
}

std::vector<WindowEvent> pollEvents(AppWindow& w)
{
    std::vector<WindowEvent> events = pollEvents(*w.platform);
    // While a modal window is open, this window loses its pointer, key, text, drop, touch and
    // close events. Presses, key downs and close attempts also bring the modal to the front.
    // Events of other kinds, such as resize, focus and scale changes, are kept.
    if (w.modal && !events.empty()) {
        // Those kept close up in place: no memory, so that a shortage
        // cannot drop the window's own events with the input.
        bool attention = false;
        size_t kept = 0;
        for (WindowEvent& e : events) {
            switch (e.kind) {
            case weMouseMove:
            case weMouseUp:
            case weScroll:
            case weKeyUp:
            case weText:
            case weFileDrop:
            case weTouchScroll:
            case weRotate:
                break;
            case weClose:
            case weMouseDown:
            case weDoubleClick:
            case weKeyDown:
                attention = true;
                break;
            default:
                // Compacts the kept events to the front in place. The address check skips moving
                // an event onto itself.
                if (&events[kept] != &e)
                    events[kept] = std::move(e);
                ++kept;
            }
        }
        events.erase(events.begin() + ptrdiff_t(kept), events.end());
        if (attention)
            activate(*w.modal->platform);
    }
    for (const WindowEvent& e : events) {
        switch (e.kind) {
        case weClose:
            w.closeRequested = 1;
            break;
        case weResize:
            w.width = e.width;
            w.height = e.height;
            break;
        case weMouseMove:
        case weMouseDown:
        case weMouseUp:
        case weScroll:
        case weTouchScroll:
        case weRotate:
            w.pointerX = e.x;
            w.pointerY = e.y;
            break;
        case weFocusIn:
            w.focused = 1;
            break;
        case weFocusOut:
            w.focused = 0;
            break;
        case weScaleChanged:
            w.scale = e.scale;
            break;
        default:
            break;
        }
    }
    // The back end can also flag a close outside the event list. The flag is copied into the
    // window and cleared, so the same request is not seen twice.
    if (closeRequested(*w.platform)) {
        w.closeRequested = 1;
        setCloseRequested(*w.platform, false);
    }
    return events;
}

bool waitForEvents(AppWindow& w, int64_t timeoutNs) { return waitForEvents(*w.platform, timeoutNs); }

// A size below 2 in either direction counts as minimised, e.g. 0 x 0 or 1 x 600.
bool isMinimised(const AppWindow& w) { return w.width < 2 || w.height < 2; }

void swapBuffers(AppWindow& w) { swapBuffers(*w.platform); }

bool takeContentLost(AppWindow& w) { return takeContentLost(*w.platform); }

void closeWindow(AppWindow& w) { close(*w.platform); }

}  // namespace qm
