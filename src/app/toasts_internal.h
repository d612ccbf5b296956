#pragma once
// How a toast kind looks: the theme slot of its stripe and icon, and the
// icon's name. Kinds other than success and error look like info.
#include "app/app_state.h"
#include "ui/theme.h"

namespace qm {

struct ToastStyle {
    ThemeSlot slot;
    const char* icon;
};

ToastStyle toastStyle(ToastKind kind);

}  // namespace qm
