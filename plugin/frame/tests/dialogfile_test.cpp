// dialogfile_test.cpp - the plug-in's dialog file kova.dcl as the host reads it from the built
// support folder: every dialog and tile key the dialog runners use, the kinds of tile their
// calls need, the radio groups, a malformed copy; and the colour library beside the plug-in.
#include "testsupport/testpaths.h"
#include "frametest.h"
#include "zdsdlg.h"
#include "zwdialogs.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <set>
#include <vector>
#include <sstream>
#include <sys/wait.h>

#include "testsupport/runcommand.h"

namespace {

// The dialogs and the keys their runners name.
const std::map<std::wstring, std::vector<std::wstring>>& expectedKeys() {
    // Keys common to rasterconvert, rastersmooth and edgeconvert. A key added here is then
    // demanded of all three, so one that belongs to a single dialog goes in that dialog's own list
    // in the map below.
    static const std::vector<std::wstring> convert = {L"cad",
                                                      L"contour",
                                                      L"rectify_box",
                                                      L"advanced",
                                                      L"contour_settings",
                                                      L"polyline_spline_smooth",
                                                      L"smoothSettings",
                                                      L"ortho",
                                                      L"none",
                                                      L"ref",
                                                      L"reference",
                                                      L"smooth_indx",
                                                      L"sliderNumElements",
                                                      L"elevation",
                                                      L"save_raster",
                                                      L"accept",
                                                      L"cancel"};
    // Both lists are taken by value, so joining them leaves the shared convert list as it was for
    // the next dialog that starts from it.
    auto with = [](std::vector<std::wstring> keys, std::vector<std::wstring> more) {
        keys.insert(keys.end(), more.begin(), more.end());
        return keys;
    };
    // Rcolordialog and Hcolordialog share this list. The three-digit keys are also read as numbers
    // by the swatch test, which compares "009" with colour 9, so a swatch key must spell its own
    // colour number.
    static const std::vector<std::wstring> colour = {
        L"001",         L"002",     L"003",    L"004",    L"005",    L"006",
        L"007",         L"008",     L"009",    L"250",    L"251",    L"252",
        L"253",         L"254",     L"255",    L"hiside", L"loside", L"color_edit",
        L"color_image", L"invalid", L"accept", L"cancel"};
    // The names here must match the dialogs in kova.dcl exactly, since the first test compares the
    // two sets: a dialog added to the file needs an entry. Each list needs "accept" too, because
    // the second test closes every dialog by pressing it.
    static const std::map<std::wstring, std::vector<std::wstring>> keys = {
        {L"rasterconvert",
         with(convert, {L"by_width", L"size_table", L"line_widths", L"arrowheads", L"linestyle",
                        L"linear", L"gapjump", L"gappick", L"polyline", L"spline"})},
        {L"rastersmooth", with(convert, {L"line_widths", L"fixed", L"table", L"average", L"box",
                                         L"pick", L"fwidth", L"size_table", L"user_option"})},
        {L"edgeconvert", with(convert, {L"polyline", L"spline"})},
        {L"pensize_table",
         {L"width_select", L"color_number", L"default_width", L"p_width", L"width_guide",
          L"show_image_color", L"accept", L"cancel"}},
        {L"rasterize",
         {L"table", L"fixed", L"size_table", L"user_option", L"dtext_shx_checkbox", L"save_vector",
          L"box", L"pick", L"fwidth", L"accept", L"cancel"}},
        {L"cinfo", {L"b_elev", L"c_int", L"accept", L"cancel"}},
        {L"Rcolordialog", colour},
        {L"Hcolordialog", colour},
        {L"textTrain",
         {L"accept", L"buttonEditCharList", L"listSearchChars", L"buttonEditOrientList",
          L"listSearchOrient", L"toggleCharacters", L"toggleOrient"}},
        {L"TextTrainChars",
         {L"accept", L"buttonAddChar", L"editSearchChar", L"buttonDeleteChar",
          L"buttonDeleteAllChar", L"listChars"}},
        {L"TextTrainOrient",
         {L"accept", L"buttonAddOrient", L"editSearchOrient", L"buttonDeleteOrient",
          L"buttonDeleteAllOrient", L"listOrient"}},
    };
    // The map is static, so the reference stays valid after the call and the tests can loop over
    // it without a copy.
    return keys;
}

// Kinds of tile the runners' calls need: lists are filled, toggles and radio buttons set to
// "1" or "0", edit boxes and sliders read as numbers, images drawn, buttons pressed.
const std::map<std::wstring, std::wstring> kKinds = {
    {L"reference", L"list_box"},
    {L"width_select", L"list_box"},
    {L"listSearchChars", L"list_box"},
    {L"listSearchOrient", L"list_box"},
    {L"listChars", L"list_box"},
    {L"listOrient", L"list_box"},
    {L"by_width", L"toggle"},
    {L"arrowheads", L"toggle"},
    {L"linestyle", L"toggle"},
    {L"linear", L"toggle"},
    {L"save_raster", L"toggle"},
    {L"dtext_shx_checkbox", L"toggle"},
    {L"save_vector", L"toggle"},
    {L"toggleCharacters", L"toggle"},
    {L"toggleOrient", L"toggle"},
    {L"smooth_indx", L"edit_box"},
    {L"sliderNumElements", L"slider"},
    {L"gapjump", L"edit_box"},
    {L"fwidth", L"edit_box"},
    {L"elevation", L"edit_box"},
    {L"b_elev", L"edit_box"},
    {L"c_int", L"edit_box"},
    {L"color_number", L"edit_box"},
    {L"p_width", L"edit_box"},
    {L"default_width", L"edit_box"},
    {L"color_edit", L"edit_box"},
    {L"editSearchChar", L"edit_box"},
    {L"editSearchOrient", L"edit_box"},
    {L"hiside", L"image_button"},
    {L"loside", L"image_button"},
    {L"001", L"image_button"},
    {L"255", L"image_button"},
    {L"color_image", L"image"},
    {L"show_image_color", L"image"},
    {L"width_guide", L"text"},
    {L"invalid", L"text"},
    {L"size_table", L"button"},
    {L"gappick", L"button"},
    {L"box", L"button"},
    {L"pick", L"button"},
    {L"buttonAddChar", L"button"},
    {L"buttonEditOrientList", L"button"},
};

// The radio buttons that the runners set one at a time: one on turns the others off.
const std::vector<std::vector<std::wstring>> kRadioGroups = {
    {L"cad", L"contour"},
    {L"ortho", L"none", L"ref"},
    {L"polyline", L"spline"},
    {L"fixed", L"table", L"average"},
};

// Gives each test its own host session with kova.dcl already loaded; the tests reach the dialogs
// through id. A failed load is a fatal failure in SetUp, so gtest skips the test body and nothing
// runs on an id that was never filled in.
struct DialogFile : ::testing::Test {
    std::unique_ptr<HostSession> s;
    int id = -1;
    void SetUp() override {
        // The support path goes into the options before the session is built, because the load by
        // bare name below depends on it.
        HostSession::Options o;
        o.supportPath = widen(ZELRAST_SUPPORT_DIR);
        s = std::make_unique<HostSession>(o);
        // As the plug-in loads it: by name, from the support path.
        ASSERT_EQ(zds_load_dialog(L"kova.dcl", &id), RTNORM) << narrow(zwDclLoadError());
    }
};

// Dialog names are compared both ways, tile keys one way only: a key the lists lack may stand in
// the file, but a listed key must not be missing from it.
TEST_F(DialogFile, HoldsEveryDialogAndKeyTheRunnersName) {
    std::vector<std::wstring> names = zwDclDialogNames(id);
    // The names go into a set so that their order in the file does not matter.
    std::set<std::wstring> got(names.begin(), names.end()), want;
    for (const auto& [name, keys] : expectedKeys())
        want.insert(name);
    EXPECT_EQ(got, want);
    // The set has swallowed repeated names, so a dialog defined twice shows only here, as a vector
    // longer than the set.
    EXPECT_EQ(names.size(), got.size());
    for (const auto& [name, keys] : expectedKeys()) {
        std::vector<std::wstring> have = zwDclTileKeys(id, name);
        for (const std::wstring& k : keys)
            EXPECT_NE(std::find(have.begin(), have.end(), k), have.end())
                << narrow(name) << " lacks " << narrow(k);
        // Goes through the tiles the file really has, not the expected list, so a key in kKinds
        // must be of that kind in whichever of these dialogs it turns up. Keys without an entry
        // there are passed over.
        for (const std::wstring& k : have) {
            auto kind = kKinds.find(k);
            if (kind != kKinds.end()) {
                EXPECT_EQ(zwDclTileType(id, name, k), kind->second)
                    << narrow(name) << " " << narrow(k);
            }
        }
    }
}

// Every dialog opens, its radio groups hold together, the swatches carry their colour numbers,
// and the standard buttons close it.
TEST_F(DialogFile, DialogsOpenWithWorkingGroupsAndSwatches) {
    for (const auto& [name, keys] : expectedKeys()) {
        zds_hdlg h = nullptr;
        ASSERT_EQ(zds_new_dialog(name.c_str(), id, nullptr, &h), RTNORM) << narrow(name);
        std::set<std::wstring> have(keys.begin(), keys.end());
        for (const auto& all : kRadioGroups) {
            // A dialog may hold only part of a group: rasterize has "fixed" and "table" but no
            // "average". With none of the buttons the group stays empty and the loops below do
            // nothing.
            std::vector<std::wstring> group; // the buttons of the group this dialog has
            for (const std::wstring& k : all)
                if (have.count(k)) group.push_back(k);
            // Each button takes its turn, so each must also go off again. For polyline and spline
            // the values read back are 1 and 0 after the first turn, then 0 and 1 after the
            // second.
            for (const std::wstring& on : group) {
                ASSERT_EQ(zds_set_tile(h, on.c_str(), L"1"), RTNORM);
                for (const std::wstring& other : group) {
                    wchar_t v[8];
                    zds_get_tile(h, other.c_str(), v, 8);
                    EXPECT_EQ(std::wstring(v), other == on ? L"1" : L"0")
                        << narrow(name) << " " << narrow(on) << " " << narrow(other);
                }
            }
        }
        for (const std::wstring& k : keys) {
            // Picks out the swatches by the form of their key. The length alone would not do, as
            // "cad", "ref", "box" and "001" all have three characters; the leading digit tells
            // them apart.
            if (k.size() != 3 || !iswdigit(k[0])) continue;
            wchar_t colour[16];
            ASSERT_EQ(zds_get_attr(h, k.c_str(), L"color", colour, 16), RTNORM);
            // Compared as numbers, since the key has leading zeros: std::stoi reads in base ten,
            // so "009" gives 9.
            EXPECT_EQ(std::stoi(colour), std::stoi(k)) << narrow(name);
        }
        // Among the expected lists only the two colour dialogs have this key; the others skip the
        // size check.
        if (have.count(L"hiside")) {
            short cx = 0, cy = 0;
            zds_dimensions_tile(h, L"hiside", &cx, &cy);
            EXPECT_GE(cx, 24);
            EXPECT_GE(cy, 5);
        }
        // The press is fed before the dialog starts, so that it is already waiting when
        // zds_start_dialog runs and the call can come back with a status.
        s->feed(L"dialog " + name + L" press accept\n");
        // Starts at a value other than DLGOK, so a call that left it untouched would fail the
        // check.
        int status = -1;
        ASSERT_EQ(zds_start_dialog(h, &status), RTNORM);
        EXPECT_EQ(status, DLGOK) << narrow(name);
    }
    // Checked once, after all the dialogs have run. The message after << is evaluated only on
    // failure, so front() is never called on an empty list.
    EXPECT_TRUE(zwDialogErrors().empty()) << narrow(zwDialogErrors().front());
}

// A copy with one line broken fails to load, and says which line.
TEST_F(DialogFile, MalformedCopyNamesItsLine) {
    ScratchDir dir;
    std::ifstream in(supportFile("kova.dcl"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = text.find("key = \"b_elev\";");
    ASSERT_NE(at, std::string::npos);
    // The searched text is 14 characters long without its semicolon: 6 for the key, the equals
    // sign and their spaces, 8 for the quoted name. Offset 14 is therefore the semicolon itself. A
    // change to the search text must change this number too.
    text.erase(at + 14, 1); // the ';' after the key
    int line =
        1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
    dir.write("kova.dcl", text);
    int bad = 0;
    // Loaded by its full path, so that the copy is read and not the good kova.dcl on the support
    // path. The result goes to a separate variable, leaving the fixture's id alone.
    EXPECT_EQ(zds_load_dialog(widen(dir.path + "/kova.dcl").c_str(), &bad), RTERROR);
    EXPECT_NE(zwDclLoadError().find(L"line " + std::to_wstring(line) + L":"), std::wstring::npos)
        << narrow(zwDclLoadError());
}

// The plug-in links the maker's libraries (colour, warp, text settings, word verification
// dialog): a plug-in beside which one of them is missing does not load, and the host names it.
TEST(MakersLibraries, PluginDoesNotLoadWithoutOne) {
    std::vector<std::string> libraries;
    // The companions come as one string with the names parted by white space, which the stream
    // extraction splits.
    std::istringstream companions(ZELRAST_PLUGIN_COMPANIONS);
    for (std::string lib; companions >> lib;)
        libraries.push_back(lib);
    // With an empty list the loop below would not run at all and the test would pass without
    // having checked anything.
    ASSERT_FALSE(libraries.empty());
    for (const std::string& missing : libraries) {
        SCOPED_TRACE(missing);
        // A new folder for each round, so the library copied in at the end of one round cannot be
        // found in the next.
        ScratchDir dir;
        for (const char* f : {"libzelrx240.so", "kova.pmt", "kovadlg.pmt", "zelrast.cfg"})
            dir.copySupport(f);
        for (const std::string& library : libraries)
            if (library != missing) dir.copySupport(library);
        std::string cmd = ZELRAST_ZWHOST;
        cmd += " --plugin ";
        cmd += dir.path;
        // The empty input lets the host reach end of file instead of waiting for commands, and the
        // error stream is joined to the output so that the searches below see its messages.
        cmd += "/libzelrx240.so < /dev/null 2>&1";
        int status = -1;
        std::string out = runCommand(cmd, &status);
        // The exit status alone does not tell which library was lacking, so the output must also
        // name it.
        EXPECT_EQ(status, 3) << out;
        EXPECT_NE(out.find("cannot load"), std::string::npos) << out;
        EXPECT_NE(out.find(missing), std::string::npos) << out;
        // Beside it, it loads.
        dir.copySupport(missing);
        // The same command on the same folder, with one library more: success now shows that its
        // absence alone caused the failure above.
        out = runCommand(cmd, &status);
        EXPECT_EQ(status, 0) << out;
    }
}

} // namespace
