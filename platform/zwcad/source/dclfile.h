// dclfile.h - dialog-definition (DCL) files as the host reads them (not installed): the tile
// tree of every dialog, with the tiles a file defines for itself and the standard ones
// (ok_cancel and the rest) written out.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct DclTile {
    std::wstring type; // a standard tile type ("button", "toggle", "row", ...)
    // Attributes in the order given; a later one of a name overrides an earlier one. Strings
    // without their quotes; numbers and names (true, false, centered) as written.
    std::vector<std::pair<std::wstring, std::wstring>> attrs;
    std::vector<DclTile> children;
    int line = 0;
    int height = 1;   // levels of tiles from this one down
    size_t count = 1; // tiles in this one's tree
    // The attribute's value, or null.
    const std::wstring* attr(const std::wstring& name) const {
        for (auto it = attrs.rbegin(); it != attrs.rend(); ++it)
            if (it->first == name) return &it->second;
        return nullptr;
    }
};

struct DclFile {
    std::wstring path;
    std::vector<std::pair<std::wstring, DclTile>> dialogs; // in file order
};

// Reads a file; null with *error ("FILE, line N: what") when it cannot be read or is not
// well-formed DCL: a syntax error, an unknown tile type, a dialog defined twice, a key used
// twice in a dialog, an @include that cannot be read.
std::shared_ptr<const DclFile> zwReadDclFile(const std::wstring& path, std::wstring* error);

// The tile types that hold a value a user changes, that hold other tiles, and the radio
// clusters.
bool zwDclIsContainer(const std::wstring& type);
bool zwDclIsCluster(const std::wstring& type);
