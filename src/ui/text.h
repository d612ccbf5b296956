#pragma once
// Every widget's label goes through here: one call draws a run in the
// regular or bold face, one measures it, and one shortens a run that would
// overflow its box so that it ends in "…". Each reads its text as one line
// by shownText's rule (core/shown_text.h), as the shell's drawText does.
#include <string>
#include <string_view>

#include "ui/context.h"

namespace qm {

// A line of a user's text cut to a box: what shows (the text read by the
// one-line rule, or its head and "…" where that is too wide) and whether it
// is less than the whole line. A line is cut only when what the rule shows
// is too wide: a double space, a break or an escape that the rule changed
// leaves a line that fits whole, with no tip to show it again.
struct FittedLine {
    std::string shown;
    bool cut = false;
};
FittedLine fitLine(UiContext& ctx, std::string_view text, double maxWidth, double size);
std::string ellipsize(UiContext& ctx, std::string_view text, double maxWidth, double size);
// size <= 0 means fontSize; align is 0 left, 0.5 centre, 1 right; font 0 is
// the text face, 1 the second face. The shell's drawText (app/app_text.h)
// takes the same things as a TextStyle of its own faces instead.
void uiDrawText(
    UiContext& ctx, std::string_view text, const Rect& rect, double size, Color color, double align, int font);
double uiTextWidth(UiContext& ctx, std::string_view text, double size, int font);
const GlyphAtlasRef& uiFont(const UiContext& ctx, int font);

}  // namespace qm
