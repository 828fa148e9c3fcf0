// dcl.cpp - the host's dialog service for dialog-definition files (zdsdlg.h): loaded files,
// dialogs made from them with their tiles' values, modes, actions, lists and image pictures,
// and the run of a dialog answered from the script.
#include "dclfile.h"
#include "dlgstate.h"
#include "zdsdlg.h"

#include <cmath>
#include <cwchar>

namespace {

// One node of a dialog, held in the flat vector Dialog::tiles. It starts from its definition and
// then carries the live state that the calls and the scripted answers change.
struct Tile {
    // Points into the tree of the DclFile that Dialog::file holds, so it is valid for as long as
    // the dialog exists.
    const DclTile* def = nullptr;
    std::wstring type, key, value;
    // Index in Dialog::tiles, or -1 for the dialog's own tile. A parent is added before its
    // children, so this is smaller than the tile's own index and a walk upwards ends.
    int parent = -1;
    // enabled is the tile's own flag. A tile inside a disabled container can have it true and
    // still be unusable, which effectivelyEnabled() works out.
    bool enabled = true, flipped = false;
    CLIENTFUNC action = nullptr;
    void* client = nullptr;
    std::vector<std::wstring> list;
    ZwTilePicture picture;
};

struct Dialog {
    // Shared with DclState::files, so zds_unload_dialog can drop its entry while this dialog still
    // reads the definitions its tiles point to.
    std::shared_ptr<const DclFile> file;
    std::wstring name;
    CLIENTFUNC fallback = nullptr;
    std::vector<Tile> tiles; // made once: actions may hold tile handles
    int x = 200, y = 150;
    // done is what ends the run: actions and calls set it with status, and the loops in Run test
    // it. Nothing sets it back, so a dialog runs once.
    bool running = false, done = false;
    int status = 0;
    std::wstring focus;
};

struct DclState {
    std::map<int, std::shared_ptr<const DclFile>> files;
    // Ids rise by one for each file loaded and are not reused after an unload, so an old id does
    // not come to mean another file until zwResetDcl.
    int nextId = 1;
    std::wstring loadError;
    // Owns the dialogs. The key is the same address that is handed out as the handle, so a handle
    // can be checked by lookup without being dereferenced.
    std::map<Dialog*, std::unique_ptr<Dialog>> dialogs;
    // The list or image a zds_start_list / zds_start_image opened.
    Dialog* listDialog = nullptr;
    // listAt is the entry that the next zds_add_list writes. Both numbers have meaning only while
    // listDialog is set.
    int listTile = -1, listAt = 0;
    Dialog* imageDialog = nullptr;
    int imageTile = -1;
};

DclState& st() {
    static DclState s;
    return s;
}

// Reports the text and returns RTERROR, so that a service call can refuse in one return statement.
int refuse(const std::wstring& text) {
    zwDialogError(text);
    return RTERROR;
}

// Handles are looked up rather than trusted: null, or the handle of a dialog that has finished,
// gives null here.
Dialog* dialogOf(zds_hdlg h) {
    auto it = st().dialogs.find(static_cast<Dialog*>(h));
    return it == st().dialogs.end() ? nullptr : it->second.get();
}

std::wstring q(const std::wstring& s) {
    return L"\"" + s + L"\"";
}

// Finds the first tile with the key in definition order. Tiles without a key are skipped, so an
// empty key matches nothing, and a later tile with a repeated key cannot be reached this way.
int tileIndex(const Dialog* d, const std::wstring& key) {
    for (size_t i = 0; i < d->tiles.size(); i++)
        if (!d->tiles[i].key.empty() && d->tiles[i].key == key) return static_cast<int>(i);
    return -1;
}

// The tile of a key, or null after a refusal naming the call.
Tile* keyed(const wchar_t* call, zds_hdlg h, const wchar_t* key, Dialog** dOut = nullptr) {
    Dialog* d = dialogOf(h);
    if (!d) {
        refuse(std::wstring(call) + L": not a dialog handle");
        return nullptr;
    }
    int i = key ? tileIndex(d, key) : -1;
    if (i < 0) {
        refuse(std::wstring(call) + L": dialog " + q(d->name) + L" has no tile " +
               q(key ? key : L"(null)"));
        return nullptr;
    }
    // Set only on success. Callers that need the tile's index subtract d->tiles.data() from the
    // returned pointer, which works because the tiles lie in one vector.
    if (dOut) *dOut = d;
    return &d->tiles[static_cast<size_t>(i)];
}

// Climbs from the tile to the dialog itself. One disabled ancestor is enough to disable everything
// below it, whatever the lower tiles' own flags say.
bool effectivelyEnabled(const Dialog* d, int i) {
    for (; i >= 0; i = d->tiles[static_cast<size_t>(i)].parent)
        if (!d->tiles[static_cast<size_t>(i)].enabled) return false;
    return true;
}

// Reads a whole number from an attribute. The entire text must parse, so "12" gives 12 and "12px"
// gives the fallback, while "3.7" is cut to 3. An attribute that is present but empty parses as 0,
// not as the fallback. Values of a million or more either way also give the fallback, which keeps
// the cast to int in range.
int attrInt(const DclTile* t, const wchar_t* name, int fallback) {
    const std::wstring* v = t->attr(name);
    if (!v) return fallback;
    wchar_t* end = nullptr;
    double x = std::wcstod(v->c_str(), &end);
    return end && *end == 0 && std::isfinite(x) && std::fabs(x) < 1e6 ? static_cast<int>(x)
                                                                      : fallback;
}

double attrReal(const DclTile* t, const wchar_t* name) {
    const std::wstring* v = t->attr(name);
    if (!v) return 0;
    wchar_t* end = nullptr;
    double x = std::wcstod(v->c_str(), &end);
    return end && *end == 0 && std::isfinite(x) ? x : 0;
}

bool attrTrue(const DclTile* t, const wchar_t* name) {
    const std::wstring* v = t->attr(name);
    return v && *v == L"true";
}

// The size of a tile in pixels: width characters of 8, height lines of 16.
std::pair<int, int> pixels(const DclTile* t) {
    // The clamps bound the picture that flatten() allocates: at most 512 * 8 = 4096 pixels wide
    // and 256 * 16 = 4096 high.
    int w = std::clamp(attrInt(t, L"width", 0), 0, 512) * 8;
    int h = std::clamp(attrInt(t, L"height", 0), 0, 256) * 16;
    double ratio = attrReal(t, L"aspect_ratio");
    // The ratio counts only when no height is given, and it multiplies the width: width 10 with
    // aspect_ratio 0.5 gives 80 by 40 pixels. The limit of 4096 matches the largest height the
    // other path can give.
    if (!t->attr(L"height") && ratio > 0) h = static_cast<int>(std::min(w * ratio, 4096.0));
    return {w, h};
}

// The types that a scripted set accepts and that tileLine() prints with a value.
bool isValueTile(const std::wstring& type) {
    return type == L"toggle" || type == L"radio_button" || type == L"edit_box" ||
           type == L"slider" || type == L"list_box" || type == L"popup_list" ||
           zwDclIsCluster(type);
}

// Adds the tile and then its children, depth first, so index 0 is the dialog itself and a parent
// comes before its descendants. Starting values are brought to the same form that setValue()
// stores.
void flatten(Dialog& d, const DclTile& t, int parent) {
    Tile tile;
    tile.def = &t;
    tile.type = t.type;
    tile.parent = parent;
    if (const std::wstring* k = t.attr(L"key")) tile.key = *k;
    // Only the exact text "false" disables a tile; a missing attribute or any other text leaves it
    // enabled.
    tile.enabled = !(t.attr(L"is_enabled") && *t.attr(L"is_enabled") == L"false");
    const std::wstring* v = t.attr(L"value");
    const std::wstring* label = t.attr(L"label");
    if (t.type == L"text")
        tile.value = v ? *v : label ? *label : L"";
    else
        tile.value = v ? *v : L"";
    // Toggles and radio buttons hold just "0" or "1", which lets press() flip a toggle by
    // comparing with "1".
    if (t.type == L"toggle" || t.type == L"radio_button")
        tile.value = tile.value.empty() || tile.value == L"0" ? L"0" : L"1";
    if (t.type == L"slider") {
        int lo = attrInt(&t, L"min_value", 0), hi = attrInt(&t, L"max_value", 10000);
        // Taking the smaller of lo and hi as the lower bound keeps std::clamp valid when the
        // limits are reversed: min_value 10 with max_value 5 gives the range 5 to 5. Without a
        // usable value the slider starts from lo.
        tile.value = std::to_wstring(std::clamp(attrInt(&t, L"value", lo), std::min(lo, hi), hi));
    }
    if (const std::wstring* l = t.attr(L"list");
        l && (t.type == L"list_box" || t.type == L"popup_list")) {
        size_t a = 0;
        // Splits at line breaks and keeps empty entries in the middle, but a final break adds
        // none: "a", break, break, "b" gives three entries, and "a", break, "b", break gives two.
        // The <= lets the last piece be seen; an empty list adds nothing.
        while (a <= l->size()) {
            size_t e = l->find(L'\n', a);
            if (e == std::wstring::npos) e = l->size();
            if (e > a || e < l->size()) tile.list.push_back(l->substr(a, e - a));
            a = e + 1;
        }
    }
    if (t.type == L"image" || t.type == L"image_button") {
        auto [w, h] = pixels(&t);
        int colour = attrInt(&t, L"color", BGLCOLOR);
        tile.picture.width = w, tile.picture.height = h;
        // One colour number per pixel, row after row, filled with the background. The drawing
        // calls write into this vector and do not resize it.
        tile.picture.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), colour);
    }
    d.tiles.push_back(std::move(tile));
    // The index is passed down rather than a pointer, because the recursive calls push more tiles
    // and may move the vector's storage.
    int me = static_cast<int>(d.tiles.size()) - 1;
    for (const DclTile& c : t.children)
        flatten(d, c, me);
}

// The radio cluster of a radio button (-1 when it stands alone).
int clusterOf(const Dialog* d, int i) {
    int p = d->tiles[static_cast<size_t>(i)].parent;
    return p >= 0 && zwDclIsCluster(d->tiles[static_cast<size_t>(p)].type) ? p : -1;
}

// Switches one button on and its siblings off, and stores the button's key as the value of the
// cluster. Only direct children of the cluster count as siblings. A button outside a cluster is
// just switched on.
void radioOn(Dialog* d, int i) {
    int c = clusterOf(d, i);
    if (c >= 0) {
        for (Tile& t : d->tiles)
            if (t.parent == c && t.type == L"radio_button") t.value = L"0";
        d->tiles[static_cast<size_t>(c)].value = d->tiles[static_cast<size_t>(i)].key;
    }
    d->tiles[static_cast<size_t>(i)].value = L"1";
}

// A value given to a tile; "" when taken, else why not.
std::wstring setValue(Dialog* d, int i, const std::wstring& value) {
    Tile& t = d->tiles[static_cast<size_t>(i)];
    if (t.type == L"toggle") {
        t.value = value.empty() || value == L"0" ? L"0" : L"1";
    } else if (t.type == L"radio_button") {
        if (value.empty() || value == L"0") {
            t.value = L"0";
            int c = clusterOf(d, i);
            // The cluster's value names the button that is on, so it is cleared only if it named
            // this one; switching off a button that was already off leaves the cluster's choice
            // alone.
            if (c >= 0 && d->tiles[static_cast<size_t>(c)].value == t.key)
                d->tiles[static_cast<size_t>(c)].value.clear();
        } else {
            radioOn(d, i);
        }
    } else if (zwDclIsCluster(t.type)) {
        // An empty value switches off every button of the cluster; any other value must be the key
        // of one of its direct radio buttons.
        if (value.empty()) {
            for (Tile& b : d->tiles)
                if (b.parent == i && b.type == L"radio_button") b.value = L"0";
            t.value.clear();
            return L"";
        }
        for (size_t b = 0; b < d->tiles.size(); b++)
            if (d->tiles[b].parent == i && d->tiles[b].type == L"radio_button" &&
                d->tiles[b].key == value) {
                radioOn(d, static_cast<int>(b));
                return L"";
            }
        return L"the cluster has no radio button " + q(value);
    } else if (t.type == L"edit_box") {
        // Longer text is cut without an error: with edit_limit 3, "abcd" is stored as "abc". A
        // negative limit counts as 0, which also keeps the cast to size_t from turning it into a
        // huge number.
        size_t limit = static_cast<size_t>(std::max(attrInt(t.def, L"edit_limit", 132), 0));
        t.value = value.substr(0, limit);
    } else if (t.type == L"slider") {
        wchar_t* end = nullptr;
        double x = std::wcstod(value.c_str(), &end);
        if (value.empty() || !end || *end || !std::isfinite(x)) return L"not a number: " + q(value);
        int lo = attrInt(t.def, L"min_value", 0), hi = attrInt(t.def, L"max_value", 10000);
        // Rounds down before clamping, so "7.9" is stored as "7". Clamping as a double brings a
        // huge input into range before the cast to int.
        double v = std::clamp(std::floor(x), static_cast<double>(std::min(lo, hi)),
                              static_cast<double>(hi));
        t.value = std::to_wstring(static_cast<int>(v));
    } else if (t.type == L"list_box" || t.type == L"popup_list") {
        // All words are checked before the value is stored, so one bad index refuses the whole
        // selection.
        for (const std::wstring& w : zwAnswerWords(value)) {
            wchar_t* end = nullptr;
            long n = std::wcstol(w.c_str(), &end, 10);
            if (!end || *end || n < 0) return L"not a list index: " + q(value);
        }
        t.value = value;
    } else {
        t.value = value;
    }
    return L"";
}

zds_htile tileHandle(Dialog* d, int i) {
    return &d->tiles[static_cast<size_t>(i)];
}

// Runs the action of a tile as a click or a change does (the radio cluster's for a radio
// button without one; the dialog's default; the standard buttons' closing).
void act(Dialog* d, int i, int reason, int x, int y) {
    Tile* t = &d->tiles[static_cast<size_t>(i)];
    CLIENTFUNC fn = t->action;
    int target = i;
    // Here target becomes the cluster while i stays the button that was pressed. The packet then
    // carries the cluster's tile and client data, but the button's key as its value.
    if (!fn && t->type == L"radio_button") {
        int c = clusterOf(d, i);
        if (c >= 0 && d->tiles[static_cast<size_t>(c)].action) {
            fn = d->tiles[static_cast<size_t>(c)].action;
            target = c;
        }
    }
    if (!fn) fn = d->fallback;
    // The standard buttons close the dialog only when neither an action nor a default callback is
    // found. With one, closing is left to that function, for instance through zds_done_dialog.
    if (!fn) {
        if (t->key == L"accept" || attrTrue(t->def, L"is_default")) {
            d->done = true, d->status = DLGOK;
        } else if (t->key == L"cancel" || attrTrue(t->def, L"is_cancel")) {
            d->done = true, d->status = DLGCANCEL;
        }
        return;
    }
    Tile& tt = d->tiles[static_cast<size_t>(target)];
    std::wstring value = target == i || !zwDclIsCluster(tt.type) ? tt.value : t->key;
    // The callback gets a writable copy with its own terminator, so writing to it does not change
    // the tile. The buffer dies when act() returns, so the pointer must not be kept.
    std::vector<wchar_t> buf(value.begin(), value.end());
    buf.push_back(0);
    zds_callback_packet p = {};
    p.dialog = d;
    p.tile = tileHandle(d, target);
    p.value = buf.data();
    p.client_data = tt.client;
    p.reason = reason;
    p.x = x, p.y = y;
    fn(&p);
}

std::wstring tileLine(const Dialog* d, size_t i) {
    const Tile& t = d->tiles[i];
    std::wstring s = L"  " + t.key + L" " + t.type;
    if (const std::wstring* label = t.def->attr(L"label"); label && !label->empty())
        s += L" " + q(*label);
    if (t.type == L"image" || t.type == L"image_button")
        s += L" " + std::to_wstring(t.picture.width) + L"x" + std::to_wstring(t.picture.height);
    else if (isValueTile(t.type) || t.type == L"text")
        s += L" = " + q(t.value);
    if (!effectivelyEnabled(d, static_cast<int>(i))) s += L" (disabled)";
    s += L"\n";
    for (size_t k = 0; k < t.list.size(); k++)
        s += L"    " + std::to_wstring(k) + L" " + t.list[k] + L"\n";
    return s;
}

void show(const Dialog* d) {
    zwStartLine();
    const std::wstring* label = d->tiles[0].def->attr(L"label");
    zwOut(L"[dialog " + d->name + (label ? L": " + *label : L"") + L"] at " +
          std::to_wstring(d->x) + L"," + std::to_wstring(d->y) + L"\n");
    // Tile 0 is the dialog itself, already shown in the heading. Tiles without a key are left out
    // because the script could not name them.
    for (size_t i = 1; i < d->tiles.size(); i++)
        if (!d->tiles[i].key.empty()) zwOut(tileLine(d, i));
}

// Plays the script's answers against one dialog. Its steps return false after reporting a mistake,
// and run() then cancels the dialog.
struct Run {
    Dialog* d;

    bool mistake(const std::wstring& what) {
        zwDialogError(L"dialog " + d->name + L": " + what);
        return false;
    }

    // The index of a tile the script may touch, or -1 after the mistake has been reported. A tile
    // in a disabled container is refused like a disabled one.
    int usable(const std::wstring& key) {
        int i = tileIndex(d, key);
        if (i < 0) {
            mistake(L"there is no tile " + q(key));
            return -1;
        }
        if (!effectivelyEnabled(d, i)) {
            mistake(L"tile " + q(key) + L" is disabled");
            return -1;
        }
        return i;
    }

    bool set(const std::wstring& pair, bool drag) {
        // Splits at the first equals sign, so the value may itself contain more: "name=a=b" gives
        // the key "name" and the value "a=b". An empty key is refused.
        size_t eq = pair.find(L'=');
        if (eq == std::wstring::npos || eq == 0)
            return mistake(L"expected KEY=VALUE, not " + q(pair));
        int i = usable(pair.substr(0, eq));
        if (i < 0) return false;
        const std::wstring& type = d->tiles[static_cast<size_t>(i)].type;
        if (drag && type != L"slider")
            return mistake(L"tile " + q(pair.substr(0, eq)) + L" is not a slider");
        if (!isValueTile(type))
            return mistake(L"tile " + q(pair.substr(0, eq)) + L" (" + type + L") takes no value");
        std::wstring why = setValue(d, i, pair.substr(eq + 1));
        if (!why.empty()) return mistake(L"tile " + q(pair.substr(0, eq)) + L": " + why);
        // Only a slide runs the tile's action, with the drag reason; a plain set stores the value
        // silently.
        if (drag) act(d, i, CBR_DRAG, 0, 0);
        return true;
    }

    bool press(const std::wstring& key, const std::wstring* at) {
        int i = usable(key);
        if (i < 0) return false;
        Tile& t = d->tiles[static_cast<size_t>(i)];
        int x = 0, y = 0;
        if (at) {
            double p[3];
            if (t.type != L"image_button")
                return mistake(L"only an image button is clicked at a point");
            // The upper limits are exclusive: in an 80 by 40 picture 79.9,0 is accepted and
            // becomes 79,0, while 80,0 is refused. This comes before any value is changed.
            if (!zwParsePoint(*at, p, nullptr) || p[0] < 0 || p[1] < 0 || p[0] >= t.picture.width ||
                p[1] >= t.picture.height)
                return mistake(L"the point " + *at + L" is not in image button " + q(key) + L" (" +
                               std::to_wstring(t.picture.width) + L"x" +
                               std::to_wstring(t.picture.height) + L")");
            x = static_cast<int>(p[0]), y = static_cast<int>(p[1]);
        }
        // The value changes before act() runs, so an action that reads the tile sees the new
        // state, as it would after a real click.
        if (t.type == L"toggle") {
            t.value = t.value == L"1" ? L"0" : L"1";
        } else if (t.type == L"radio_button") {
            radioOn(d, i);
        } else if (t.type == L"image" || t.type == L"text" || t.type == L"spacer" ||
                   zwDclIsContainer(t.type)) {
            return mistake(L"tile " + q(key) + L" (" + t.type + L") cannot be pressed");
        }
        act(d, i, CBR_SELECT, x, y);
        return true;
    }

    // Presses the first enabled cancel tile, so that its action runs as it would for a user. If
    // that action closes the dialog, its status stands.
    void cancel() {
        for (size_t i = 0; i < d->tiles.size() && !d->done; i++)
            if ((d->tiles[i].key == L"cancel" || attrTrue(d->tiles[i].def, L"is_cancel")) &&
                effectivelyEnabled(d, static_cast<int>(i))) {
                act(d, static_cast<int>(i), CBR_SELECT, 0, 0);
                break;
            }
        // Closes the dialog even when no cancel tile was found or its action left the dialog open,
        // so a cancel always ends the run.
        if (!d->done) d->done = true, d->status = DLGCANCEL;
    }

    // One line of answers; false after a mistake.
    bool line(const std::vector<std::wstring>& w) {
        size_t i = 0;
        // A first word of cancel, in any case, works without naming the dialog. Otherwise the line
        // must begin with the exact name of this dialog, which catches answers meant for another
        // one.
        if (!w.empty() && zwIEquals(w[0], L"cancel")) {
            cancel();
            return true;
        }
        if (w.empty() || w[0] != d->name)
            return mistake(L"the dialog waiting is " + q(d->name) + L", not " +
                           q(w.empty() ? L"" : w[0]));
        // Each item takes its own words by moving i on. For "panel set a=1 b=2 press ok", set
        // takes both pairs because each next word holds an equals sign, and press then takes "ok".
        // The loop stops as soon as an item closes the dialog.
        for (i = 1; i < w.size() && !d->done;) {
            std::wstring item = w[i++];
            if (item == L"set" || item == L"slide") {
                if (i >= w.size()) return mistake(L"nothing to " + item);
                do {
                    if (!set(w[i++], item == L"slide")) return false;
                } while (item == L"set" && i < w.size() && w[i].find(L'=') != std::wstring::npos &&
                         !d->done);
            } else if (item == L"press" && i < w.size()) {
                std::wstring key = w[i++];
                const std::wstring* at = nullptr;
                // A following word with a comma is taken as the click point. The pointer stays
                // valid because w is not changed while the line is read.
                if (i < w.size() && w[i].find(L',') != std::wstring::npos) at = &w[i++];
                if (!press(key, at)) return false;
            } else if (item == L"move" && i < w.size()) {
                double p[3];
                if (!zwParsePoint(w[i], p, nullptr) || std::fabs(p[0]) > 1e6 ||
                    std::fabs(p[1]) > 1e6)
                    return mistake(L"move to X,Y, not " + q(w[i]));
                d->x = static_cast<int>(p[0]), d->y = static_cast<int>(p[1]);
                i++;
            } else if (item == L"cancel") {
                cancel();
            } else {
                return mistake(L"cannot read " + q(item) +
                               L" (set KEY=VALUE, press KEY [X,Y], slide KEY=VALUE, move X,Y, "
                               L"cancel)");
            }
        }
        if (i < w.size()) zwOut(L"(the dialog has closed; the rest of the line is not used)\n");
        return true;
    }

    // Prints the dialog and takes answers until something sets done. Running out of answers or
    // making a mistake cancels it. The result tells whether any answer was taken, even one that
    // was then refused.
    bool run() {
        show(d);
        bool answered = false;
        while (!d->done) {
            std::wstring answer;
            if (!zwTakeDialogAnswer(L"dialog", L"dialog: ", &answer)) {
                zwOut(L"(no answer: the dialog is cancelled)\n");
                d->done = true, d->status = DLGCANCEL;
                break;
            }
            answered = true;
            if (!line(zwAnswerWords(answer))) {
                d->done = true, d->status = DLGCANCEL;
                break;
            }
        }
        return answered;
    }
};

// Copies the final state, since the dialog is destroyed right after. The enabled entry is the
// tile's own flag and does not account for a disabled container.
ZwDclDialogRecord record(const Dialog* d, bool answered) {
    ZwDclDialogRecord r;
    r.file = d->file->path;
    r.name = d->name;
    r.status = d->status;
    r.answered = answered;
    r.x = d->x, r.y = d->y;
    r.focus = d->focus;
    for (const Tile& t : d->tiles) {
        if (t.key.empty()) continue;
        r.values[t.key] = t.value;
        r.enabled[t.key] = t.enabled;
        if (t.type == L"list_box" || t.type == L"popup_list") r.lists[t.key] = t.list;
        if (t.type == L"image" || t.type == L"image_button") r.images[t.key] = t.picture;
    }
    return r;
}

// Compares the address without dereferencing it, so it can be asked about a dialog that may be
// gone.
Dialog* liveDialog(Dialog* d) {
    return d && st().dialogs.count(d) ? d : nullptr;
}

// Copies text into a caller's buffer of len characters.
int copyOut(const std::wstring& text, wchar_t* out, int len) {
    if (!out || len <= 0) return RTERROR;
    // Leaves room for the terminator: with len 5, "dialog" is stored as "dial". Cut text still
    // returns RTNORM, so a caller is not told about it.
    size_t n = std::min(text.size(), static_cast<size_t>(len - 1));
    wmemcpy(out, text.data(), n);
    out[n] = 0;
    return RTNORM;
}

int newDialog(const wchar_t* call, const wchar_t* name, int id, CLIENTFUNC def, int x, int y,
              zds_hdlg* hdlg) {
    if (!zwHostOrNull()) return RTERROR;
    // Cleared before the other checks, so a call refused further down leaves a null handle instead
    // of an old one.
    if (hdlg) *hdlg = nullptr;
    auto f = st().files.find(id);
    if (f == st().files.end())
        return refuse(std::wstring(call) + L": no dialog file has the id " + std::to_wstring(id));
    if (!name || !hdlg) return refuse(std::wstring(call) + L": no dialog name or handle");
    for (const auto& [n, tile] : f->second->dialogs)
        if (n == name) {
            auto d = std::make_unique<Dialog>();
            d->file = f->second;
            d->name = n;
            d->fallback = def;
            flatten(*d, tile, -1);
            // The pair -1,-1 means no position and keeps the default. If only one of them is -1,
            // both are taken as given.
            if (x != -1 || y != -1) d->x = x, d->y = y;
            *hdlg = d.get();
            // std::move is only a cast here, so d.get() still yields the address for the key;
            // ownership passes when the map entry is assigned.
            st().dialogs[d.get()] = std::move(d);
            return RTNORM;
        }
    return refuse(std::wstring(call) + L": the dialog file " + f->second->path +
                  L" has no dialog " + q(name));
}

} // namespace

// Destroys all dialogs and drops the loaded files, the error text and any open list or image.
// Earlier handles stop matching and file ids start at 1 again.
void zwResetDcl() {
    st() = DclState();
}

int zds_load_dialog(const wchar_t* dclfile, int* dcl_id) {
    if (!zwHostOrNull() || !dclfile || !dcl_id) return RTERROR;
    *dcl_id = -1;
    std::wstring name = dclfile;
    size_t slash = name.find_last_of(L"/\\"), dot = name.find_last_of(L'.');
    // A dot counts as an extension only after the last slash: "v1.2/panel" becomes
    // "v1.2/panel.dcl", while "panel.dcl" stays as it is.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) name += L".dcl";
    wchar_t found[4096];
    // When the search finds nothing, the name itself goes to the reader, so a failure is reported
    // through the same error text.
    std::wstring path = zcedFindFile(name.c_str(), found, 4096) == RTNORM ? found : name;
    std::wstring error;
    std::shared_ptr<const DclFile> file = zwReadDclFile(path, &error);
    if (!file) {
        st().loadError = error;
        zwStartLine();
        zwOut(L"Error in dialog file " + error + L"\n");
        return RTERROR;
    }
    st().loadError.clear();
    *dcl_id = st().nextId++;
    st().files[*dcl_id] = file;
    return RTNORM;
}

int zds_unload_dialog(int dcl_id) {
    if (!zwHostOrNull()) return RTERROR;
    // Only the map's reference is dropped. Dialogs already made from the file go on working, but
    // no new one can be made with this id.
    if (!st().files.erase(dcl_id))
        return refuse(L"zds_unload_dialog: no dialog file has the id " + std::to_wstring(dcl_id));
    return RTNORM;
}

int zds_new_dialog(const wchar_t* dlgname, int dcl_id, CLIENTFUNC def_callback, zds_hdlg* hdlg) {
    return newDialog(L"zds_new_dialog", dlgname, dcl_id, def_callback, -1, -1, hdlg);
}

int zds_new_positioned_dialog(const wchar_t* dlgname, int dcl_id, CLIENTFUNC def_callback, int x,
                              int y, zds_hdlg* hdlg) {
    return newDialog(L"zds_new_positioned_dialog", dlgname, dcl_id, def_callback, x, y, hdlg);
}

// Runs the dialog to its end within this call and then destroys it, so the handle and its tile
// handles are dead on return.
int zds_start_dialog(zds_hdlg hdlg, int* status) {
    Dialog* d = dialogOf(hdlg);
    if (!d) return refuse(L"zds_start_dialog: not a dialog handle");
    // An action runs inside this call and could start its own dialog again; the flag refuses that.
    // Starting a different dialog from an action is allowed.
    if (d->running) return refuse(L"zds_start_dialog: dialog " + q(d->name) + L" runs already");
    d->running = true;
    bool answered = Run{d}.run();
    d->running = false;
    if (status) *status = d->status;
    // The record and the closing line read the dialog, so both must come before the erase.
    zwDclRecords().push_back(record(d, answered));
    zwOut(L"(dialog " + d->name + L" done: " + std::to_wstring(d->status) + L")\n");
    DclState& s = st();
    // A list or image left open is closed here. A stale pointer could otherwise match a later
    // dialog that happens to get the same address, and would pass liveDialog().
    if (s.listDialog == d) s.listDialog = nullptr;
    if (s.imageDialog == d) s.imageDialog = nullptr;
    s.dialogs.erase(d);
    return RTNORM;
}

int zds_done_dialog(zds_hdlg hdlg, int status) {
    Dialog* d = dialogOf(hdlg);
    if (!d) return refuse(L"zds_done_dialog: not a dialog handle");
    if (!d->running) return refuse(L"zds_done_dialog: dialog " + q(d->name) + L" is not running");
    // Only marks the dialog as finished. The action that called this runs to its end, and
    // zds_start_dialog then leaves its loop and destroys the dialog.
    d->done = true;
    d->status = status;
    return RTNORM;
}

int zds_done_positioned_dialog(zds_hdlg hdlg, int status, int* x_result, int* y_result) {
    int rc = zds_done_dialog(hdlg, status);
    if (rc != RTNORM) return rc;
    // The lookup still succeeds after the dialog is marked done, because it is destroyed only when
    // zds_start_dialog finishes.
    Dialog* d = dialogOf(hdlg);
    if (x_result) *x_result = d->x;
    if (y_result) *y_result = d->y;
    return RTNORM;
}

int zds_term_dialog() {
    if (!zwHostOrNull()) return RTERROR;
    // Marks every running dialog, nested ones included, as cancelled. Each is removed by its own
    // zds_start_dialog; dialogs made but not started are left as they are.
    for (auto& [p, d] : st().dialogs)
        if (d->running) d->done = true, d->status = DLGCANCEL;
    return RTNORM;
}

int zds_action_tile(zds_hdlg hdlg, const wchar_t* key, CLIENTFUNC tilefunc) {
    Tile* t = keyed(L"zds_action_tile", hdlg, key);
    if (!t) return RTERROR;
    t->action = tilefunc;
    return RTNORM;
}

int zds_client_data_tile(zds_hdlg hdlg, const wchar_t* key, void* clientdata) {
    Tile* t = keyed(L"zds_client_data_tile", hdlg, key);
    if (!t) return RTERROR;
    t->client = clientdata;
    return RTNORM;
}

int zds_set_tile(zds_hdlg hdlg, const wchar_t* key, const wchar_t* value) {
    Dialog* d = nullptr;
    Tile* t = keyed(L"zds_set_tile", hdlg, key, &d);
    if (!t) return RTERROR;
    // A null value counts as an empty one. For a cluster that switches all its buttons off.
    std::wstring why = setValue(d, static_cast<int>(t - d->tiles.data()), value ? value : L"");
    if (!why.empty()) return refuse(L"zds_set_tile: tile " + q(key) + L": " + why);
    return RTNORM;
}

int zds_get_tile(zds_hdlg hdlg, const wchar_t* key, wchar_t* value, int maxlen) {
    Tile* t = keyed(L"zds_get_tile", hdlg, key);
    if (!t) return RTERROR;
    return copyOut(t->value, value, maxlen);
}

static int attrOut(const Tile* t, const wchar_t* attr, wchar_t* value, int len,
                   const wchar_t* call) {
    // Reads the definition, not the live state: after zds_set_tile the "value" attribute still
    // gives the text from the file.
    const std::wstring* v = attr ? t->def->attr(attr) : nullptr;
    if (!v)
        return refuse(std::wstring(call) + L": tile " + q(t->key) + L" has no attribute " +
                      q(attr ? attr : L"(null)"));
    return copyOut(*v, value, len);
}

int zds_get_attr(zds_hdlg hdlg, const wchar_t* key, const wchar_t* attr, wchar_t* value, int len) {
    Tile* t = keyed(L"zds_get_attr", hdlg, key);
    if (!t) return RTERROR;
    return attrOut(t, attr, value, len, L"zds_get_attr");
}

int zds_get_attr_string(zds_htile tile, const wchar_t* attr, wchar_t* value, int len) {
    // Searches by address through the tiles of every dialog, so a handle that matches none is
    // refused without being read.
    for (auto& [p, d] : st().dialogs)
        for (Tile& t : d->tiles)
            if (&t == tile) return attrOut(&t, attr, value, len, L"zds_get_attr_string");
    return refuse(L"zds_get_attr_string: not a tile handle");
}

int zds_mode_tile(zds_hdlg hdlg, const wchar_t* key, short mode) {
    Dialog* d = nullptr;
    Tile* t = keyed(L"zds_mode_tile", hdlg, key, &d);
    if (!t) return RTERROR;
    switch (mode) {
    case MODE_ENABLE:
    case MODE_DISABLE:
        t->enabled = mode == MODE_ENABLE;
        return RTNORM;
    // Both modes just note the key as the focus, which ends up in the dialog's record.
    case MODE_SETFOCUS:
    case MODE_SETSEL:
        d->focus = t->key;
        return RTNORM;
    case MODE_FLIP:
        t->flipped = !t->flipped;
        return RTNORM;
    default:
        return refuse(L"zds_mode_tile: mode " + std::to_wstring(mode) + L" (0 to 4)");
    }
}

int zds_start_list(zds_hdlg hdlg, const wchar_t* key, short operation, short index) {
    Dialog* d = nullptr;
    Tile* t = keyed(L"zds_start_list", hdlg, key, &d);
    if (!t) return RTERROR;
    DclState& s = st();
    // One list can be open at a time over all dialogs. This is tested before the operation, so a
    // refused call does not clear or move anything.
    if (liveDialog(s.listDialog)) return refuse(L"zds_start_list: a list is open already");
    if (t->type != L"list_box" && t->type != L"popup_list")
        return refuse(L"zds_start_list: tile " + q(t->key) + L" is not a list");
    if (operation == LIST_NEW) {
        t->list.clear();
        // The value of a list holds indices of its entries, so it is emptied together with them.
        t->value.clear();
        s.listAt = 0;
    } else if (operation == LIST_APPEND) {
        s.listAt = static_cast<int>(t->list.size());
    } else if (operation == LIST_CHANGE) {
        if (index < 0 || index >= static_cast<int>(t->list.size()))
            return refuse(L"zds_start_list: list " + q(t->key) + L" has no entry " +
                          std::to_wstring(index));
        // The position moves on with each added text: in a list of three opened at index 1, two
        // texts replace entries 1 and 2, and a third is appended.
        s.listAt = index;
    } else {
        return refuse(L"zds_start_list: operation " + std::to_wstring(operation) + L" (1 to 3)");
    }
    s.listDialog = d;
    s.listTile = static_cast<int>(t - d->tiles.data());
    return RTNORM;
}

int zds_add_list(const wchar_t* item) {
    DclState& s = st();
    Dialog* d = liveDialog(s.listDialog);
    if (!d) return refuse(L"zds_add_list: no list is open");
    if (!item) return refuse(L"zds_add_list: no text");
    std::vector<std::wstring>& list = d->tiles[static_cast<size_t>(s.listTile)].list;
    if (s.listAt < static_cast<int>(list.size()))
        list[static_cast<size_t>(s.listAt)] = item;
    else
        list.push_back(item);
    s.listAt++;
    return RTNORM;
}

int zds_end_list() {
    DclState& s = st();
    if (!liveDialog(s.listDialog)) return refuse(L"zds_end_list: no list is open");
    // Clearing the dialog is enough to close the list, since the other two fields are read only
    // while it is set. The texts were already stored as they were added.
    s.listDialog = nullptr;
    return RTNORM;
}

int zds_dimensions_tile(zds_hdlg hdlg, const wchar_t* key, short* cx, short* cy) {
    Tile* t = keyed(L"zds_dimensions_tile", hdlg, key);
    if (!t) return RTERROR;
    // Gives the size computed from the definition, the same one flatten() used for the picture, so
    // drawing by these numbers fits the image.
    auto [w, h] = pixels(t->def);
    if (cx) *cx = static_cast<short>(std::min(w, 32767));
    if (cy) *cy = static_cast<short>(std::min(h, 32767));
    return RTNORM;
}

int zds_start_image(zds_hdlg hdlg, const wchar_t* key) {
    Dialog* d = nullptr;
    Tile* t = keyed(L"zds_start_image", hdlg, key, &d);
    if (!t) return RTERROR;
    DclState& s = st();
    if (liveDialog(s.imageDialog)) return refuse(L"zds_start_image: an image is open already");
    if (t->type != L"image" && t->type != L"image_button")
        return refuse(L"zds_start_image: tile " + q(t->key) + L" is not an image");
    s.imageDialog = d;
    s.imageTile = static_cast<int>(t - d->tiles.data());
    return RTNORM;
}

// The picture opened by zds_start_image, or null after a refusal that names the call. Drawing goes
// straight into the tile, so zds_end_image has nothing to copy.
static ZwTilePicture* openPicture(const wchar_t* call) {
    DclState& s = st();
    Dialog* d = liveDialog(s.imageDialog);
    if (!d) {
        refuse(std::wstring(call) + L": no image is open");
        return nullptr;
    }
    return &d->tiles[static_cast<size_t>(s.imageTile)].picture;
}

int zds_fill_image(int x1, int y1, int width, int height, int color) {
    ZwTilePicture* p = openPicture(L"zds_fill_image");
    if (!p) return RTERROR;
    // The far edges are added in 64 bits, because x1 + width can overflow an int. r and b are
    // exclusive, so x1 = 2 with width 3 covers columns 2 to 4.
    int64_t l = x1, t = y1, r = static_cast<int64_t>(x1) + width,
            b = static_cast<int64_t>(y1) + height;
    // A rectangle with nothing left inside the picture paints nothing and still counts as success.
    if (!zwClipRect(l, t, r, b, p->width, p->height)) return RTNORM;
    for (int64_t y = t; y < b; y++)
        std::fill(p->pixels.begin() + y * p->width + l, p->pixels.begin() + y * p->width + r,
                  color);
    return RTNORM;
}

int zds_vector_image(int x1, int y1, int x2, int y2, int color) {
    ZwTilePicture* p = openPicture(L"zds_vector_image");
    if (!p) return RTERROR;
    // The callback writes without a check of its own, so it relies on the width and height passed
    // here to keep the points inside the picture.
    zwLinePixels(x1, y1, x2, y2, p->width, p->height, true, [&](int x, int y) {
        p->pixels[static_cast<size_t>(y) * static_cast<size_t>(p->width) + static_cast<size_t>(x)] =
            color;
    });
    return RTNORM;
}

int zds_end_image() {
    DclState& s = st();
    if (!liveDialog(s.imageDialog)) return refuse(L"zds_end_image: no image is open");
    s.imageDialog = nullptr;
    return RTNORM;
}

// This and the queries below read the loaded file, not the dialogs made from it, so they work
// before any dialog exists. An unknown id gives an empty result.
std::vector<std::wstring> zwDclDialogNames(int dclId) {
    std::vector<std::wstring> out;
    auto f = st().files.find(dclId);
    if (f != st().files.end())
        for (const auto& d : f->second->dialogs)
            out.push_back(d.first);
    return out;
}

// Collects keys depth first, a tile before its children, in the order of the definition. A
// repeated key is listed each time.
static void keysOf(const DclTile& t, std::vector<std::wstring>& out) {
    if (const std::wstring* k = t.attr(L"key")) out.push_back(*k);
    for (const DclTile& c : t.children)
        keysOf(c, out);
}

// Searches in the same depth-first order as flatten() adds tiles, so for a repeated key it finds
// the tile that tileIndex() would.
static const DclTile* findKey(const DclTile& t, const std::wstring& key) {
    if (const std::wstring* k = t.attr(L"key"); k && *k == key) return &t;
    for (const DclTile& c : t.children)
        if (const DclTile* f = findKey(c, key)) return f;
    return nullptr;
}

// The result points into the loaded file, so it must be used before that file can be unloaded.
static const DclTile* dialogTile(int dclId, const std::wstring& dialog) {
    auto f = st().files.find(dclId);
    if (f == st().files.end()) return nullptr;
    for (const auto& d : f->second->dialogs)
        if (d.first == dialog) return &d.second;
    return nullptr;
}

std::vector<std::wstring> zwDclTileKeys(int dclId, const std::wstring& dialog) {
    std::vector<std::wstring> out;
    if (const DclTile* t = dialogTile(dclId, dialog)) keysOf(*t, out);
    return out;
}

// Returns the type as written in the definition, or an empty text when the file, the dialog or the
// key is unknown.
std::wstring zwDclTileType(int dclId, const std::wstring& dialog, const std::wstring& key) {
    const DclTile* t = dialogTile(dclId, dialog);
    const DclTile* k = t ? findKey(*t, key) : nullptr;
    return k ? k->type : L"";
}

// The error of the last failed load. The next successful load clears it.
std::wstring zwDclLoadError() {
    return st().loadError;
}
