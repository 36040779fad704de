// SPDX-License-Identifier: MIT
// What the accessibility bus is told about the windows: a description of
// every shown top-level window and its controls (role, name, states, text,
// value, action), taken on the window thread after a repaint, and the
// action of a described object carried out there. Plain data, no toolkit:
// the bridge (bridge.cpp) turns it into accessible objects on its own
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brivox::access {

enum class Role : std::uint8_t {
    Frame,       // the main window
    Dialog,
    Alert,       // a message box
    PushButton,
    CheckBox,
    Text,        // a single-line edit field
    Label,       // a static text
    Icon,        // a message box's icon, named by its meaning
    List,        // a list box, or a combo box's list
    ListItem,
    ComboBox,
    ScrollBar,   // a list box's vertical scroll bar
    ProgressBar, // how far a large file is read
};

// States, one bit each.
enum State : std::uint32_t {
    kFocused = 1u << 0,
    kFocusable = 1u << 1,
    kEnabled = 1u << 2,  // enabled and sensitive: takes input now
    kCheckable = 1u << 3,
    kChecked = 1u << 4,
    kSelectable = 1u << 5,
    kSelected = 1u << 6,
    kDefault = 1u << 7,  // the button Enter presses
    kShowing = 1u << 8,  // visible and showing
    kModal = 1u << 9,
    kActive = 1u << 10,  // the active top-level window
    kEditable = 1u << 11,
    kSingleLine = 1u << 12,
    kMultiSelectable = 1u << 13,
    kExpandable = 1u << 14,
    kExpanded = 1u << 15,
    kVertical = 1u << 16,
    kManagesChildren = 1u << 17,  // a list: its entries are not walked ahead
};

enum class Action : std::uint8_t { None, Press, Toggle, Activate, Open };
std::string_view ActionName(Action action);

// An object's key: a window's handle in the low 32 bits; a list entry, a
// combo box's list or a list's scroll bar add its kind and index above.
using Key = std::uint64_t;
inline constexpr Key kApplication = 0;
enum class Part : std::uint8_t { Window = 0, Entry = 1, ComboList = 2, ScrollBar = 3 };
constexpr Key KeyOf(std::uint32_t window, Part part = Part::Window, std::uint32_t index = 0) {
    return (static_cast<Key>(part) << 56) | (static_cast<Key>(index & 0xFFFFFF) << 32) | window;
}
constexpr std::uint32_t WindowOf(Key key) { return static_cast<std::uint32_t>(key); }
constexpr Part PartOf(Key key) { return static_cast<Part>(key >> 56); }
constexpr std::uint32_t IndexOf(Key key) { return static_cast<std::uint32_t>((key >> 32) & 0xFFFFFF); }

struct Extents {
    int x = 0, y = 0, w = 0, h = 0;  // in its top-level window's client area
    friend bool operator==(const Extents&, const Extents&) = default;
};

struct Node {
    Role role = Role::Label;
    std::string name;
    std::string description;
    std::string shortcut;  // "Alt+G", empty for none
    std::uint32_t states = 0;
    Action action = Action::None;
    Key parent = kApplication;
    std::vector<Key> children;
    // Edits and statics: the text, the caret and the selection, in
    // characters.
    bool hasText = false;
    std::string text;
    int caret = 0, selStart = 0, selEnd = 0;
    // Progress and scroll bars.
    bool hasValue = false;
    double value = 0, maximum = 0;
    Extents extents;
    friend bool operator==(const Node&, const Node&) = default;
};

struct Tree {
    std::vector<Key> windows;  // shown top-level windows, bottom first
    std::unordered_map<Key, Node> nodes;
    Key focus = kApplication;   // none
    Key active = kApplication;  // none
    const Node* Find(Key key) const {
        auto it = nodes.find(key);
        return it == nodes.end() ? nullptr : &it->second;
    }
};

// At most this many entries of a list are described, so that a list of a
// hundred thousand names costs no more than a screenful.
inline constexpr int kMaxEntries = 5000;

// The windows as they are now. Window thread only.
Tree DescribeWindows();

// Carries out the object's action, when it still exists and takes input:
// presses a button, ticks a box, activates a list entry (as a double click
// does), opens or closes a combo box's list. Window thread only.
void Perform(Key key);

// The label text as shown: "&&" is one '&', another '&' marks the next
// letter and is not shown.
std::string WithoutMnemonic(std::string_view text);
// "Alt+G" for a text with "&G", else empty.
std::string ShortcutOf(std::string_view text);

}  // namespace brivox::access
