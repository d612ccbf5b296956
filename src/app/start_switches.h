#pragma once
// Every switch of the environment the shell acts on while it starts, read
// in one go before the window exists: the toolkit's automation switches and
// the shell's own (back end, page, view, dialogs, demo, tour, export, the
// test account, the widget list, the splash and the terms page).
// guide/switches.md says what each does.
#include <cstdint>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "app/page_kinds.h"
#include "app/welcome_form.h"
#include "ui/env_switches.h"

namespace qm {

// QUENMRK_EXPORT split at its first colon; both parts are there and the
// kind is one the export writes.
struct ExportSwitch {
    std::string kind;
    std::string path;
};

// Whether the terms page comes up at start.
enum class TermsAtStart : uint8_t {
    whenDue,  // while no acceptance of these terms is stored
    skipped,  // demonstration, screenshot, export and automation runs
    shown,    // QUENMRK_PAGE=legal: whatever was accepted
};

struct StartSwitches {
    AutomationSwitches automation;
    std::string backend;
    std::optional<PageKind> page;
    std::optional<CalendarView> view;
    std::optional<WelcomeMode> welcomeMode;
    std::optional<int32_t> tourStep;
    std::optional<ExportSwitch> exportFile;
    // Why QUENMRK_EXPORT cannot be acted on (no colon, no file after it, a
    // kind no export writes); the program ends with it before it opens
    // anything.
    std::string exportRefusal;
    bool demo = false;
    std::string testAuth;
    std::string testEmail;
    std::string testPassword;
    std::string testAvatar;
    std::string open;  // a dialog's name as openFromSwitch takes it
    std::string widgetListPath;
    bool listTexts = false;
    // QUENMRK_SPLASH "1" shows it and "0" hides it; otherwise it shows only
    // when no automation switch (shot, export, test frames, test auth,
    // injected clicks or wheel) is set.
    bool splash = true;
    TermsAtStart terms = TermsAtStart::whenDue;
};

// Reads the process environment unless another reader is given.
StartSwitches readStartSwitches(const EnvReader& env = {});

}  // namespace qm
