// SPDX-License-Identifier: MIT
// The pixel device: the window layer's drawing calls as pixels on an SDL
// surface, in the colours of a theme.
#include "desktop/pixel_device.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace brivox::desktop {
namespace {

Rect Intersect(Rect a, Rect b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.Right(), b.Right()), y1 = std::min(a.Bottom(), b.Bottom());
    return Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

Rect Inset(Rect r, int dx, int dy) {
    return Rect{r.x + dx, r.y + dy, std::max(0, r.w - 2 * dx), std::max(0, r.h - 2 * dy)};
}

// Text without its '&' marks, and the byte offset in it of the marked
// letter (npos without one).
std::pair<std::string, std::size_t> WithoutMarks(std::string_view text) {
    std::string out;
    std::size_t marked = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 >= text.size()) break;
            ++i;
            if (text[i] != '&' && marked == std::string::npos) marked = out.size();
        }
        out += text[i];
    }
    return {out, marked};
}

// Byte offsets of the characters of UTF-8 text, and its end.
std::vector<std::size_t> Starts(std::string_view s) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(s.size());
    return starts;
}

std::size_t CharEnd(std::string_view s, std::size_t pos) {
    std::size_t end = pos + 1;
    while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) ++end;
    return end;
}

// Three fifths of the way from one colour to another.
Rgb ThreeFifths(Rgb from, Rgb to) {
    auto part = [](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>((2 * a + 3 * b + 2) / 5); };
    return Rgb{part(from.r, to.r), part(from.g, to.g), part(from.b, to.b)};
}

// An empty check box's border: from the field towards its text, which
// stands out from the field and the window round it (at least 3:1 in both
// themes), where the shadow's colour is lost on a dark field.
Rgb CheckBorder(const Theme& t) { return ThreeFifths(t.field, t.fieldText); }

constexpr Rgb kErrorRed{0xD0, 0x30, 0x30}, kWarningAmber{0xE5, 0xA5, 0x0A}, kWhite{0xFF, 0xFF, 0xFF};

}  // namespace

DialogBase BaseOf(const UiFont& font) { return DialogBase{font.AverageCharWidth(), font.BaseHeight()}; }

PixelDevice::PixelDevice(SDL_Surface* target, const UiFont& font, const Theme& theme, int lineWidth)
    : target_(target), font_(&font), theme_(&theme), line_(std::max(1, lineWidth)),
      width_(target ? target->w : 0), height_(target ? target->h : 0), clip_{0, 0, width_, height_} {}

int PixelDevice::ScrollBarWidth() const { return std::max(8, font_->BaseHeight()); }

int PixelDevice::TextWidth(std::string_view utf8, unsigned flags) const {
    const bool bold = (flags & TEXT_BOLD) != 0;
    if (flags & TEXT_MNEMONIC) return font_->Width(WithoutMarks(utf8).first, bold);
    return font_->Width(utf8, bold);
}

// The longest start (names) or end (paths) of the text that fits with the
// cut mark; a path's end starts at a '/' where it holds one.
std::string PixelDevice::Fit(std::string_view utf8, int width, CutAt where) const {
    if (font_->Width(utf8) <= width) return std::string(utf8);
    const std::string mark = "\xE2\x80\xA6";
    const int room = width - font_->Width(mark);
    if (room < 0) return {};
    const std::vector<std::size_t> starts = Starts(utf8);
    if (where == CutAt::End) {
        std::size_t keep = 0;
        for (std::size_t k = 1; k < starts.size(); ++k)
            if (font_->Width(utf8.substr(0, starts[k])) <= room) keep = starts[k];
        return std::string(utf8.substr(0, keep)) + mark;
    }
    std::size_t from = utf8.size();
    for (std::size_t k = starts.size() - 1; k-- > 0;)
        if (font_->Width(utf8.substr(starts[k])) <= room) from = starts[k];
    std::string_view tail = utf8.substr(from);
    std::size_t slash = tail.find('/');
    if (slash != std::string_view::npos && slash > 0 && slash + 1 < tail.size()) tail.remove_prefix(slash);
    return mark + std::string(tail);
}

// Edges take two lines; text keeps a little room from them.
Rect PixelDevice::Interior(Rect r, EdgeKind kind) const {
    switch (kind) {
    case EdgeKind::Flat: return Inset(r, 2 * line_, 2 * line_);
    case EdgeKind::Raised: return Inset(r, 3 * line_, 2 * line_);
    case EdgeKind::Sunken: return Inset(r, 3 * line_, 2 * line_);
    }
    return r;
}

// A square as high as a line of text, centred on the area's height.
Rect PixelDevice::CheckBox(Rect area) const {
    const int side = std::min(area.h, std::max(8, font_->BaseHeight() - 2 * line_));
    return Rect{area.x, area.y + (area.h - side) / 2, side, side};
}

SDL_Rect PixelDevice::Clipped(Rect r) const {
    const Rect c = Intersect(Rect{r.x + ox_, r.y + oy_, r.w, r.h}, clip_);
    return SDL_Rect{c.x, c.y, c.w, c.h};
}

void PixelDevice::Fill(Rect r, Rgb colour) {
    const SDL_Rect c = Clipped(r);
    if (c.w <= 0 || c.h <= 0 || !target_) return;
    SDL_FillRect(target_, &c, SDL_MapRGB(target_->format, colour.r, colour.g, colour.b));
}

void PixelDevice::Frame(Rect r, Rgb colour, int t) {
    Fill(Rect{r.x, r.y, r.w, t}, colour);
    Fill(Rect{r.x, r.Bottom() - t, r.w, t}, colour);
    Fill(Rect{r.x, r.y, t, r.h}, colour);
    Fill(Rect{r.Right() - t, r.y, t, r.h}, colour);
}

void PixelDevice::FillRect(Rect r, CellRole role) { Fill(r, BackgroundOf(*theme_, role)); }

// Flat: one line. Sunken: shaded above and to the left, lit below and to the
// right, and a border inside. Raised: a button's border (the default
// button's in the accent colour, twice as thick), its face lighter under the
// pointer and darker while held down.
void PixelDevice::DrawEdge(Rect r, EdgeKind kind, unsigned look, CellRole role) {
    const Theme& t = *theme_;
    const int l = line_;
    switch (kind) {
    case EdgeKind::Flat: Frame(r, t.border, l); return;
    case EdgeKind::Sunken:
        Fill(Rect{r.x, r.y, r.w, l}, t.shadow);
        Fill(Rect{r.x, r.y, l, r.h}, t.shadow);
        Fill(Rect{r.x, r.Bottom() - l, r.w, l}, t.light);
        Fill(Rect{r.Right() - l, r.y, l, r.h}, t.light);
        Frame(Inset(r, l, l), t.border, l);
        return;
    case EdgeKind::Raised: {
        if (look & (EDGE_PRESSED | EDGE_HOT)) Fill(Inset(r, l, l), (look & EDGE_PRESSED) ? t.facePressed : t.faceHot);
        const bool marked = (look & EDGE_DEFAULT) != 0 && role != CellRole::Disabled;
        Frame(r, marked ? t.accent : t.border, marked ? 2 * l : l);
        if (look & EDGE_PRESSED) Fill(Rect{r.x + 2 * l, r.y + 2 * l, r.w - 4 * l, l}, t.shadow);
        return;
    }
    }
}

void PixelDevice::Text(int x, int y, std::string_view utf8, Rgb colour, Rect r, bool bold) {
    const SDL_Rect c = Clipped(r);
    if (c.w <= 0 || c.h <= 0 || !target_) return;
    SDL_SetClipRect(target_, &c);
    font_->Draw(target_, x + ox_, y + oy_, utf8, colour, bold);
    SDL_SetClipRect(target_, nullptr);
}

int PixelDevice::DrawText(int x, int y, std::string_view utf8, CellRole role, int maxWidth, unsigned flags) {
    const int limit = maxWidth < 0 ? width_ - x : maxWidth;
    const Rect area{x, y, std::max(0, limit), font_->Height()};
    const Rgb colour = ForegroundOf(*theme_, role);
    const bool bold = (flags & TEXT_BOLD) != 0;
    if (!(flags & TEXT_MNEMONIC)) {
        Text(x, y, utf8, colour, area, bold);
        return std::min(font_->Width(utf8, bold), area.w);
    }
    const auto [plain, marked] = WithoutMarks(utf8);
    Text(x, y, plain, colour, area, bold);
    if (marked != std::string::npos) {
        const int from = font_->Width(std::string_view(plain).substr(0, marked), bold);
        const int to = font_->Width(std::string_view(plain).substr(0, CharEnd(plain, marked)), bold);
        const int underline = std::min(font_->Ascent() + line_, font_->Height() - line_);
        const SDL_Rect keep = Clipped(area);
        const Rect clipped{keep.x - ox_, keep.y - oy_, keep.w, keep.h};
        Fill(Intersect(Rect{x + from, y + underline, to - from, line_}, clipped), colour);
    }
    return std::min(font_->Width(plain, bold), area.w);
}

void PixelDevice::DrawFocus(Rect r) {
    const int width = line_ * theme_->focusLines;
    Frame(Inset(r, -width, -width), theme_->accent, width);
}

// A square box, white (dark in the dark theme) with a border; ticked, it
// fills with the accent colour and shows a white tick.
void PixelDevice::DrawCheck(Rect box, bool checked, CellRole boxRole, CellRole, bool) {
    const Rect sq = box;
    const bool enabled = boxRole != CellRole::Disabled;
    if (checked) {
        Fill(sq, enabled ? theme_->accent : theme_->disabledText);
        Tick(Inset(sq, 2 * line_, 2 * line_), kWhite);
    } else {
        Fill(sq, enabled ? theme_->field : theme_->window);
        Frame(sq, enabled ? CheckBorder(*theme_) : theme_->border, line_);
    }
}

// A stroke of the tick: squares as thick as two lines along the segment.
void PixelDevice::Tick(Rect b, Rgb colour) {
    const struct {
        double x, y;
    } points[] = {{0.05, 0.5}, {0.38, 0.82}, {0.95, 0.15}};
    const int pen = std::max(2, 2 * line_);
    for (int seg = 0; seg < 2; ++seg) {
        const double x0 = b.x + points[seg].x * b.w, y0 = b.y + points[seg].y * b.h;
        const double x1 = b.x + points[seg + 1].x * b.w, y1 = b.y + points[seg + 1].y * b.h;
        const int steps = std::max(1, static_cast<int>(std::hypot(x1 - x0, y1 - y0) * 2));
        for (int i = 0; i <= steps; ++i) {
            const double f = static_cast<double>(i) / steps;
            Fill(Rect{static_cast<int>(x0 + (x1 - x0) * f) - pen / 2, static_cast<int>(y0 + (y1 - y0) * f) - pen / 2,
                      pen, pen},
                 colour);
        }
    }
}

void PixelDevice::Triangle(Rect r, ArrowKind kind, Rgb colour) {
    const int half = std::max(2, std::min(r.w, r.h) / 4);
    const int cx = r.x + r.w / 2, top = r.y + (r.h - half) / 2;
    for (int k = 0; k < half; ++k) {
        const int span = kind == ArrowKind::Down ? half - k : k + 1;
        Fill(Rect{cx - span, top + k, 2 * span, 1}, colour);
    }
}

// Arrow buttons at both ends of the track and the thumb between them, sized
// by the share of the entries shown; only the track while everything fits.
void PixelDevice::DrawScrollBar(Rect r, ScrollInfo info, CellRole role) {
    // With nothing to scroll the bar stays blank, as desktop lists show it.
    if (info.count <= info.page || r.h < 2 * r.w) {
        Fill(r, BackgroundOf(*theme_, role));
        return;
    }
    Fill(r, theme_->track);
    const Rect up{r.x, r.y, r.w, r.w}, down{r.x, r.Bottom() - r.w, r.w, r.w};
    DrawArrow(up, ArrowKind::Up, role);
    DrawArrow(down, ArrowKind::Down, role);
    const Rect thumb = ScrollThumb(r, info);
    Fill(Rect{r.x + 2 * line_, thumb.y, r.w - 4 * line_, thumb.h}, theme_->thumb);
}

void PixelDevice::DrawArrow(Rect r, ArrowKind kind, CellRole role) {
    Fill(r, theme_->face);
    Frame(r, theme_->border, line_);
    Triangle(r, kind, role == CellRole::Disabled ? theme_->disabledText : theme_->text);
}

void PixelDevice::Disc(Rect r, Rgb colour) {
    const double radius = std::min(r.w, r.h) / 2.0;
    const double cx = r.x + r.w / 2.0, cy = r.y + r.h / 2.0;
    for (int y = r.y; y < r.Bottom(); ++y) {
        const double dy = y + 0.5 - cy;
        if (std::abs(dy) > radius) continue;
        const double dx = std::sqrt(radius * radius - dy * dy);
        const int x0 = static_cast<int>(std::lround(cx - dx)), x1 = static_cast<int>(std::lround(cx + dx));
        Fill(Rect{x0, y, x1 - x0, 1}, colour);
    }
}

// A coloured disc (a triangle for a warning) with its sign in white.
void PixelDevice::DrawIcon(Rect r, IconKind kind) {
    Fill(r, theme_->window);
    const int side = std::min(r.w, r.h);
    const Rect sq{r.x + (r.w - side) / 2, r.y + (r.h - side) / 2, side, side};
    const char* sign = "?";
    switch (kind) {
    case IconKind::Question: Disc(sq, theme_->accent); break;
    case IconKind::Information:
        Disc(sq, theme_->accent);
        sign = "i";
        break;
    case IconKind::Error:
        Disc(sq, kErrorRed);
        sign = "\xC3\x97";  // a multiplication sign
        break;
    case IconKind::Warning:
        for (int k = 0; k < side; ++k)
            Fill(Rect{sq.x + side / 2 - k / 2, sq.y + k, std::max(1, k), 1}, kWarningAmber);
        sign = "!";
        break;
    }
    const int w = font_->Width(sign, true);
    Text(sq.x + (side - w) / 2, sq.y + (side - font_->Height()) / 2, sign, kWhite, sq, true);
}

void PixelDevice::DrawCaret(int x, int y) { Fill(Rect{x, y, line_, font_->Height()}, theme_->fieldText); }

void PixelDevice::DrawSeparator(Rect r, CellRole) { Fill(Rect{r.x, r.y + r.h / 2, r.w, line_}, theme_->border); }

// A sunken trough, the done part in the accent colour, the text centred
// over it in the colour that reads on each part.
void PixelDevice::DrawProgress(Rect r, int percent, std::string_view text) {
    const Theme& t = *theme_;
    Fill(r, t.field);
    Frame(r, t.border, line_);
    const Rect inner = Inset(r, line_, line_);
    const int done = inner.w * std::clamp(percent, 0, 100) / 100;
    const Rect filled{inner.x, inner.y, done, inner.h};
    Fill(filled, t.accent);
    const int x = r.x + std::max(0, (r.w - font_->Width(text)) / 2);
    const int y = r.y + (r.h - font_->Height()) / 2;
    Text(x, y, text, t.fieldText, Rect{filled.Right(), r.y, r.Right() - filled.Right(), r.h}, false);
    Text(x, y, text, t.selectionText, filled, false);
}

std::unique_ptr<Device> PixelDevice::Sub(Rect r) const {
    auto d = std::make_unique<PixelDevice>(*this);
    d->ox_ = ox_ + r.x;
    d->oy_ = oy_ + r.y;
    d->width_ = r.w;
    d->height_ = r.h;
    d->clip_ = Intersect(clip_, Rect{d->ox_, d->oy_, r.w, r.h});
    return d;
}

}  // namespace brivox::desktop
