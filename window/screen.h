// SPDX-License-Identifier: MIT
// The display and input interfaces under the window layer.
//
// Windows paint into a grid of cells through a Painter. The window layer keeps
// the last frame it sent and hands a Screen only the runs of cells that
// changed. A Screen shows cells (MemoryScreen keeps them for tests; the
// terminal screen draws them); an InputSource delivers keyboard and mouse
// events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brivox {

// What a cell shows; the screen maps each role to its colours.
enum class CellRole : std::uint8_t {
    Desktop,          // behind all windows
    Window,           // dialog background and plain text
    Caption,          // title bar of the active window
    CaptionInactive,  // title bar of other windows
    Disabled,         // dimmed text of disabled controls
    Field,            // edit and list box background
    FieldSelected,    // selected text or entries
    FieldFocus,       // the caret entry of a focused list box, a focused combo box
    Button,
    ButtonFocus,
    Menu,
    MenuSelected,
    Shadow,
    FieldFocusSelected,  // the caret entry of a focused list box when it is selected too
    CheckMark,           // the mark in a ticked check box without the focus
};
inline constexpr std::uint8_t CELL_HOTKEY = 0x01;  // the mnemonic letter: underline it
inline constexpr std::uint8_t CELL_BOLD = 0x02;    // default button, check marks

// A cell holds one character. A wide character (CJK, most emoji) takes two
// cells: itself in the first, kWideTail in the second; the painter never
// leaves one half without the other. A combining mark rides on the cell of
// the character before it.
inline constexpr char32_t kWideTail = 0;
struct Cell {
    char32_t ch = U' ';  // one code point; kWideTail in the second column of a wide character
    CellRole role = CellRole::Desktop;
    std::uint8_t flags = 0;
    char32_t mark = 0;   // a combining mark drawn over ch; 0 for none
    friend bool operator==(const Cell&, const Cell&) = default;
};

// The columns one character takes on a terminal, as wcwidth answers in a
// UTF-8 locale whatever the program's own locale: 2 for wide characters, 0
// for combining marks and other characters of no width, else 1 (a control
// or unprintable character too: it is shown as a sign).
int CharColumns(char32_t c);
// Characters that steer how text runs instead of showing: bidirectional
// marks, embeddings, overrides and isolates, the line and paragraph
// separators, and the byte order mark. A
// file name may hold them; obeyed, they would turn the rest of its row (or
// a title) round, so they are shown as a sign, as control characters are,
// and take a column.
bool SteersText(char32_t c);
// The text with every control character and every character that steers
// text as '?': for a text shown whole by someone else (a window's title).
std::string InertText(std::string_view utf8);

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    int Right() const { return x + w; }
    int Bottom() const { return y + h; }
    bool Contains(int px, int py) const { return px >= x && py >= y && px < Right() && py < Bottom(); }
    bool Intersects(const Rect& o) const {
        return x < o.Right() && o.x < Right() && y < o.Bottom() && o.y < Bottom();
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

class CellGrid {
public:
    CellGrid() = default;
    CellGrid(int width, int height) { Resize(width, height); }
    void Resize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    Cell& At(int x, int y) { return cells_[static_cast<std::size_t>(y) * width_ + x]; }
    const Cell& At(int x, int y) const { return cells_[static_cast<std::size_t>(y) * width_ + x]; }
    std::span<const Cell> Row(int y) const {
        return std::span<const Cell>(cells_).subspan(static_cast<std::size_t>(y) * width_, width_);
    }
    void Fill(const Cell& c);
    // Row y as UTF-8 text.
    std::string RowText(int y) const;

private:
    int width_ = 0, height_ = 0;
    std::vector<Cell> cells_;
};

// Draws into a grid through an origin and a clip rectangle (both in grid
// cells); all coordinates given to it are relative to the origin.
class Painter {
public:
    Painter(CellGrid& grid, Rect clip, int originX, int originY);
    // A painter for a part of this one: origin moved by (x, y), clip narrowed
    // to the w x h cells there.
    Painter Sub(int x, int y, int w, int h) const;
    int Width() const { return width_; }
    int Height() const { return height_; }
    void Put(int x, int y, char32_t ch, CellRole role, std::uint8_t flags = 0);
    void Fill(int x, int y, int w, int h, CellRole role, char32_t ch = U' ');
    // Writes UTF-8 text from (x, y), at most maxWidth columns (-1: to the clip
    // edge); the columns used.
    int Text(int x, int y, std::string_view utf8, CellRole role, int maxWidth = -1,
             std::uint8_t flags = 0);
    // As Text, but a '&' marks the next character as the mnemonic (not shown
    // itself; "&&" shows one '&').
    int TextWithMnemonic(int x, int y, std::string_view utf8, CellRole role, int maxWidth = -1);
    // A single-line box along the edges of the rectangle.
    void Box(int x, int y, int w, int h, CellRole role);
    void SetCursor(int x, int y);  // where the terminal cursor should blink

private:
    // Writes one cell at grid coordinates inside the clip; the other half of
    // a wide character it overwrites becomes a blank.
    void Place(int gx, int gy, const Cell& cell);
    void BreakWide(int gx, int gy);
    // Text from (x, y): each character by its columns, a wide one only
    // whole, a combining mark on the character before it.
    int PutText(int x, int y, std::string_view utf8, CellRole role, int maxWidth, std::uint8_t flags, bool mnemonic);

    CellGrid* grid_;
    Rect clip_;
    int ox_, oy_;
    int width_, height_;
};

// Columns taken by UTF-8 text, and by text with '&' mnemonic marks (each
// character by CharColumns).
int TextColumns(std::string_view utf8);
int MnemonicTextColumns(std::string_view utf8);
// The letter after a single '&' (ASCII, upper case), or 0.
char MnemonicOf(std::string_view text);

// Text cut to fit `width` columns shows a mark where it was cut: "…", or
// "..." where the screen cannot show UTF-8 (see Screen::ShowsUtf8).
enum class CutAt : std::uint8_t {
    End,    // names: the start is kept, "report-2024-fin…"
    Start,  // paths: the end is kept, from a '/' where one is near, "…/photos/2024/"
};
std::string_view CutMark();
// The text as it fits `width` columns: unchanged when it fits. A cut never
// splits a character: a wide character that would take one column too many
// is left out whole, and a combining mark stays with its character.
std::string FitText(std::string_view utf8, int width, CutAt where = CutAt::End);

// Dialog units to cells: three horizontal units and eight vertical units make
// one cell, so every dialog of the program fits an 80 x 24 screen.
inline constexpr int kDialogUnitsPerColumn = 3;
inline constexpr int kDialogUnitsPerRow = 8;

// ---- Screens ------------------------------------------------------------------------
class Device;  // device.h
// Text that edits cut and copy to, and paste from.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void SetText(std::string_view utf8) = 0;
    virtual std::string Text() = 0;
};

class Screen {
public:
    virtual ~Screen() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Cells that changed since the last frame: one run in row y from column x.
    virtual void Write(int x, int y, std::span<const Cell> cells) = 0;
    // Where the cursor should be after this frame; hidden when not visible.
    virtual void SetCursor(int x, int y, bool visible) = 0;
    // The end of one frame: show what was written.
    virtual void Flush() = 0;
    // The default warning sound.
    virtual void Beep() {}
    // Whether characters beyond ASCII show as themselves (cut marks use
    // "…" then, else "...").
    virtual bool ShowsUtf8() const { return true; }
    // The system clipboard, where the display has one (edits then cut, copy
    // and paste with Ctrl+X, Ctrl+C and Ctrl+V); null where it has none.
    virtual Clipboard* GetClipboard() { return nullptr; }
    // The device whose units and measures the window layer lays controls out
    // in (line height, text widths, scroll bar width); null for cells.
    virtual const Device* Metrics() const { return nullptr; }
    // Where every top-level window is a window of the desktop's own, the
    // host that shows them (see WindowHost); null where all windows share
    // this screen's cells.
    virtual class WindowHost* Host() { return nullptr; }
};

// A top-level window as a desktop shows it.
struct TopLevelView {
    std::uint32_t id = 0;     // the window's handle
    std::uint32_t owner = 0;  // the owner's handle, 0 for none
    Rect rect;                // the client area in screen units (no frame is drawn)
    std::string title;
    bool active = false;
    bool modal = false;       // the owner is disabled while it shows
    bool resizable = false;   // the user may change its size (WS_THICKFRAME)
};

// A display on which each top-level window is a window of the desktop,
// placed, titled and decorated by its window manager. Instead of cells, the
// window layer tells it which windows show and paints each through a device
// of its own; input then comes with the window it is for (InputEvent::window).
class WindowHost {
public:
    virtual ~WindowHost() = default;
    // The windows that show now, bottom first; a window not listed is closed.
    virtual void Arrange(std::span<const TopLevelView> windows) = 0;
    // A device for the client area of the window `id` (listed by Arrange),
    // or null when it cannot be painted now; EndPaint shows what was painted.
    virtual Device* BeginPaint(std::uint32_t id) = 0;
    virtual void EndPaint(std::uint32_t id) = 0;
};

// A clipboard in memory, for a screen in memory.
class MemoryClipboard : public Clipboard {
public:
    void SetText(std::string_view utf8) override { text_ = utf8; }
    std::string Text() override { return text_; }

private:
    std::string text_;
};

// A screen in memory, read back as text by tests.
class MemoryScreen : public Screen {
public:
    MemoryScreen(int width, int height) : cells_(width, height) {}
    int Width() const override { return cells_.Width(); }
    int Height() const override { return cells_.Height(); }
    void Write(int x, int y, std::span<const Cell> cells) override;
    void SetCursor(int x, int y, bool visible) override;
    void Flush() override { ++frames_; }
    void Beep() override { ++beeps_; }
    int Beeps() const { return beeps_; }
    bool ShowsUtf8() const override { return utf8_; }
    void SetShowsUtf8(bool utf8) { utf8_ = utf8; }
    // A clipboard, as a desktop display has one; none by default, as in a
    // terminal.
    Clipboard* GetClipboard() override { return clipboard_.get(); }
    void SetHasClipboard(bool has) { clipboard_ = has ? std::make_unique<MemoryClipboard>() : nullptr; }
    // Measures in units other than cells, as a display with finer units
    // gives them (null: cells); the device must outlive its use.
    const Device* Metrics() const override { return metrics_; }
    void SetMetrics(const Device* metrics) { metrics_ = metrics; }
    // A new size: every cell blank. The window layer learns of it from an
    // InputKind::Resize event.
    void Resize(int width, int height) { cells_.Resize(width, height); }

    const CellGrid& Cells() const { return cells_; }
    std::vector<std::string> Lines() const;  // trailing blanks removed
    std::string Text() const;                // the lines joined with '\n'
    int CursorX() const { return cursorX_; }
    int CursorY() const { return cursorY_; }
    bool CursorVisible() const { return cursorVisible_; }
    int Frames() const { return frames_; }
    long CellsWritten() const { return cellsWritten_; }

private:
    CellGrid cells_;
    int cursorX_ = 0, cursorY_ = 0;
    bool cursorVisible_ = false;
    int frames_ = 0;
    int beeps_ = 0;
    long cellsWritten_ = 0;
    bool utf8_ = true;
    std::unique_ptr<Clipboard> clipboard_;
    const Device* metrics_ = nullptr;
};

// ---- Input ----------------------------------------------------------------------
inline constexpr unsigned MOD_SHIFT = 1;
inline constexpr unsigned MOD_CTRL = 2;
inline constexpr unsigned MOD_ALT = 4;

enum class InputKind : std::uint8_t {
    Key,          // vk (VK_* of window.h), ch (the character typed, 0 for none)
    MouseDown,    // left button, at x, y (screen cells)
    MouseUp,
    MouseDoubleClick,
    MouseMove,    // moved with the left button held (a drag)
    WheelUp,
    WheelDown,
    Resize,  // the screen changed size: windows are moved into view, everything is drawn again;
             // with `window`: the user made that window's client area x by y
    Wake,    // nothing to deliver, but the queue may have changed: look again
    End,     // no more input will come (the terminal closed)
    Close,   // the window manager's close button of `window`
    Drop,    // a file or folder dropped on `window`, its path in `text`
    Hover,   // the pointer has rested at x, y with no button held: a text cut there shows whole
};

struct InputEvent {
    InputKind kind = InputKind::Key;
    int vk = 0;
    char32_t ch = 0;
    unsigned mods = 0;  // MOD_* bits
    int x = 0, y = 0;
    // The top-level window (its handle) in whose client area x and y lie,
    // where a WindowHost shows each window on its own; 0: x and y are
    // screen units.
    std::uint32_t window = 0;
    std::string text;  // Drop: the path
};

class InputSource {
public:
    virtual ~InputSource() = default;
    // The next event if one is ready; never waits.
    virtual std::optional<InputEvent> Poll() = 0;
    // Waits for the next event. Nothing when no event will ever come.
    virtual std::optional<InputEvent> Wait() = 0;
    // Called from any thread: a Wait in progress, or the next one, returns
    // soon (with an InputKind::Wake event) so that work handed to the
    // window thread (PostToWindowThread) runs. Sources that are polled
    // often enough need not do anything.
    virtual void WakeFromThread() {}
};

// ---- Setting the window system up ---------------------------------------------------
// Gives the window system its screen and its input; all windows are destroyed
// and the queue emptied first. The dialog program calls this once at start.
void InitWindowSystem(std::unique_ptr<Screen> screen, std::unique_ptr<InputSource> input);
// Destroys every window and releases screen and input.
void ShutdownWindowSystem();
Screen* GetScreen();
// Queues an input event as if the input source had delivered it.
void InjectInput(const InputEvent& event);
// Paints every window whose look changed and sends the changed cells.
void RepaintScreen();

// ---- Watching the windows, and work from other threads ----------------------------
// Told on the window thread after every repaint: windows may have come or
// gone, and their texts, states, selection or the focus may have changed.
// What a description of the windows (the accessibility bus) follows.
class WindowWatcher {
public:
    virtual ~WindowWatcher() = default;
    virtual void WindowsChanged() = 0;
};
// One watcher at a time; null stops watching. It must outlive its use.
void SetWindowWatcher(WindowWatcher* watcher);
// Safe from any thread: `work` runs on the window thread the next time it
// looks at its input (in GetMessage, PeekMessage or WaitMessage), in the
// order posted. Work posted while no window system runs is dropped.
void PostToWindowThread(std::function<void()> work);

}  // namespace brivox
