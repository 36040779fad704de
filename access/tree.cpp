// SPDX-License-Identifier: MIT
// The description of the windows for the accessibility bus, read from the
// window layer on its own thread, and the actions carried out there.
#include "access/tree.h"

#include <algorithm>
#include <cstdlib>

#include "window/window_internal.h"

namespace brivox::access {
namespace {

using wnd::Get;
using wnd::Kind;
using wnd::Window;

int Characters(std::string_view utf8) {
    int n = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted: "é" is C3 A9, of which
    // only C3 counts, giving 1.
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The character offset of a byte offset.
int CharacterAt(std::string_view utf8, std::size_t byte) { return Characters(utf8.substr(0, std::min(byte, utf8.size()))); }

Extents ExtentsOf(HWND h) {
    const Rect r = wnd::ScreenRectOf(h);
    const Rect client = wnd::ClientRectOf(wnd::TopLevelOf(h));
    // Relative to the client area of the top-level window, however deep the control is nested: at
    // 110,70 on the screen in a window whose client area starts at 100,50, it gets 10,20.
    // CompExtents adds that origin back.
    return Extents{r.x - client.x, r.y - client.y, r.w, r.h};
}

bool IsLabelStatic(const Window& w) {
    if (w.kind != Kind::Static) return false;
    const DWORD kind = w.style & SS_KINDMASK;
    return kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT;
}

// With SS_NOPREFIX an ampersand is an ordinary character and has to stay.
std::string StaticText(const Window& w) { return (w.style & SS_NOPREFIX) ? w.text : WithoutMnemonic(w.text); }

// The static just before a control in template order, which labels it as
// dialog managers have it; null when the control before it is no label.
const Window* LabelBefore(const Window& parent, HWND control) {
    auto it = std::find(parent.children.begin(), parent.children.end(), control);
    // The first child has nothing before it, and a control that is not in the list has no place;
    // both would make the step back below invalid.
    if (it == parent.children.begin() || it == parent.children.end()) return nullptr;
    const Window* before = Get(*(it - 1));
    // A static with SS_NOPREFIX has no mnemonic to lead to the control, so it is not taken for its
    // label.
    return before && IsLabelStatic(*before) && !before->text.empty() && !(before->style & SS_NOPREFIX) ? before
                                                                                                        : nullptr;
}

std::string_view IconMeaning(std::string_view icon) {
    if (icon == "X") return "Error";
    if (icon == "!") return "Warning";
    if (icon == "i") return "Information";
    return "Question";
}

// The button Enter presses: the focused push button, else the default push
// button while no other push button of its dialog has the focus.
bool PressedByEnter(HWND button, const Window& w) {
    const HWND focus = wnd::Sys().focus;
    if (focus == button) return true;
    if ((w.style & BS_KINDMASK) != BS_DEFPUSHBUTTON) return false;
    const Window* f = Get(focus);
    // Having the focus is not enough: the focused button is asked for its dialog code, since a
    // check box leaves Enter to the default button. With OK as default, focus on Cancel moves the
    // mark to Cancel, while focus in an edit or on a check box leaves it on OK.
    const bool otherPush = f && f->kind == Kind::Button && f->parent == w.parent &&
                           (SendMessage(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON));
    return !otherPush;
}

class Describer {
public:
    Tree Take() {
        wnd::System& s = wnd::Sys();
        for (HWND t : s.zOrder) {
            Window* w = Get(t);
            if (!w || !(w->style & WS_VISIBLE)) continue;
            // The windows are listed in the window layer's stacking order, so a restacked window
            // makes a different tree.
            tree_.windows.push_back(KeyOf(t.id));
            TopLevel(t, *w);
        }
        // Set only if the window was described. A hidden window or a control left out has no node,
        // and a key without one would lead the bridge nowhere.
        if (s.active && tree_.Find(KeyOf(s.active.id))) tree_.active = KeyOf(s.active.id);
        if (s.focus && tree_.Find(KeyOf(s.focus.id))) tree_.focus = KeyOf(s.focus.id);
        // Moves the result out, so a Describer is good for one call; DescribeWindows makes a new
        // one each time.
        return std::move(tree_);
    }

private:
    void TopLevel(HWND t, const Window& w) {
        Node n;
        const wnd::DialogData* dialog = wnd::DialogOf(t);
        // Tested in this order because a message box may have an owner too and should still be an
        // alert.
        n.role = dialog && dialog->messageBox ? Role::Alert : Get(w.owner) ? Role::Dialog : Role::Frame;
        n.name = w.text;
        n.states = kShowing | (IsWindowEnabled(t) ? kEnabled : 0u) | (wnd::Sys().active == t ? kActive : 0u) |
                   (dialog && dialog->modal ? kModal : 0u);
        const Rect client = wnd::ClientRectOf(t);
        // Unlike a control's extents, these are a place on the screen; the bridge relies on the
        // difference.
        n.extents = Extents{client.x, client.y, client.w, client.h};
        n.parent = kApplication;
        n.children = Children(t, w);
        if (n.role == Role::Alert) n.description = AlertDescription(w);
        tree_.nodes[KeyOf(t.id)] = std::move(n);
    }

    // A message box's description: the icon's meaning and the message, so
    // that the box announces its text.
    static std::string AlertDescription(const Window& w) {
        std::string meaning, text;
        for (HWND c : w.children) {
            const Window* cw = Get(c);
            if (!cw || cw->kind != Kind::Static) continue;
            if ((cw->style & SS_KINDMASK) == SS_ICON) meaning = IconMeaning(cw->text);
            else if (IsLabelStatic(*cw)) text += (text.empty() ? "" : " ") + cw->text;
        }
        // With the icon "!" and the text "Disk full" this gives "Warning: Disk full"; without an
        // icon, just the text.
        return meaning.empty() ? text : meaning + ": " + text;
    }

    std::vector<Key> Children(HWND parent, const Window& w) {
        std::vector<Key> keys;
        for (HWND c : w.children) {
            const Window* cw = Get(c);
            if (!cw || !(cw->style & WS_VISIBLE)) continue;
            // The key is listed only if a node was stored for it, so that a parent does not name
            // children the tree lacks.
            if (Control(c, *cw, parent, w)) keys.push_back(KeyOf(c.id));
        }
        return keys;
    }

    // Describes one control; false for what is not described (frames).
    bool Control(HWND h, const Window& w, HWND parentHandle, const Window& parent) {
        Node n;
        n.parent = KeyOf(parentHandle.id);
        n.extents = ExtentsOf(h);
        const bool enabled = IsWindowEnabled(h) != 0;
        n.states = kShowing | (enabled ? kEnabled : 0u);
        const bool focused = wnd::Sys().focus == h;
        // Statics and plain windows do not take the focus. The enabled bit set above must come
        // before the switch, as the functions called there read it.
        if (w.kind != Kind::Static && w.kind != Kind::Plain) n.states |= kFocusable | (focused ? kFocused : 0u);
        const Window* label = LabelBefore(parent, h);
        switch (w.kind) {
        case Kind::Button: Button(h, w, n); break;
        case Kind::Edit: Edit(h, w, n, label); break;
        case Kind::Static:
            if (!Static(w, n)) return false;
            break;
        case Kind::ListBox: ListBox(h, w, n, label, focused); break;
        case Kind::ComboBox: ComboBox(h, w, n, label); break;
        default:
            n.role = Role::Label;
            n.name = w.text;
            break;
        }
        // Added after the entries and scroll bar that a list made for itself, so child i of a list
        // stays entry i.
        if (!w.children.empty()) {
            std::vector<Key> more = Children(h, w);
            n.children.insert(n.children.end(), more.begin(), more.end());
        }
        tree_.nodes[KeyOf(h.id)] = std::move(n);
        return true;
    }

    static void Button(HWND h, const Window& w, Node& n) {
        const DWORD kind = w.style & BS_KINDMASK;
        n.name = WithoutMnemonic(w.text);
        n.shortcut = ShortcutOf(w.text);
        // Other button styles are described as push buttons.
        if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX) {
            n.role = Role::CheckBox;
            n.action = Action::Toggle;
            n.states |= kCheckable | (SendMessage(h, BM_GETCHECK, 0, 0) == BST_CHECKED ? kChecked : 0u);
        } else {
            n.role = Role::PushButton;
            n.action = Action::Press;
            if (PressedByEnter(h, w)) n.states |= kDefault;
        }
    }

    static void Edit(HWND h, const Window& w, Node& n, const Window* label) {
        n.role = Role::Text;
        // Edit's name comes from the label beside it; what was typed goes into the text. Without a
        // label the name stays empty.
        if (label) {
            n.name = WithoutMnemonic(label->text);
            n.shortcut = ShortcutOf(label->text);
        }
        n.states |= kSingleLine | ((n.states & kEnabled) ? kEditable : 0u);
        n.hasText = true;
        n.text = w.text;
        // The answer packs both ends into one number, start in the low word and end in the high
        // one, counted in bytes. In "né" a selection of the whole text ends at byte 3, which
        // becomes character 2.
        const LRESULT sel = SendMessage(h, EM_GETSEL, 0, 0);
        n.selStart = CharacterAt(w.text, LOWORD(static_cast<std::uintptr_t>(sel)));
        n.selEnd = CharacterAt(w.text, HIWORD(static_cast<std::uintptr_t>(sel)));
        n.caret = n.selEnd;
    }

    static bool Static(const Window& w, Node& n) {
        const DWORD kind = w.style & SS_KINDMASK;
        if (kind == SS_ICON) {
            n.role = Role::Icon;
            n.name = IconMeaning(w.text);
            return true;
        }
        // Other kinds of static, such as frames, only decorate; false keeps them out of the tree.
        if (!IsLabelStatic(w)) return false;
        n.hasText = true;
        n.text = StaticText(w);
        n.name = n.text;
        n.caret = 0;
        if (w.style & SS_PERCENTBAR) {
            n.role = Role::ProgressBar;
            n.hasValue = true;
            // The bar's text is its value: "45" reads as 45 of 100, and text that does not start
            // with a number reads as 0.
            n.value = std::strtod(w.text.c_str(), nullptr);
            n.maximum = 100;
        } else {
            n.role = Role::Label;
        }
        return true;
    }

    void ListBox(HWND h, const Window& w, Node& n, const Window* label, bool focused) {
        n.role = Role::List;
        if (label) {
            n.name = WithoutMnemonic(label->text);
            n.shortcut = ShortcutOf(label->text);
        }
        const bool multi = (w.style & LBS_MULTIPLESEL) != 0;
        n.states |= kManagesChildren | (multi ? kMultiSelectable : 0u);
        const int count = static_cast<int>(SendMessage(h, LB_GETCOUNT, 0, 0));
        const int current = static_cast<int>(SendMessage(h, LB_GETCURSEL, 0, 0));
        const int caret = static_cast<int>(SendMessage(h, LB_GETCARETINDEX, 0, 0));
        const int top = static_cast<int>(SendMessage(h, LB_GETTOPINDEX, 0, 0));
        // The inner bound avoids a division by zero and the outer one keeps at least one row. A
        // list 100 high with lines of 20 shows 5 rows.
        const int rows = std::max(1, w.rect.h / std::max(1, wnd::Metrics().LineHeight()));
        const Extents at = ExtentsOf(h);
        const int line = std::max(1, wnd::Metrics().LineHeight());
        // Limits the nodes made for a very long list; the scroll bar below still counts all
        // entries.
        const int shown = std::min(count, kMaxEntries);
        for (int i = 0; i < shown; ++i) {
            Node e;
            e.role = Role::ListItem;
            e.parent = KeyOf(h.id);
            e.name = std::string(ListBoxTextView(h, i));
            e.action = Action::Activate;
            // With multiple selection each entry is asked. The test for more than 0 also turns an
            // error answer, which is negative, into not selected.
            const bool selected = multi ? SendMessage(h, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0 : i == current;
            const bool visible = i >= top && i < top + rows;
            e.states = kSelectable | kFocusable | (n.states & kEnabled) | (selected ? kSelected : 0u) |
                       (visible ? kShowing : 0u) | (focused && i == caret ? kFocused : 0u);
            // Counted from the entry on top: with top 3 and lines of 20, entry 5 lies 40 below the
            // list's upper edge and entry 1 lies 40 above it, without kShowing.
            e.extents = Extents{at.x, at.y + (i - top) * line, at.w, line};
            // The key is the entry's position, not its content. Inserting an entry at the front
            // therefore shows as changed names and one new key at the end.
            const Key key = KeyOf(h.id, Part::Entry, static_cast<std::uint32_t>(i));
            n.children.push_back(key);
            tree_.nodes[key] = std::move(e);
        }
        if ((w.style & WS_VSCROLL) && count > rows) {
            Node bar;
            bar.role = Role::ScrollBar;
            bar.parent = KeyOf(h.id);
            bar.name = n.name;
            bar.states = kShowing | kVertical | (n.states & kEnabled);
            bar.hasValue = true;
            bar.value = top;
            // The largest first entry that still fills the list: 30 entries with 5 rows give 25.
            bar.maximum = count - rows;
            const Key key = KeyOf(h.id, Part::ScrollBar);
            n.children.push_back(key);
            tree_.nodes[key] = std::move(bar);
        }
    }

    void ComboBox(HWND h, const Window&, Node& n, const Window* label) {
        n.role = Role::ComboBox;
        if (label) {
            n.name = WithoutMnemonic(label->text);
            n.shortcut = ShortcutOf(label->text);
        }
        n.action = Action::Open;
        const bool dropped = SendMessage(h, CB_GETDROPPEDSTATE, 0, 0) != 0;
        n.states |= kExpandable | (dropped ? kExpanded : 0u);
        const int count = static_cast<int>(SendMessage(h, CB_GETCOUNT, 0, 0));
        const int current = static_cast<int>(SendMessage(h, CB_GETCURSEL, 0, 0));
        // The current choice becomes the description, as the name belongs to the label. This
        // window layer's CB_GETLBTEXT writes into a std::string, not a character buffer. With
        // nothing chosen the index is negative and the description stays empty.
        if (current >= 0) SendMessage(h, CB_GETLBTEXT, static_cast<WPARAM>(current), reinterpret_cast<LPARAM>(&n.description));
        // The drop-down list is a node even while closed, then without kShowing, so that a tool
        // can read and choose entries without opening it.
        Node list;
        list.role = Role::List;
        list.parent = KeyOf(h.id);
        list.name = n.name;
        list.states = (n.states & kEnabled) | (dropped ? kShowing : 0u);
        const Key listKey = KeyOf(h.id, Part::ComboList);
        for (int i = 0; i < std::min(count, kMaxEntries); ++i) {
            Node e;
            e.role = Role::ListItem;
            e.parent = listKey;
            SendMessage(h, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&e.name));
            e.action = Action::Activate;
            e.states = kSelectable | (n.states & kEnabled) | (i == current ? kSelected : 0u) | (dropped ? kShowing : 0u);
            // Built from the combo box's own handle, although the parent is the list node, so
            // Perform gets back to the combo box from the entry.
            const Key key = KeyOf(h.id, Part::Entry, static_cast<std::uint32_t>(i));
            list.children.push_back(key);
            tree_.nodes[key] = std::move(e);
        }
        n.children.push_back(listKey);
        tree_.nodes[listKey] = std::move(list);
    }

    Tree tree_;
};

// An entry of a list box taken as a double click takes it: selected (in a
// list of multiple selection: its selection turned over), then the list's
// owner told.
void ActivateEntry(HWND list, int index) {
    const Window* w = Get(list);
    // The action was chosen from an earlier description; the list may have become shorter since.
    if (!w || index >= static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0))) return;
    SetFocus(list);
    if (w->style & LBS_MULTIPLESEL) {
        const bool selected = SendMessage(list, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
        SendMessage(list, LB_SETSEL, selected ? 0 : 1, index);
        // Setting a selection by message does not tell the owner, so the notification a click
        // would cause is sent by hand.
        wnd::Notify(list, LBN_SELCHANGE);
        return;
    }
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    wnd::Notify(list, LBN_SELCHANGE);
    wnd::Notify(list, LBN_DBLCLK);
}

void ChooseComboEntry(HWND combo, int index) {
    // The same check against a list that has changed since it was described.
    if (index >= static_cast<int>(SendMessage(combo, CB_GETCOUNT, 0, 0))) return;
    SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    wnd::Notify(combo, CBN_SELCHANGE);
}

}  // namespace

std::string_view ActionName(Action action) {
    switch (action) {
    case Action::Press: return "press";
    case Action::Toggle: return "toggle";
    // The results must stay literals: the bridge passes data() on as a zero-terminated string.
    case Action::Activate: return "activate";
    case Action::Open: return "open";
    default: return "";
    }
}

std::string WithoutMnemonic(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A doubled ampersand keeps its second one, a single one disappears: "&Save" gives "Save"
        // and "R&&D" gives "R&D". One at the very end has nothing to mark and is dropped.
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        else if (text[i] == '&') continue;
        out += text[i];
    }
    return out;
}

std::string ShortcutOf(std::string_view text) {
    const char letter = MnemonicOf(text);
    // The bridge's ActKeyBinding counts on this form, four characters and one letter; without a
    // mnemonic the result is empty.
    return letter ? std::string("Alt+") + letter : std::string();
}

Tree DescribeWindows() { return Describer().Take(); }

void Perform(Key key) {
    const HWND h{WindowOf(key)};
    const Window* w = Get(h);
    // Runs some time after the tool asked, so the window may have closed, been hidden or been
    // disabled since; then nothing happens.
    if (!w || !IsWindowVisible(h) || !IsWindowEnabled(h)) return;
    const int index = static_cast<int>(IndexOf(key));
    switch (PartOf(key)) {
    case Part::Window:
        if (w->kind == Kind::Button) SendMessage(h, wnd::WMX_CLICK, 0, 0);
        if (w->kind == Kind::ComboBox) {
            SetFocus(h);
            // Opens a closed list and closes an open one, as the action's description says.
            SendMessage(h, CB_SHOWDROPDOWN, SendMessage(h, CB_GETDROPPEDSTATE, 0, 0) ? 0 : 1, 0);
        }
        break;
    case Part::Entry:
        if (w->kind == Kind::ListBox) ActivateEntry(h, index);
        if (w->kind == Kind::ComboBox) ChooseComboEntry(h, index);
        break;
    // The scroll bar and the combo box's list have no action of their own.
    default: break;
    }
}

}  // namespace brivox::access
