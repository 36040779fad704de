// SPDX-License-Identifier: MIT
// The description of the windows (tree.h) as ATK objects, put on the
// AT-SPI bus by the ATK bridge. The bridge speaks the bus protocol, registers
// the program, keeps the bus's cache and sends events only where a tool
// listens; it needs a GLib main loop, which runs on a thread of its own here.
// Every ATK object lives on that thread and answers from the last
// description the window thread handed over; actions go back to the window
// thread. So the window thread never waits on the bus, and its own wait for
// input stays as it is.
#include "access/access.h"

#include <atk-bridge.h>
#include <atk/atk.h>
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>

#include "access/tree.h"
#include "window/screen.h"

namespace brivox {
namespace {

using access::Action;
using access::Key;
using access::kApplication;
using access::Node;
using access::Role;
using access::Tree;

// ---- The objects -----------------------------------------------------------------
struct AccObject {
    // Must stay the first member: GObject uses one address for the object and its ATK base, and
    // the casts between AccObject and AtkObject rely on that.
    AtkObject parent;
    // Written once, by NewObject. It is the object's link to the tree: a pointer to the node would
    // dangle as soon as Apply replaces the tree.
    Key key;
};
struct AccObjectClass {
    AtkObjectClass parent;
};

// What the objects answer from: the bridge thread's own state.
struct Served {
    // Held here because ObjName and UtilVersion hand out pointers into these strings rather than
    // copies.
    std::string appName, version;
    Tree tree;
    // Filled by ObjectFor as objects are asked for and thinned by Apply as nodes go, so it may
    // hold fewer objects than the tree has nodes.
    std::unordered_map<Key, AtkObject*> objects;  // one reference each
    // Kept outside the map, with a reference of its own that Serve releases after those of the
    // map.
    AtkObject* root = nullptr;
};
// Points at a local of Serve, so it is null before the bridge starts and again once it has ended;
// the ATK callbacks allow for that.
Served* served = nullptr;  // bridge thread only

// Takes interface pointers such as AtkText as well as AtkObject, because in GObject an interface
// pointer is the address of the instance itself.
Key KeyOfObject(gpointer object) { return reinterpret_cast<AccObject*>(object)->key; }

// The node an object stands for; null for the application and for objects
// whose window is gone.
const Node* NodeOf(gpointer object) {
    if (!served) return nullptr;
    const Key key = KeyOfObject(object);
    // The result points into the current tree and holds until the next Apply, so callers use it
    // within one call and do not store it.
    return key == kApplication ? nullptr : served->tree.Find(key);
}

// Declared early because ObjRefChild and ObjParent turn keys into objects, while its body needs
// the types registered further down.
AtkObject* ObjectFor(Key key);

AtkRole AtkRoleOf(Role role) {
    switch (role) {
    case Role::Frame: return ATK_ROLE_FRAME;
    case Role::Dialog: return ATK_ROLE_DIALOG;
    case Role::Alert: return ATK_ROLE_ALERT;
    case Role::PushButton: return ATK_ROLE_PUSH_BUTTON;
    case Role::CheckBox: return ATK_ROLE_CHECK_BOX;
    // Role::Text is what the tree gives an edit control, hence ATK's role for an entry field and
    // not the one for general text.
    case Role::Text: return ATK_ROLE_ENTRY;
    case Role::Label: return ATK_ROLE_LABEL;
    case Role::Icon: return ATK_ROLE_ICON;
    case Role::List: return ATK_ROLE_LIST;
    case Role::ListItem: return ATK_ROLE_LIST_ITEM;
    case Role::ComboBox: return ATK_ROLE_COMBO_BOX;
    case Role::ScrollBar: return ATK_ROLE_SCROLL_BAR;
    case Role::ProgressBar: return ATK_ROLE_PROGRESS_BAR;
    }
    return ATK_ROLE_UNKNOWN;
}

// Each state bit and the ATK states it stands for.
struct StateMap {
    std::uint32_t bit;
    // second is ATK_STATE_INVALID where one ATK state is enough. Enabled and showing need two,
    // since ATK keeps sensitive and visible as states of their own.
    AtkStateType first, second;
};
// Read by both ObjStates and TellStates, so a row added here reaches the state set and the change
// events together; kDefault is the exception, left out of the events.
constexpr StateMap kStates[] = {
    {access::kFocused, ATK_STATE_FOCUSED, ATK_STATE_INVALID},
    {access::kFocusable, ATK_STATE_FOCUSABLE, ATK_STATE_INVALID},
    {access::kEnabled, ATK_STATE_ENABLED, ATK_STATE_SENSITIVE},
    {access::kCheckable, ATK_STATE_CHECKABLE, ATK_STATE_INVALID},
    {access::kChecked, ATK_STATE_CHECKED, ATK_STATE_INVALID},
    {access::kSelectable, ATK_STATE_SELECTABLE, ATK_STATE_INVALID},
    {access::kSelected, ATK_STATE_SELECTED, ATK_STATE_INVALID},
    {access::kDefault, ATK_STATE_DEFAULT, ATK_STATE_INVALID},
    {access::kShowing, ATK_STATE_SHOWING, ATK_STATE_VISIBLE},
    {access::kModal, ATK_STATE_MODAL, ATK_STATE_INVALID},
    {access::kActive, ATK_STATE_ACTIVE, ATK_STATE_INVALID},
    {access::kEditable, ATK_STATE_EDITABLE, ATK_STATE_INVALID},
    {access::kSingleLine, ATK_STATE_SINGLE_LINE, ATK_STATE_INVALID},
    {access::kMultiSelectable, ATK_STATE_MULTISELECTABLE, ATK_STATE_INVALID},
    {access::kExpandable, ATK_STATE_EXPANDABLE, ATK_STATE_INVALID},
    {access::kExpanded, ATK_STATE_EXPANDED, ATK_STATE_INVALID},
    {access::kVertical, ATK_STATE_VERTICAL, ATK_STATE_INVALID},
    {access::kManagesChildren, ATK_STATE_MANAGES_DESCENDANTS, ATK_STATE_INVALID},
};

// ---- AtkObject
const gchar* ObjName(AtkObject* o) {
    // The application has no node, so its name is answered before NodeOf is asked; otherwise it
    // would look like an object whose window is gone.
    if (KeyOfObject(o) == kApplication) return served ? served->appName.c_str() : "";
    const Node* n = NodeOf(o);
    return n ? n->name.c_str() : "";
}

const gchar* ObjDescription(AtkObject* o) {
    const Node* n = NodeOf(o);
    return n ? n->description.c_str() : "";
}

AtkRole ObjRole(AtkObject* o) {
    if (KeyOfObject(o) == kApplication) return ATK_ROLE_APPLICATION;
    const Node* n = NodeOf(o);
    return n ? AtkRoleOf(n->role) : ATK_ROLE_UNKNOWN;
}

// Null stands for an object whose node is gone, and the two callers below treat it as having no
// children. The application's children are the tree's list of windows.
const std::vector<Key>* ChildrenOf(gpointer o) {
    if (!served) return nullptr;
    if (KeyOfObject(o) == kApplication) return &served->tree.windows;
    const Node* n = NodeOf(o);
    return n ? &n->children : nullptr;
}

gint ObjNChildren(AtkObject* o) {
    const std::vector<Key>* c = ChildrenOf(o);
    return c ? static_cast<gint>(c->size()) : 0;
}

AtkObject* ObjRefChild(AtkObject* o, gint i) {
    const std::vector<Key>* c = ChildrenOf(o);
    // A tool may ask with an index it counted in an earlier tree, so the index is checked against
    // the children as they are now.
    if (!c || i < 0 || static_cast<std::size_t>(i) >= c->size()) return nullptr;
    AtkObject* child = ObjectFor((*c)[static_cast<std::size_t>(i)]);
    // ATK's ref_child gives the caller a reference of its own; the one in the map stays, so a tool
    // dropping the child does not free it under the bridge.
    return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

AtkObject* ObjParent(AtkObject* o) {
    if (KeyOfObject(o) == kApplication) return nullptr;
    const Node* n = NodeOf(o);
    // Lent without a new reference, unlike the result of ObjRefChild, as ATK's get_parent expects.
    // The parent's object is made here if it was not asked for before.
    return n ? ObjectFor(n->parent) : nullptr;
}

gint ObjIndexInParent(AtkObject* o) {
    if (KeyOfObject(o) == kApplication || !served) return -1;
    const Node* n = NodeOf(o);
    if (!n) return -1;
    const Node* parent = served->tree.Find(n->parent);
    if (n->parent != kApplication && !parent) return -1;
    // After the check above, a missing parent node can only mean a top-level window, whose
    // siblings are the windows themselves.
    const std::vector<Key>& siblings = parent ? parent->children : served->tree.windows;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i] == KeyOfObject(o)) return static_cast<gint>(i);
    return -1;
}

AtkStateSet* ObjStates(AtkObject* o) {
    AtkStateSet* set = atk_state_set_new();
    const Node* n = NodeOf(o);
    // Tested before the missing node below: NodeOf is null for the application too, and without
    // this line the root would be reported as defunct.
    if (KeyOfObject(o) == kApplication) return set;
    if (!n) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    for (const StateMap& m : kStates) {
        // One bit may add two states: a node with kEnabled and kFocusable gets enabled, sensitive
        // and focusable.
        if (!(n->states & m.bit)) continue;
        atk_state_set_add_state(set, m.first);
        if (m.second != ATK_STATE_INVALID) atk_state_set_add_state(set, m.second);
    }
    return set;
}

AtkAttributeSet* ObjAttributes(AtkObject* o) {
    const Node* n = NodeOf(o);
    if (!n || n->shortcut.empty()) return nullptr;
    // The caller frees the list together with its strings, so the entry and both strings are
    // allocated with GLib and nothing points into the node.
    auto* a = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    a->name = g_strdup("keyshortcuts");
    a->value = g_strdup(n->shortcut.c_str());
    return g_slist_append(nullptr, a);
}

// Shared by the five types that TypeOf registers; they differ in their interfaces, not in these
// basic answers.
void ObjClassInit(gpointer klass, gpointer) {
    AtkObjectClass* c = ATK_OBJECT_CLASS(klass);
    c->get_name = ObjName;
    c->get_description = ObjDescription;
    c->get_role = ObjRole;
    c->get_n_children = ObjNChildren;
    c->ref_child = ObjRefChild;
    c->get_parent = ObjParent;
    c->get_index_in_parent = ObjIndexInParent;
    c->ref_state_set = ObjStates;
    c->get_attributes = ObjAttributes;
}

// ---- AtkComponent: places in the window's client area; on the screen from
// where the window layer placed the window.
void CompExtents(AtkComponent* c, gint* x, gint* y, gint* w, gint* h, AtkCoordType type) {
    const Node* n = NodeOf(c);
    access::Extents e = n ? n->extents : access::Extents{};
    // Controls are stored relative to the client area of their top-level window, not to their
    // direct parent. So the walk adds nothing on the way up, only the origin of the window at the
    // top: a control at 10,20 in a window at 100,50 is at 110,70 on the screen. served needs no
    // check, since n was found through it.
    if (n && n->parent != kApplication && type == ATK_XY_SCREEN) {
        Key top = n->parent;
        while (const Node* p = served->tree.Find(top)) {
            if (p->parent == kApplication) {
                e.x += p->extents.x;
                e.y += p->extents.y;
                break;
            }
            top = p->parent;
        }
    }
    // A top-level window is stored with its place on the screen; measured against itself it starts
    // at 0,0.
    if (n && n->parent == kApplication && type == ATK_XY_WINDOW) e.x = e.y = 0;
    // A caller may pass null for the parts it does not want.
    if (x) *x = e.x;
    if (y) *y = e.y;
    if (w) *w = e.w;
    if (h) *h = e.h;
}

void CompInit(gpointer iface, gpointer) { static_cast<AtkComponentIface*>(iface)->get_extents = CompExtents; }

// ---- AtkAction
gboolean ActDo(AtkAction* a, gint i) {
    const Node* n = NodeOf(a);
    // Each object has at most one action, at index 0. This check uses the last description, which
    // may be out of date, so Perform checks the window again on its own thread.
    if (!n || i != 0 || n->action == Action::None || !(n->states & access::kEnabled)) return FALSE;
    const Key key = KeyOfObject(a);
    // Only the key is captured: the node and even the object may be gone when the window thread
    // gets to it. TRUE therefore means that the action was queued, not that it has been done.
    PostToWindowThread([key] { access::Perform(key); });
    return TRUE;
}

gint ActCount(AtkAction* a) {
    const Node* n = NodeOf(a);
    return n && n->action != Action::None ? 1 : 0;
}

// The names are literals: zero-terminated.
const gchar* ActName(AtkAction* a, gint i) {
    const Node* n = NodeOf(a);
    if (!n || i != 0 || n->action == Action::None) return nullptr;
    return access::ActionName(n->action).data();
}

const gchar* ActDescription(AtkAction* a, gint i) {
    const Node* n = NodeOf(a);
    if (!n || i != 0) return nullptr;
    switch (n->action) {
    case Action::Press: return "Presses the button";
    case Action::Toggle: return "Ticks or clears the box";
    case Action::Activate: return "Chooses the entry";
    case Action::Open: return "Opens or closes the list";
    default: return nullptr;
    }
}

// The mnemonic as ATK key bindings are written: "<Alt>g".
const gchar* ActKeyBinding(AtkAction* a, gint i) {
    // Static so that the returned pointer outlives the call; the next call overwrites it, which is
    // harmless only while all callers are on the bridge thread and copy it.
    static std::string binding;  // the bridge copies it at once
    const Node* n = NodeOf(a);
    // Five characters are "Alt+" and one letter, the form ShortcutOf builds; "Alt+G" becomes
    // "<Alt>g". An empty shortcut fails the same test.
    if (!n || i != 0 || n->shortcut.size() != 5) return nullptr;
    binding = std::string("<Alt>") + static_cast<char>(g_ascii_tolower(n->shortcut.back()));
    return binding.c_str();
}

void ActInit(gpointer iface, gpointer) {
    auto* i = static_cast<AtkActionIface*>(iface);
    i->do_action = ActDo;
    i->get_n_actions = ActCount;
    i->get_name = ActName;
    // The names are not translated, so the localized name is the same function.
    i->get_localized_name = ActName;
    i->get_description = ActDescription;
    i->get_keybinding = ActKeyBinding;
}

// ---- AtkText: offsets in characters.
const std::string& TextOf(gpointer t) {
    // Static because the function returns a reference, which must stay good for objects without a
    // node.
    static const std::string none;
    const Node* n = NodeOf(t);
    return n ? n->text : none;
}

// Counts characters, not bytes, as ATK's offsets do: "é" is two bytes and has length 1.
gint TextLength(const std::string& s) { return static_cast<gint>(g_utf8_strlen(s.c_str(), static_cast<gssize>(s.size()))); }

gchar* Slice(const std::string& s, gint start, gint end) {
    const gint count = TextLength(s);
    // A negative end means the end of the text, as in ATK. end is settled first, because clamping
    // start needs an upper bound that is not below 0.
    if (end < 0 || end > count) end = count;
    start = std::clamp(start, 0, end);
    // Offsets become byte positions here. In "naïve", characters 2 to 3 are bytes 2 to 4, so two
    // bytes are copied and the "ï" stays whole. The caller frees the copy.
    const gchar* from = g_utf8_offset_to_pointer(s.c_str(), start);
    const gchar* to = g_utf8_offset_to_pointer(s.c_str(), end);
    return g_strndup(from, static_cast<gsize>(to - from));
}

gchar* TxtText(AtkText* t, gint start, gint end) { return Slice(TextOf(t), start, end); }
gint TxtCount(AtkText* t) { return TextLength(TextOf(t)); }
gint TxtCaret(AtkText* t) {
    const Node* n = NodeOf(t);
    return n ? n->caret : 0;
}
gunichar TxtChar(AtkText* t, gint offset) {
    const std::string& s = TextOf(t);
    // The position just after the last character is a valid caret but has no character, so it
    // gives 0 like other offsets outside the text.
    if (offset < 0 || offset >= TextLength(s)) return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(s.c_str(), offset));
}
gint TxtSelections(AtkText* t) {
    const Node* n = NodeOf(t);
    // Equal ends are a bare caret, which counts as no selection.
    return n && n->selStart != n->selEnd ? 1 : 0;
}
gchar* TxtSelection(AtkText* t, gint i, gint* start, gint* end) {
    const Node* n = NodeOf(t);
    // The two ends are set even when there is no selection, so the caller does not read them
    // uninitialised.
    if (!n || i != 0 || n->selStart == n->selEnd) {
        *start = *end = 0;
        return nullptr;
    }
    *start = n->selStart;
    *end = n->selEnd;
    return Slice(n->text, n->selStart, n->selEnd);
}
// One line of text: a character is itself, anything larger the whole text.
gchar* TxtStringAt(AtkText* t, gint offset, AtkTextGranularity granularity, gint* start, gint* end) {
    const std::string& s = TextOf(t);
    const gint count = TextLength(s);
    // For "Name", offset 2 gives 2 to 3, "m"; offset 4, after the last letter, gives 4 to 4 and an
    // empty string. Offsets outside the text are pulled to its nearest end.
    if (granularity == ATK_TEXT_GRANULARITY_CHAR) {
        *start = std::clamp(offset, 0, count);
        *end = std::min(count, *start + 1);
    } else {
        *start = 0;
        *end = count;
    }
    return Slice(s, *start, *end);
}
gchar* TxtTextAt(AtkText* t, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
    // The older boundary call, put in terms of the newer granularity one: every boundary but the
    // character is passed on as a line, which TxtStringAt answers with the whole text.
    return TxtStringAt(t, offset, boundary == ATK_TEXT_BOUNDARY_CHAR ? ATK_TEXT_GRANULARITY_CHAR : ATK_TEXT_GRANULARITY_LINE,
                       start, end);
}

void TxtInit(gpointer iface, gpointer) {
    auto* i = static_cast<AtkTextIface*>(iface);
    i->get_text = TxtText;
    i->get_character_count = TxtCount;
    i->get_caret_offset = TxtCaret;
    i->get_character_at_offset = TxtChar;
    i->get_n_selections = TxtSelections;
    i->get_selection = TxtSelection;
    i->get_string_at_offset = TxtStringAt;
    i->get_text_at_offset = TxtTextAt;
}

// ---- AtkValue
double ValueOf(gpointer v) {
    const Node* n = NodeOf(v);
    return n ? n->value : 0;
}
void ValCurrent(AtkValue* v, GValue* out) {
    // The GValue arrives without a type and has to be given one before a number can be set; the
    // maximum and minimum below follow the same rule.
    g_value_init(out, G_TYPE_DOUBLE);
    g_value_set_double(out, ValueOf(v));
}
void ValMaximum(AtkValue* v, GValue* out) {
    const Node* n = NodeOf(v);
    g_value_init(out, G_TYPE_DOUBLE);
    g_value_set_double(out, n ? n->maximum : 0);
}
void ValMinimum(AtkValue*, GValue* out) {
    g_value_init(out, G_TYPE_DOUBLE);
    // Both kinds of valued node start at 0: a progress bar at nothing done, a scroll bar at the
    // first entry on top.
    g_value_set_double(out, 0);
}
void ValAndText(AtkValue* v, gdouble* value, gchar** text) {
    const Node* n = NodeOf(v);
    if (value) *value = n ? n->value : 0;
    // Only a progress bar has words for its value. The string is a copy for the caller to free,
    // and null says there is none.
    if (text) *text = n && n->role == Role::ProgressBar ? g_strdup(n->text.c_str()) : nullptr;
}
AtkRange* ValRange(AtkValue* v) {
    const Node* n = NodeOf(v);
    // The new range belongs to the caller; its last argument is the optional description.
    return atk_range_new(0, n ? n->maximum : 0, nullptr);
}

void ValInit(gpointer iface, gpointer) {
    // Both generations of the ATK interface are filled, the GValue calls and the later
    // value-and-text and range calls, so it does not matter which the bridge uses.
    auto* i = static_cast<AtkValueIface*>(iface);
    i->get_current_value = ValCurrent;
    i->get_maximum_value = ValMaximum;
    i->get_minimum_value = ValMinimum;
    i->get_value_and_text = ValAndText;
    i->get_range = ValRange;
}

void NoInit(gpointer, gpointer) {}  // AtkWindow has signals only

// ---- The types: one per set of interfaces, so each object offers what
// its role has.
enum class Kind { Plain, Actionable, Textual, Valued, Window };

GType TypeOf(Kind kind) {
    // Indexed by Kind, like names below, so the two arrays and the enum must keep the same order
    // and length. A GType lives as long as the process and its name can be registered once, so a
    // later session has to find the type here.
    static GType types[5] = {};
    GType& t = types[static_cast<int>(kind)];
    if (t) return t;
    static const char* const names[5] = {"BrivoxAccessible", "BrivoxActionable", "BrivoxTextual", "BrivoxValued",
                                         "BrivoxWindow"};
    t = g_type_register_static_simple(ATK_TYPE_OBJECT, names[static_cast<int>(kind)], sizeof(AccObjectClass),
                                      ObjClassInit, sizeof(AccObject), nullptr, GTypeFlags{});
    const GInterfaceInfo component{CompInit, nullptr, nullptr};
    // Interfaces are added right after registration, before NewObject makes the first object:
    // GObject does not take new ones once the class is initialised.
    g_type_add_interface_static(t, ATK_TYPE_COMPONENT, &component);
    const GInterfaceInfo action{ActInit, nullptr, nullptr}, text{TxtInit, nullptr, nullptr},
        value{ValInit, nullptr, nullptr}, window{NoInit, nullptr, nullptr};
    switch (kind) {
    case Kind::Actionable: g_type_add_interface_static(t, ATK_TYPE_ACTION, &action); break;
    case Kind::Textual: g_type_add_interface_static(t, ATK_TYPE_TEXT, &text); break;
    case Kind::Valued: g_type_add_interface_static(t, ATK_TYPE_VALUE, &value); break;
    case Kind::Window: g_type_add_interface_static(t, ATK_TYPE_WINDOW, &window); break;
    case Kind::Plain: break;
    }
    return t;
}

// Fixes the interfaces an object gets for good, since a GObject cannot change its type. Apply
// compares kinds for this reason: a push button that turns into a check box keeps its object, a
// label that turns into a progress bar does not.
Kind KindOf(const Node& n) {
    switch (n.role) {
    case Role::Frame:
    case Role::Dialog:
    case Role::Alert: return Kind::Window;
    case Role::PushButton:
    case Role::CheckBox:
    case Role::ListItem:
    case Role::ComboBox: return Kind::Actionable;
    case Role::Text:
    case Role::Label: return Kind::Textual;
    case Role::ProgressBar:
    case Role::ScrollBar: return Kind::Valued;
    default: return Kind::Plain;
    }
}

AtkObject* NewObject(Kind kind, Key key) {
    auto* o = static_cast<AccObject*>(g_object_new(TypeOf(kind), nullptr));
    // Set before the initialisation below, so that a callback made during it already finds the
    // right node.
    o->key = key;
    atk_object_initialize(ATK_OBJECT(o), nullptr);
    return ATK_OBJECT(o);
}

// The object of a described node, made the first time it is asked for.
AtkObject* ObjectFor(Key key) {
    if (!served) return nullptr;
    if (key == kApplication) return served->root;
    if (auto it = served->objects.find(key); it != served->objects.end()) return it->second;
    const Node* n = served->tree.Find(key);
    if (!n) return nullptr;
    AtkObject* o = NewObject(KindOf(*n), key);
    // The map takes over the reference that NewObject returned; callers borrow the object and add
    // their own reference if they pass it on.
    served->objects[key] = o;
    return o;
}

// The look-up that makes nothing. Used for events about things no tool has asked for yet, where a
// new object would only cost time. It relies on served being set, as it is inside Apply.
AtkObject* Existing(Key key) {
    if (key == kApplication) return served->root;
    auto it = served->objects.find(key);
    return it == served->objects.end() ? nullptr : it->second;
}

// ---- Applying a new description: the events of what changed -------------------------
const std::vector<Key>& ChildKeys(const Tree& tree, Key key) {
    // Lets a key without a node be compared as one without children.
    static const std::vector<Key> none;
    if (key == kApplication) return tree.windows;
    const Node* n = tree.Find(key);
    return n ? n->children : none;
}

bool Contains(const std::vector<Key>& keys, Key key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }

// Children that left or came, told to the parent's object where a tool has
// seen it. A list's entries are thousands: the same children cost one
// comparison, others a look-up each.
void TellChildren(const Tree& old, const Tree& now, Key parent) {
    AtkObject* p = Existing(parent);
    // No object for the parent means that no tool has read its children, so there is nothing to
    // correct.
    if (!p) return;
    const std::vector<Key>& before = ChildKeys(old, parent);
    const std::vector<Key>& after = ChildKeys(now, parent);
    if (before == after) return;
    const std::unordered_set<Key> had(before.begin(), before.end()), has(after.begin(), after.end());
    // Backwards, so that each index is still right when it is told: going from a, b, c to a, the
    // removals are c at 2, then b at 1. Forwards, c would have moved to 1 by the time its removal
    // is told.
    for (std::size_t i = before.size(); i-- > 0;) {
        if (has.contains(before[i])) continue;
        if (AtkObject* c = Existing(before[i])) g_signal_emit_by_name(p, "children-changed::remove", static_cast<guint>(i), c);
    }
    // Forwards, for the same reason: every index told is the place in the new list once the
    // earlier additions are in. Children that only changed places are in both sets and cause no
    // event.
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (had.contains(after[i])) continue;
        if (AtkObject* c = ObjectFor(after[i])) g_signal_emit_by_name(p, "children-changed::add", static_cast<guint>(i), c);
    }
}

void TellStates(AtkObject* o, std::uint32_t before, std::uint32_t after) {
    for (const StateMap& m : kStates) {
        // The exclusive or leaves the bits that differ; a control that was enabled and is now
        // enabled and focused reports focused alone.
        if (((before ^ after) & m.bit) == 0) continue;
        // The bridge names this change by ATK's name, "default", which AT-SPI
        // clients do not know ("is-default"): the state set carries it.
        if (m.bit == access::kDefault) continue;
        const gboolean on = (after & m.bit) != 0;
        atk_object_notify_state_change(o, m.first, on);
        if (m.second != ATK_STATE_INVALID) atk_object_notify_state_change(o, m.second, on);
    }
}

void TellNode(AtkObject* o, const Node& before, const Node& after) {
    // The notification carries no value of ours. served already holds the new tree, so a listener
    // that reads the property back gets the new name.
    if (before.name != after.name) g_object_notify(G_OBJECT(o), "accessible-name");
    if (before.description != after.description) g_object_notify(G_OBJECT(o), "accessible-description");
    TellStates(o, before.states, after.states);
    if (after.hasText && before.text != after.text) {
        // The text is told as replaced whole, without looking for the part that changed: "ab" to
        // "abc" is a removal of 2 characters at 0, then an insertion of 3 at 0. An empty side is
        // skipped.
        const gint removed = TextLength(before.text), inserted = TextLength(after.text);
        if (removed > 0) g_signal_emit_by_name(o, "text-remove", 0, removed, before.text.c_str());
        if (inserted > 0) g_signal_emit_by_name(o, "text-insert", 0, inserted, after.text.c_str());
    }
    if (after.hasText && before.caret != after.caret) g_signal_emit_by_name(o, "text-caret-moved", after.caret);
    if (after.hasText && (before.selStart != after.selStart || before.selEnd != after.selEnd))
        g_signal_emit_by_name(o, "text-selection-changed");
    if (after.hasValue && before.value != after.value) g_object_notify(G_OBJECT(o), "accessible-value");
}

// The entry a focused list marks as current.
Key FocusedEntry(const Tree& tree, Key list) {
    const Node* n = tree.Find(list);
    // kApplication serves as "no entry" here, as it can never be the key of a list entry.
    if (!n || n->role != Role::List || !(n->states & access::kFocused)) return kApplication;
    for (Key c : n->children)
        if (const Node* e = tree.Find(c); e && (e->states & access::kFocused)) return c;
    return kApplication;
}

void Apply(Tree now) {
    // The old tree is kept until the end for comparison. From the next line on, the callbacks
    // answer from the new one, so a listener that asks back during an event sees the new
    // description.
    Tree old = std::move(served->tree);
    served->tree = std::move(now);
    const Tree& tree = served->tree;
    // An object whose node left, or became another kind, is defunct.
    std::vector<Key> gone;
    // Only collected here: erasing from the map while walking it would invalidate the loop.
    for (const auto& [key, object] : served->objects) {
        const Node* after = tree.Find(key);
        const Node* before = old.Find(key);
        if (!after || !before || KindOf(*after) != KindOf(*before)) gone.push_back(key);
    }
    for (Key key : old.windows)
        if (!Contains(tree.windows, key))
            if (AtkObject* o = Existing(key)) g_signal_emit_by_name(o, "destroy");
    // Structure first: removals are told with the old objects still there.
    TellChildren(old, tree, kApplication);
    // Parents that are new or gone are left out; their coming or going is told by their own
    // parent.
    for (const auto& [key, node] : old.nodes)
        if (tree.Find(key)) TellChildren(old, tree, key);
    for (Key key : gone) {
        AtkObject* o = served->objects[key];
        // Out of the map first, so a later ObjectFor for this key makes a fresh object. A tool's
        // own reference can keep the old one alive past the unref below.
        served->objects.erase(key);
        atk_object_notify_state_change(o, ATK_STATE_DEFUNCT, TRUE);
        g_object_unref(o);
    }
    for (const auto& [key, object] : served->objects) {
        const Node* before = old.Find(key);
        const Node* after = tree.Find(key);
        // Objects made during this call have no old node and are skipped: whoever reads them gets
        // the new state at once.
        if (before && after && !(*before == *after)) TellNode(object, *before, *after);
    }
    for (Key key : tree.windows)
        if (!Contains(old.windows, key))
            if (AtkObject* o = ObjectFor(key)) g_signal_emit_by_name(o, "create");
    // The old window is told first, so that a tool does not see two active windows in between.
    if (old.active != tree.active) {
        if (AtkObject* o = old.active ? Existing(old.active) : nullptr) g_signal_emit_by_name(o, "deactivate");
        if (AtkObject* o = tree.active ? ObjectFor(tree.active) : nullptr) {
            // A window that is new in this tree had no earlier node for TellNode to compare, so
            // its state change is told here. The focus below is handled the same way.
            if (!old.Find(tree.active)) atk_object_notify_state_change(o, ATK_STATE_ACTIVE, TRUE);
            g_signal_emit_by_name(o, "activate");
        }
    }
    if (old.focus != tree.focus && tree.focus != kApplication) {
        if (AtkObject* o = ObjectFor(tree.focus)) {
            if (!old.Find(tree.focus)) atk_object_notify_state_change(o, ATK_STATE_FOCUSED, TRUE);
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            atk_focus_tracker_notify(o);
            G_GNUC_END_IGNORE_DEPRECATIONS
        }
    }
    // Both look-ups use the list focused now. If it had no focus before, the old tree yields no
    // entry, so a list that just gained the focus reports its current entry too.
    if (const Key entry = FocusedEntry(tree, tree.focus); entry != kApplication && entry != FocusedEntry(old, tree.focus))
        if (AtkObject* list = Existing(tree.focus))
            g_signal_emit_by_name(list, "active-descendant-changed", ObjectFor(entry));
}

// ---- AtkUtil: the root and the toolkit's name.
AtkObject* UtilRoot() { return served ? served->root : nullptr; }
const gchar* UtilToolkit() { return "Brivox"; }
const gchar* UtilVersion() { return served ? served->version.c_str() : ""; }

bool Equal(const Tree& a, const Tree& b) {
    // The short comparisons come first, so a moved focus is noticed without comparing the nodes.
    return a.windows == b.windows && a.focus == b.focus && a.active == b.active && a.nodes == b.nodes;
}

// Whether the session has a bus the bridge could reach: the accessibility
// bus named, or a session bus (which names it), unless NO_AT_BRIDGE says no.
bool BusReachable() {
    // Unset, empty and "0" all leave the bridge allowed; another value turns it off.
    if (const char* no = std::getenv("NO_AT_BRIDGE"); no && *no && std::string_view(no) != "0") return false;
    for (const char* var : {"AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"})
        if (const char* v = std::getenv(var); v && *v) return true;
    // Without either variable, a session bus may still listen on the usual socket in the runtime
    // directory. The error code keeps an unreadable path from throwing.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    return runtime && *runtime && std::filesystem::exists(std::string(runtime) + "/bus", ec);
}

// ---- The session -----------------------------------------------------------------------
class Session : public AccessSession, public WindowWatcher {
public:
    Session(std::string_view appName, std::string_view version) : name_(appName), version_(version) {
        SetWindowWatcher(this);
        current = this;
        // Started last, once the members it uses are built. Changes reported before the bridge is
        // up are dropped by WindowsChanged, and Serve asks for a first description itself.
        thread_ = std::thread([this] { Serve(); });
    }

    ~Session() override {
        // Cut off first, so that neither the window layer nor a task still queued reaches a
        // session that is going away.
        SetWindowWatcher(nullptr);
        current = nullptr;
        {
            std::lock_guard guard(lock_);
            // Set under the lock that Serve takes to make its loop: either the loop exists and is
            // told to quit below, or Serve sees the flag and makes none.
            stopping_ = true;
            // Quit from inside the loop: a quit before it runs would be lost.
            if (loop_)
                g_idle_add(
                    [](gpointer loop) {
                        g_main_loop_quit(static_cast<GMainLoop*>(loop));
                        return G_SOURCE_REMOVE;
                    },
                    loop_);
        }
        // Outside the lock, because Serve takes it once more after its loop ends and would
        // otherwise wait for ever. The members must outlive the thread, hence the join.
        thread_.join();
    }

    // Window thread: the description of the windows now, handed over when
    // it differs from the last one.
    void WindowsChanged() override {
        if (!ready_.load(std::memory_order_acquire)) return;
        Tree now = access::DescribeWindows();
        if (sent_ && Equal(*sent_, now)) return;
        // A copy, since the tree itself is moved to the bridge thread below. It is used on the
        // window thread alone and needs no lock.
        sent_ = now;
        std::lock_guard guard(lock_);
        // A waiting description is replaced, not queued behind: three changes before the bridge
        // thread wakes lead to one Apply, with the third.
        const bool scheduled = pending_.has_value();
        pending_ = std::move(now);
        if (!scheduled) g_idle_add(TakePending, this);
    }

private:
    // Bridge thread.
    void Serve() {
        // The default context, because g_idle_add puts its work there, both the descriptions and
        // the request to quit.
        GMainContext* context = g_main_context_default();
        // Fails when another thread already runs this context; the session then stays idle, as
        // ready_ is never set.
        if (!g_main_context_acquire(context)) return;
        Served state;
        state.appName = name_;
        state.version = version_;
        served = &state;
        auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
        // Replaced before the bridge is initialised, because it asks ATK for the root and the
        // toolkit's name.
        util->get_root = UtilRoot;
        util->get_toolkit_name = UtilToolkit;
        util->get_toolkit_version = UtilVersion;
        state.root = NewObject(Kind::Plain, kApplication);
        if (atk_bridge_adaptor_init(nullptr, nullptr) == 0) {
            {
                std::lock_guard guard(lock_);
                if (!stopping_) loop_ = g_main_loop_new(context, FALSE);
            }
            if (loop_) {
                // Only now may descriptions come: there is a loop to run them. WindowsChanged
                // reads the flag with the matching acquire.
                ready_.store(true, std::memory_order_release);
                // The first description, from the window thread.
                PostToWindowThread([] {
                    // Goes through current, not a captured session, which could have been
                    // destroyed before the window thread runs this.
                    if (current) current->WindowsChanged();
                });
                g_main_loop_run(loop_);
                std::lock_guard guard(lock_);
                g_main_loop_unref(loop_);
                loop_ = nullptr;
            }
            ready_.store(false, std::memory_order_release);
            atk_bridge_adaptor_cleanup();
        }
        // After the bridge has been closed, which may still use the objects. served is cleared
        // only after the releases, so a callback they cause still finds its state.
        for (auto& [key, object] : state.objects) g_object_unref(object);
        g_object_unref(state.root);
        served = nullptr;
        g_type_class_unref(util);
        g_main_context_release(context);
    }

    static gboolean TakePending(gpointer self) {
        auto* s = static_cast<Session*>(self);
        std::optional<Tree> tree;
        {
            std::lock_guard guard(s->lock_);
            tree.swap(s->pending_);
        }
        // Applied after the lock is released, so the window thread can hand over the next
        // description while the events go out.
        if (tree && served) Apply(std::move(*tree));
        return G_SOURCE_REMOVE;
    }

    std::string name_, version_;
    std::thread thread_;
    std::atomic<bool> ready_{false};
    std::optional<Tree> sent_;  // window thread
    std::mutex lock_;
    GMainLoop* loop_ = nullptr;    // under lock_
    bool stopping_ = false;        // under lock_
    std::optional<Tree> pending_;  // under lock_

public:
    // Read by the task that Serve posts; null when no session is alive.
    static Session* current;  // window thread
};
Session* Session::current = nullptr;

}  // namespace

std::unique_ptr<AccessSession> StartAccessibility(std::string_view appName, std::string_view version) {
    if (!BusReachable()) return nullptr;
    return std::make_unique<Session>(appName, version);
}

}  // namespace brivox
