#include "ui/text_edit.h"

#include "codecs/font/cmap.h"
#include "core/utf8.h"
#include "platform/keys.h"
#include "platform/render/primitives.h"
#include "ui/hit_test.h"
#include "ui/input.h"
#include "ui/scroll_area.h"
#include "ui/text_edit_internal.h"
#include "ui/text_measure.h"
#include "ui/text_menu.h"
#include "ui/widget_id.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

bool isContinuation(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

constexpr uint8_t letterKey(char c) { return uint8_t(keyA + (c - 'a')); }

constexpr double kSelectionInsetDp = 3;  // above and below the selection band
constexpr double kCaretInsetDp = 4;
constexpr double kFocusRingDp = 1.5;

int32_t len(const std::string& s) { return int32_t(s.size()); }

// No glyph's ink reaches further than an em and its bitmap's border to
// either side of its advance: glyphs further off the clip leave it untouched.
double overhang(double size) { return size + 2; }

// The most bytes a frame reads after the view's first code point. A code
// point that shows takes at most four bytes and advances at least a quarter
// pixel, so these hold all a field of that width can show; a longer run of
// code points that do not advance is cut rather than read to its end.
size_t windowBytes(double width, double size) { return size_t(std::max(width, 0.0) + 2 * overhang(size)) * 16; }

// What a field shows, read a piece at a time so that a frame never copies
// or measures the whole of a long text: the text itself, or for a masked
// field one star for each of its bytes (so offsets are the text's).
struct Shown {
    const std::string& text;
    bool masked = false;
    GlyphAtlas& atlas;
    double size = 0;
    size_t most = 0;  // windowBytes of the field
    std::string stars;

    int32_t length() const { return len(text); }
    // Up to `count` bytes from `from`, ending on a code point start. A
    // masked piece is valid until the next call.
    std::string_view piece(int32_t from, size_t count)
    {
        size_t at = size_t(std::clamp(from, 0, length()));
        count = std::min(count, text.size() - at);
        if (masked) {
            stars.assign(count, '*');
            return stars;
        }
        while (count > 0 && at + count < text.size() && isContinuation(text[at + count]))
            --count;
        return std::string_view(text).substr(at, count);
    }
    double width(int32_t from, int32_t to)
    {
        return textWidth(atlas, piece(from, size_t(std::max(0, to - from))), size);
    }
    // The start of the code point before `at`, looking back no further than
    // a code point's length (a run of stray continuation bytes is taken a
    // few bytes at a time).
    int32_t previousStart(int32_t at) const
    {
        int32_t k = std::min(at, length()) - 1, stop = std::max(0, k - 3);
        while (!masked && k > stop && isContinuation(text[size_t(k)]))
            --k;
        return k;
    }
    uint32_t codePointAt(int32_t at) const { return masked ? '*' : decodeUtf8(text, size_t(at)).codePoint; }
    // The latest code point start at or before `end` from which the text up
    // to `end` is at least `room` wide; the start of the text, or `most`
    // bytes back, when none is.
    int32_t startCovering(int32_t end, double room)
    {
        int32_t limit = int32_t(std::max<int64_t>(0, int64_t(end) - int64_t(most)));
        int32_t pixelSize = atlasPixelSize(size);
        // Summed from the right, the total may differ from textWidth's in its
        // last bits, so the measure forward has the last word.
        double total = 0;
        int32_t next = 0, k = end;
        while (k > limit && !(total >= room && width(k, end) >= room)) {
            k = std::max(limit, previousStart(k));
            int32_t g = glyphIndex(*atlas.font, int32_t(codePointAt(k)));
            total += getGlyph(atlas, g, pixelSize).advance;
            if (next != 0)
                total += kerningPixels(atlas, g, next, size);
            next = g;
        }
        return k;
    }
    // The offset nearest to x pixels right of the code point at `from` (x
    // may be negative).
    int32_t offsetAt(int32_t from, double x)
    {
        from = std::clamp(from, 0, length());
        int32_t k = x < 0 ? startCovering(from, -x) : from;
        double base = k < from ? width(k, from) : 0;
        return k + textOffsetAt(atlas, piece(k, size_t(from - k) + most), size, x + base);
    }
};

// The caret offset under the pointer. A masked field lands on the start of
// the character the offset falls in. A drag may take the pointer anywhere in
// the window, so the text is read as far as the window is wide.
int32_t caretFromPointer(UiContext& ctx, const TextEditState& st, double textX, bool masked)
{
    double size = fontSize(ctx);
    Shown shown{st.buffer, masked, *ctx.font, size, windowBytes(ctx.viewWidth, size), {}};
    int32_t k = shown.offsetAt(st.scrollFrom, ctx.pointerX - textX + st.scroll);
    while (masked && k > 0 && k < len(st.buffer) && isContinuation(st.buffer[size_t(k)]))
        --k;
    return k;
}

void copySelection(UiContext& ctx, const TextEditState& st)
{
    int32_t a = std::min(st.caret, st.anchor), b = std::max(st.caret, st.anchor);
    setClipboardText(*ctx.window, st.buffer.substr(size_t(a), size_t(b - a)));
}

void paste(UiContext& ctx, TextEditState& st)
{
    std::string text = getClipboardText(*ctx.window);
    std::erase(text, '\r');
    std::replace(text.begin(), text.end(), '\n', ' ');
    insertText(st, text);
}

bool hasSelection(const TextEditState& st) { return st.caret != st.anchor; }

// An edit starts from the bound text, or from the refused text the field
// still holds: the user mends what they typed rather than typing it again.
void startFrom(TextEditState& st, const std::string& text)
{
    if (!st.refused)
        st.buffer = text;
    st.startedFrom = st.buffer;
}

// The end of an edit by Enter or by leaving (`done`): the buffer is written
// to the bound text unless the owner refuses it. A field that only held the
// keyboard writes nothing: its owner may have set the bound text meanwhile
// (a button that acts before the field is drawn), and the copy the field
// took when the edit began would put the old text back. A refused text
// still counts as typed until it is taken or dropped.
TextEditResult endEdit(TextEditState& st, std::string& text, const TextEditOptions& options, TextEditResult done)
{
    st.editing = false;
    const bool typed = st.refused || st.buffer != st.startedFrom;
    if (!typed || st.buffer == text) {
        st.refused = false;
        return done == editEnter ? editEnter : editNone;
    }
    st.refused = options.accepts && !options.accepts(st.buffer);
    if (st.refused)
        return editRefused;
    text = st.buffer;
    return done;
}

}  // namespace

bool isWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

void deleteSelection(TextEditState& st)
{
    if (st.caret == st.anchor)
        return;
    int32_t a = std::min(st.caret, st.anchor), b = std::max(st.caret, st.anchor);
    st.buffer.erase(size_t(a), size_t(b - a));
    st.caret = st.anchor = a;
}

void insertText(TextEditState& st, std::string_view s)
{
    deleteSelection(st);
    st.caret = std::clamp(st.caret, 0, len(st.buffer));
    st.buffer.insert(size_t(st.caret), s);
    st.caret += int32_t(s.size());
    st.anchor = st.caret;
}

int32_t prevRuneStart(const std::string& buffer, int32_t pos)
{
    pos = std::min(pos, len(buffer));
    if (pos <= 0)
        return 0;
    int32_t k = pos - 1;
    while (k > 0 && isContinuation(buffer[size_t(k)]))
        --k;
    return k;
}

int32_t nextRuneStart(const std::string& buffer, int32_t pos)
{
    if (pos >= len(buffer))
        return len(buffer);
    int32_t k = std::max(pos, 0) + 1;
    while (k < len(buffer) && isContinuation(buffer[size_t(k)]))
        ++k;
    return k;
}

int32_t prevWordStart(const std::string& buffer, int32_t pos)
{
    int32_t k = std::clamp(pos, 0, len(buffer));
    while (k > 0 && !isWordByte(buffer[size_t(k - 1)]))
        --k;
    while (k > 0 && isWordByte(buffer[size_t(k - 1)]))
        --k;
    return k;
}

int32_t nextWordStart(const std::string& buffer, int32_t pos)
{
    int32_t k = std::clamp(pos, 0, len(buffer));
    while (k < len(buffer) && isWordByte(buffer[size_t(k)]))
        ++k;
    while (k < len(buffer) && !isWordByte(buffer[size_t(k)]))
        ++k;
    return k;
}

void drawFieldFrame(UiContext& ctx, const Rect& rect, const FieldLook& look)
{
    const Theme& t = ctx.theme;
    double radius = cornerRadius(ctx);
    fillRoundRect(
        *ctx.renderer, rect, radius, look.disabled ? t.derived[derivedBackground] : t.derived[derivedFieldFill]);
    if (look.refused)
        strokeRoundRect(*ctx.renderer, rect, radius, look.focused ? dp(ctx, kFocusRingDp) : 1, t.base[slotDanger]);
    else if (look.focused)
        strokeRoundRect(*ctx.renderer, rect, radius, dp(ctx, kFocusRingDp), t.derived[derivedFieldFocus]);
    else
        strokeRoundRect(*ctx.renderer, rect, radius, 1,
            look.hovered ? t.derived[derivedFieldBorderHover] : t.derived[derivedFieldBorder]);
}

TextEditResult textEdit(UiContext& ctx, int64_t id, std::string& text, const Rect& rect, const TextEditOptions& options)
{
    const std::string_view placeholder = options.placeholder;
    const bool disabled = options.disabled, selectAllOnClick = options.selectAllOnClick, masked = options.masked;
    const bool selectOnClickFocus = options.selectOnClickFocus;
    const double trailing = options.trailing;
    std::shared_ptr<TextEditState> state = textEditState(ctx, id);
    TextEditState& st = *state;
    const Theme& t = ctx.theme;
    double size = fontSize(ctx);
    TextEditResult result = editNone;

    // An edit left open by a field that was not drawn last frame (its dialog
    // closed by Escape, its popup dismissed) is dropped, not written later.
    // A second drawing in the same frame is no such gap.
    // So is a refused text: the form was closed or cancelled.
    if (st.lastDrawnFrame != ctx.frame - 1 && st.lastDrawnFrame != ctx.frame)
        st.editing = st.refused = false;
    st.lastDrawnFrame = ctx.frame;

    bool focused = isFocused(ctx, id);
    // The press is the field's only when no other widget holds the pointer;
    // interact may hand it back at once when the release came in the same
    // frame, and the selection below reads it held.
    bool free = ctx.activeId == 0;
    bool hovered = interactIfEnabled(ctx, id, rect, !disabled).hovered;
    if (hovered)
        ctx.cursorShape = curIBeam;
    addFocusable(ctx, id);  // in the Tab order even when disabled
    if (focused && ctx.focusVisibleFrames > 0)
        revealInScrollArea(ctx, rect);

    double pad = themeDp(ctx, metricFieldPadding);
    Rect area{rect.x + pad, rect.y, std::max(0.0, rect.w - 2 * pad - trailing), rect.h};

    if (!focused && st.editing)
        result = endEdit(st, text, options, editFocusLost);

    bool click = hovered && ctx.buttonsPressed[mouseLeft] && free;
    if (click) {
        setActive(ctx, id);
        requestUiRedraw(ctx);
        bool gainsFocus = !focused;
        if (gainsFocus) {
            setFocus(ctx, id);
            startFrom(st, text);
            st.editing = true;
            st.caret = st.anchor = len(st.buffer);
            viewFromStart(st);
        }
        focused = true;
        int32_t pos = caretFromPointer(ctx, st, area.x, masked);
        if (gainsFocus && selectOnClickFocus) {
            st.anchor = 0;
            st.caret = len(st.buffer);
            st.selecting = false;
        } else if (!ctx.doubleClicked[mouseLeft]) {
            st.caret = pos;
            if (!shiftDown(ctx))
                st.anchor = pos;
            st.selecting = true;
        } else {
            if (selectAllOnClick) {
                st.anchor = 0;
                st.caret = len(st.buffer);
            } else {
                st.anchor = prevWordStart(st.buffer, std::min(pos + 1, len(st.buffer)));
                st.caret = nextWordStart(st.buffer, pos);
            }
            st.selecting = false;
        }
    } else if (focused && !st.editing) {
        startFrom(st, text);
        st.editing = true;
        st.caret = len(st.buffer);
        st.anchor = 0;
        viewFromStart(st);
    }

    if (st.selecting) {
        if (ctx.buttonsDown[mouseLeft] && ctx.activeId == id)
            st.caret = caretFromPointer(ctx, st, area.x, masked);
        else
            st.selecting = false;
    }

    if (focused && st.editing) {
        ctx.textEditing = true;
        for (const KeyPress& k : ctx.keyPresses) {
            bool ctrl = (k.modifiers & (modControl | modSuper)) != 0;
            bool shift = (k.modifiers & modShift) != 0;
            switch (k.key) {
            case letterKey('a'):
                if (ctrl) {
                    st.anchor = 0;
                    st.caret = len(st.buffer);
                }
                break;
            case letterKey('c'):
                if (ctrl && hasSelection(st) && !masked)
                    copySelection(ctx, st);
                break;
            case letterKey('x'):
                if (ctrl && hasSelection(st) && !masked) {
                    copySelection(ctx, st);
                    deleteSelection(st);
                }
                break;
            case letterKey('v'):
                if (ctrl)
                    paste(ctx, st);
                break;
            case keyInsert:
                if (ctrl) {
                    if (hasSelection(st) && !masked)
                        copySelection(ctx, st);
                } else if (shift) {
                    paste(ctx, st);
                }
                break;
            case keyEscape:
                // Enter and Escape end the edit once: the first of them wins.
                if (st.editing) {
                    st.editing = st.refused = false;
                    setFocus(ctx, 0);
                    result = editEscape;
                }
                break;
            case keyEnter:
            case keyKpEnter:
                if (st.editing) {
                    result = endEdit(st, text, options, editEnter);
                    setFocus(ctx, 0);
                }
                break;
            case keyBackspace:
                if (hasSelection(st)) {
                    deleteSelection(st);
                } else if (st.caret >= 1) {
                    int32_t start = ctrl ? prevWordStart(st.buffer, st.caret) : prevRuneStart(st.buffer, st.caret);
                    st.buffer.erase(size_t(start), size_t(st.caret - start));
                    st.caret = st.anchor = start;
                }
                break;
            case keyDelete:
                if (shift && hasSelection(st) && !masked) {
                    copySelection(ctx, st);
                    deleteSelection(st);
                } else if (shift && hasSelection(st)) {
                    deleteSelection(st);  // a password is removed, not copied
                } else if (hasSelection(st)) {
                    deleteSelection(st);
                } else if (st.caret < len(st.buffer)) {
                    int32_t end = ctrl ? nextWordStart(st.buffer, st.caret) : nextRuneStart(st.buffer, st.caret);
                    st.buffer.erase(size_t(st.caret), size_t(end - st.caret));
                }
                break;
            case keyHome:
                st.caret = 0;
                if (!shift)
                    st.anchor = 0;
                break;
            case keyEnd:
                st.caret = len(st.buffer);
                if (!shift)
                    st.anchor = st.caret;
                break;
            case keyLeft:
            case keyRight: {
                bool left = k.key == keyLeft;
                int32_t target;
                if (ctrl)
                    target = left ? prevWordStart(st.buffer, st.caret) : nextWordStart(st.buffer, st.caret);
                else if (!shift && hasSelection(st))
                    target = left ? std::min(st.caret, st.anchor) : std::max(st.caret, st.anchor);
                else
                    target = left ? prevRuneStart(st.buffer, st.caret) : nextRuneStart(st.buffer, st.caret);
                st.caret = target;
                if (!shift)
                    st.anchor = target;
                break;
            }
            default:
                break;
            }
        }
        if (st.editing) {
            for (int32_t cp : ctx.typedRunes) {
                if (cp == 9)
                    continue;
                std::string s;
                appendUtf8(s, uint32_t(cp));
                insertText(st, s);
            }
        }
        ctx.keyPresses.clear();
        ctx.typedRunes.clear();
    }

    if (!disabled && ctx.buttonsPressed[mouseRight] && ctx.popupId == 0 && hovered) {
        int32_t pos;
        if (isFocused(ctx, id) && st.editing) {
            pos = caretFromPointer(ctx, st, area.x, masked);
            int32_t a = std::min(st.caret, st.anchor), b = std::max(st.caret, st.anchor);
            if (!(hasSelection(st) && a <= pos && pos <= b))
                st.caret = st.anchor = pos;
        } else {
            setFocus(ctx, id);
            startFrom(st, text);
            st.editing = true;
            viewFromStart(st);
            pos = caretFromPointer(ctx, st, area.x, masked);
            if (selectAllOnClick) {
                st.anchor = 0;
                st.caret = len(st.buffer);
            } else {
                st.caret = st.anchor = pos;
            }
        }
        openTextMenu(ctx, id);
    }

    uint8_t choice = textContextMenu(ctx, id, hasSelection(st), !st.buffer.empty(), true, !masked);
    if (st.editing) {
        switch (choice) {
        case 3:
            if (hasSelection(st) && !masked) {
                copySelection(ctx, st);
                deleteSelection(st);
            }
            break;
        case 4:
            if (hasSelection(st) && !masked)
                copySelection(ctx, st);
            break;
        case 5:
            paste(ctx, st);
            break;
        case 6:
            deleteSelection(st);
            break;
        case 7:
            st.anchor = 0;
            st.caret = len(st.buffer);
            break;
        default:
            break;
        }
    }
    st.caret = std::clamp(st.caret, 0, len(st.buffer));
    st.anchor = std::clamp(st.anchor, 0, len(st.buffer));

    if (st.refused)
        ++ctx.refusedFields;
    // The view follows the caret as it always did: the whole text when it
    // fits, else the caret just inside the edge it left by. Every width is
    // taken from the view's first code point, never from the text's start.
    // A refused text stays in view as the user typed it.
    const std::string& source = st.editing || st.refused ? st.buffer : text;
    GlyphAtlas& atlas = *ctx.font;
    Shown shown{source, masked, atlas, size, windowBytes(area.w, size), {}};
    st.scrollFrom = std::clamp(st.scrollFrom, 0, shown.length());
    if (st.scrollFrom < shown.length() && isContinuation(source[size_t(st.scrollFrom)]) && !masked)
        st.scrollFrom = shown.previousStart(st.scrollFrom + 1);
    if (st.editing) {
        double room = area.w - 2;
        bool fits =
            size_t(shown.length()) <= shown.most && measureHead(atlas, shown.piece(0, shown.most), size, area.w).whole;
        if (fits || st.caret < st.scrollFrom) {
            st.scrollFrom = fits ? 0 : st.caret;
            st.scroll = 0;
        } else {
            size_t ahead = size_t(st.caret - st.scrollFrom);
            MeasuredHead toCaret =
                measureHead(atlas, shown.piece(st.scrollFrom, std::min(ahead, shown.most)), size, st.scroll + room);
            double caretX = toCaret.width;
            if (!toCaret.whole || ahead > shown.most) {
                st.scrollFrom = shown.startCovering(st.caret, room);
                caretX = shown.width(st.scrollFrom, st.caret);
                st.scroll = std::max(0.0, caretX - room);
            }
            if (st.scroll > caretX) {
                st.scrollFrom = st.caret;
                st.scroll = 0;
            }
        }
    }
    // Where an offset shows, relative to the view's first code point; one
    // beyond either side of the clip stands just outside it.
    double reach = st.scroll + area.w + 1 + overhang(size);
    auto xOf = [&](int32_t at) {
        if (at <= st.scrollFrom)
            return at == st.scrollFrom ? 0.0 : std::min(0.0, st.scroll - 1 - overhang(size));
        if (size_t(at - st.scrollFrom) > shown.most)
            return reach;
        MeasuredHead m = measureHead(atlas, shown.piece(st.scrollFrom, size_t(at - st.scrollFrom)), size, reach);
        return m.whole ? m.width : reach;
    };

    drawFieldFrame(
        ctx, rect, {.hovered = hovered, .focused = isFocused(ctx, id), .disabled = disabled, .refused = st.refused});
    Renderer& r = *ctx.renderer;
    double drawX = area.x - st.scroll;
    double a = ascent(atlas, size), d = descent(atlas, size);
    double baseline = rect.y + (rect.h - (a - d)) * 0.5 + a;
    pushClip(r, {area.x - 1, rect.y, area.w + 2, rect.h});
    if (st.editing && hasSelection(st)) {
        double x0 = xOf(std::min(st.caret, st.anchor));
        fillRect(r,
            {drawX + x0, rect.y + dp(ctx, kSelectionInsetDp), xOf(std::max(st.caret, st.anchor)) - x0,
                rect.h - dp(ctx, 2 * kSelectionInsetDp)},
            t.derived[derivedSelection]);
    }
    if (source.empty() && !placeholder.empty() && !st.editing) {
        renderText(r, ctx.font, placeholder, drawX, baseline, size, t.derived[derivedTextTertiary]);
    } else {
        // From an em before the view, whose glyphs may reach into it; the
        // renderer stops at the clip's right edge.
        int32_t from = shown.startCovering(st.scrollFrom, overhang(size));
        double before = shown.width(from, st.scrollFrom);
        renderText(r, ctx.font, shown.piece(from, size_t(st.scrollFrom - from) + shown.most), drawX - before, baseline,
            size, disabled ? t.derived[derivedTextTertiary] : t.derived[derivedText]);
    }
    bool blinkOn = int64_t(std::trunc(2 * ctx.time)) % 2 == 0;
    if (st.editing && (blinkOn || !ctx.keyPresses.empty())) {
        double cx = std::round(drawX + xOf(st.caret));
        fillRect(r, {cx, rect.y + dp(ctx, kCaretInsetDp), hairline(ctx), rect.h - dp(ctx, 2 * kCaretInsetDp)},
            t.derived[derivedText]);
    }
    if (st.editing && isFocused(ctx, id))
        ctx.keepAnimating = true;
    popClip(r);
    return result;
}

TextEditResult endTextEdit(UiContext& ctx, int64_t id, std::string& text, const TextEditOptions& options)
{
    std::shared_ptr<TextEditState> st = textEditState(ctx, id);
    return st->editing ? endEdit(*st, text, options, editFocusLost) : editNone;
}

void dropRefusedText(UiContext& ctx, int64_t id) { textEditState(ctx, id)->refused = false; }

RefusalMark markRefusals(const UiContext& ctx) { return {ctx.refusedFields}; }

bool holdsRefusedText(const UiContext& ctx, RefusalMark since) { return ctx.refusedFields > since.fieldsBefore; }

}  // namespace qm
