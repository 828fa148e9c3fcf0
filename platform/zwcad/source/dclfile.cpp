// dclfile.cpp - the reader of dialog-definition (DCL) files.
//
//   file       := { "@include" STRING | NAME ":" NAME body }
//   body       := "{" { NAME "=" value ";" | ":" NAME body [";"] | NAME ";" } "}"
//   value      := STRING | NUMBER | NAME
// Comments are // to the end of the line and /* ... */. A top-level NAME : dialog { } is a
// dialog; any other top-level definition is a tile of the file's own, used later as ": NAME
// { ... }" (its attributes and children, then the new ones) or as "NAME;".
#include "dclfile.h"
#include "zwsys.h"

#include <algorithm>
#include <cwctype>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// These are the only names a finished tile's type can hold: tiles defined in a file are copies, so
// they keep the type of the tile they started from. A name missing here and in standardTiles() is
// reported as unknown when used.
const wchar_t* const kBaseTypes[] = {
    L"dialog",        L"button",       L"toggle",          L"radio_button",
    L"radio_row",     L"radio_column", L"boxed_radio_row", L"boxed_radio_column",
    L"row",           L"column",       L"boxed_row",       L"boxed_column",
    L"concatenation", L"paragraph",    L"edit_box",        L"list_box",
    L"popup_list",    L"slider",       L"image",           L"image_button",
    L"text",          L"spacer"};

// Bounds on what one dialog or tile definition may grow to: nesting is walked recursively,
// and tiles defined from tiles defined from tiles double with every level.
constexpr int kMaxHeight = 64;
// If each tile holds two of the one defined before it, fifteen levels give 32768 tiles at the
// bottom alone, so a few lines of text can pass this limit while staying far below kMaxHeight.
constexpr size_t kMaxTiles = 20000;

// Thrown by value for every syntax or limit error and caught in include(), which adds the included
// file's name, and in zwReadDclFile(), which turns it into the error text. It has no base class,
// so a handler for std::exception would not catch it.
struct Failure {
    int line;
    std::wstring what;
};

// For a string, text holds the contents without quotes and with escapes already resolved. It stays
// empty for kEnd and kInclude, so those two are told apart by kind alone.
struct Token {
    enum Kind { kEnd, kName, kNumber, kString, kPunct, kInclude } kind = kEnd;
    std::wstring text;
    int line = 0;
};

class Lexer {
  public:
    // Only a reference is kept, so the text must outlive the lexer.
    explicit Lexer(const std::wstring& text) : m_s(text) {}

    Token next() {
        skip();
        Token t;
        t.line = m_line;
        // The default kind is kEnd, and m_i no longer moves, so further calls at the end keep
        // returning kEnd.
        if (m_i >= m_s.size()) return t;
        wchar_t c = m_s[m_i];
        if (std::iswalpha(c) || c == L'_') {
            t.kind = Token::kName;
            while (m_i < m_s.size() && (std::iswalnum(m_s[m_i]) || m_s[m_i] == L'_'))
                t.text += m_s[m_i++];
            return t;
        }
        // A sign or a dot starts a number only if a digit or a dot follows: -5, .5 and -.5 are
        // taken, while a lone '-' falls through to the unexpected character error.
        if (std::iswdigit(c) || ((c == L'-' || c == L'.') && m_i + 1 < m_s.size() &&
                                 (std::iswdigit(m_s[m_i + 1]) || m_s[m_i + 1] == L'.'))) {
            t.kind = Token::kNumber;
            t.text += m_s[m_i++];
            while (m_i < m_s.size() && (std::iswdigit(m_s[m_i]) || m_s[m_i] == L'.'))
                t.text += m_s[m_i++];
            // The loop above takes every digit and dot, so 1.2.3 arrives here whole and is
            // rejected as one bad number instead of being split into two tokens.
            if (std::count(t.text.begin(), t.text.end(), L'.') > 1)
                throw Failure{t.line, L"bad number " + t.text};
            return t;
        }
        if (c == L'"') {
            t.kind = Token::kString;
            m_i++;
            for (;;) {
                if (m_i >= m_s.size() || m_s[m_i] == L'\n')
                    throw Failure{t.line, L"a string is not closed"};
                wchar_t d = m_s[m_i++];
                if (d == L'"') break;
                if (d == L'\\' && m_i < m_s.size()) {
                    wchar_t e = m_s[m_i++];
                    t.text += e == L'n' ? L'\n' : e == L't' ? L'\t' : e;
                } else {
                    t.text += d;
                }
            }
            return t;
        }
        if (c == L'@') {
            size_t j = m_i + 1;
            std::wstring w;
            while (j < m_s.size() && std::iswalpha(m_s[j]))
                w += m_s[j++];
            if (w != L"include") throw Failure{t.line, L"unknown directive @" + w};
            m_i = j;
            t.kind = Token::kInclude;
            return t;
        }
        if (c == L':' || c == L'{' || c == L'}' || c == L'=' || c == L';') {
            t.kind = Token::kPunct;
            t.text = c;
            m_i++;
            return t;
        }
        throw Failure{t.line, std::wstring(L"unexpected character '") + c + L"'"};
    }

  private:
    // Loops because blanks and comments may follow each other in any order, and returns only when
    // neither is next. Line breaks passed here must be counted, since token lines and error
    // messages rest on m_line.
    void skip() {
        for (;;) {
            while (m_i < m_s.size() && std::iswspace(m_s[m_i]))
                if (m_s[m_i++] == L'\n') m_line++;
            if (m_s.compare(m_i, 2, L"//") == 0) {
                while (m_i < m_s.size() && m_s[m_i] != L'\n')
                    m_i++;
            } else if (m_s.compare(m_i, 2, L"/*") == 0) {
                int start = m_line;
                size_t e = m_s.find(L"*/", m_i + 2);
                if (e == std::wstring::npos) throw Failure{start, L"a comment is not closed"};
                for (size_t k = m_i; k < e; k++)
                    if (m_s[k] == L'\n') m_line++;
                m_i = e + 2;
            } else {
                return;
            }
        }
    }
    const std::wstring& m_s;
    size_t m_i = 0;
    int m_line = 1;
};

std::wstring describe(const Token& t) {
    switch (t.kind) {
    case Token::kEnd:
        return L"the end of the file";
    case Token::kString:
        return L"\"" + t.text + L"\"";
    case Token::kInclude:
        return L"@include";
    default:
        return L"'" + t.text + L"'";
    }
}

class Parser {
  public:
    Parser(DclFile& file, std::map<std::wstring, DclTile>& protos, int depth)
        : m_file(file), m_protos(protos), m_depth(depth) {}

    // Handles one top-level item per round. Definitions take effect in file order: a tile can be
    // used only after its own definition has ended, so it cannot contain itself, and a later
    // definition of the same name affects later uses only.
    void parse(const std::wstring& text, const std::wstring& folder) {
        Lexer lex(text);
        m_lex = &lex;
        advance();
        while (m_tok.kind != Token::kEnd) {
            if (m_tok.kind == Token::kInclude) {
                advance();
                if (m_tok.kind != Token::kString) fail(L"a file name after @include");
                // The name is passed as a reference into m_tok, so advance() has to wait until
                // include() returns. The included file has its own Parser and leaves this token
                // alone.
                include(m_tok.text, folder, m_tok.line);
                advance();
                continue;
            }
            if (m_tok.kind != Token::kName) fail(L"a dialog or tile definition");
            Token name = m_tok;
            advance();
            expect(L":");
            if (m_tok.kind != Token::kName) fail(L"a tile type after ':'");
            std::wstring type = m_tok.text;
            advance();
            DclTile tile = instance(type, name.line);
            body(tile);
            if (isPunct(L";")) advance();
            // The test is on the type carried by the copied tile, not on the name written after
            // the colon. Dialogs are not stored in m_protos, so one dialog cannot serve as the
            // base of another.
            if (tile.type == L"dialog") {
                addDialog(name.text, std::move(tile), name.line);
            } else {
                m_protos[name.text] = std::move(tile);
            }
        }
    }

  private:
    // Reports the current token as the one found, so it must be called before advancing past the
    // offending token.
    [[noreturn]] void fail(const std::wstring& wanted) {
        throw Failure{m_tok.line, L"expected " + wanted + L", found " + describe(m_tok)};
    }
    void advance() { m_tok = m_lex->next(); }
    bool isPunct(const wchar_t* p) const { return m_tok.kind == Token::kPunct && m_tok.text == p; }
    void expect(const wchar_t* p) {
        if (!isPunct(p)) fail(std::wstring(L"'") + p + L"'");
        advance();
    }

    // A new tile of a type: a copy of the file's own tile of that name, or a standard one.
    DclTile instance(const std::wstring& type, int line) {
        auto it = m_protos.find(type);
        if (it == m_protos.end()) throw Failure{line, L"unknown tile type \"" + type + L"\""};
        DclTile t = it->second;
        // Only the top tile of the copy gets the line of use; the children copied with it keep the
        // lines they already had.
        t.line = line;
        return t;
    }

    // Adds a finished child and keeps height and count of the parent up to date without walking
    // the tree. The child's own totals must be final by now, because later changes to it would not
    // reach the parent.
    void adopt(DclTile& tile, DclTile child, int line) {
        if (child.height + 1 > kMaxHeight)
            throw Failure{line, L"tiles nested deeper than " + std::to_wstring(kMaxHeight)};
        if (tile.count + child.count > kMaxTiles)
            throw Failure{line, L"more than " + std::to_wstring(kMaxTiles) + L" tiles in one"};
        // Height and count are read before the child is moved into the list.
        tile.height = std::max(tile.height, child.height + 1);
        tile.count += child.count;
        tile.children.push_back(std::move(child));
    }

    void body(DclTile& tile, int nesting = 0) {
        int open = m_tok.line;
        // This limits the recursion while braces are still being opened; adopt() sees a child only
        // after its body has returned. Both checks are needed: a copied tile of height 60 used ten
        // levels down passes here, but is refused in adopt() once the heights add up to more than
        // 64.
        if (nesting >= kMaxHeight)
            throw Failure{open, L"tiles nested deeper than " + std::to_wstring(kMaxHeight)};
        expect(L"{");
        while (!isPunct(L"}")) {
            if (isPunct(L":")) {
                advance();
                if (m_tok.kind != Token::kName) fail(L"a tile type after ':'");
                int line = m_tok.line;
                DclTile child = instance(m_tok.text, line);
                advance();
                body(child, nesting + 1);
                if (isPunct(L";")) advance();
                adopt(tile, std::move(child), line);
                continue;
            }
            if (m_tok.kind != Token::kName) fail(L"an attribute, a tile or '}'");
            Token name = m_tok;
            advance();
            if (isPunct(L";")) { // a tile by name
                advance();
                adopt(tile, instance(name.text, name.line), name.line);
                continue;
            }
            expect(L"=");
            if (m_tok.kind != Token::kString && m_tok.kind != Token::kNumber &&
                m_tok.kind != Token::kName)
                fail(L"a value of " + name.text);
            // Values are appended, never replaced. For ": ok_button { label = "Go"; }" the list
            // holds key, label OK, is_default and then label Go, so the order tells the inherited
            // value from the new one. Only the text is kept: true and "true" end up the same.
            tile.attrs.push_back({name.text, m_tok.text});
            advance();
            expect(L";");
        }
        advance();
    }

    void include(const std::wstring& name, const std::wstring& folder, int line) {
        // The main file has depth 0, so eight levels of includes are possible. This is also what
        // stops a file that includes itself.
        if (m_depth >= 8) throw Failure{line, L"@include nested too deep"};
        std::wstring path = !name.empty() && name[0] == L'/' ? name : folder + L"/" + name;
        std::ifstream in(zwHostBytes(path), std::ios::binary);
        if (!in) throw Failure{line, L"cannot read the included file " + name};
        std::stringstream ss;
        ss << in.rdbuf();
        DclFile sub;
        // The tile map is shared, so the included file sees the tiles defined so far and its own
        // tiles stay usable after the @include. Dialogs go to a separate DclFile first and are
        // then added one by one, which checks their names against those of the including file.
        Parser p(sub, m_protos, m_depth + 1);
        try {
            // The folder is handed on unchanged, so relative names at every depth are resolved
            // against the folder of the outermost file.
            p.parse(zwHostText(ss.str()), folder);
        } catch (const Failure& f) {
            // Each level wraps the message once more and replaces the line with that of its own
            // @include, so the final text leads from the main file down to the place of the error.
            throw Failure{line,
                          L"in " + name + L", line " + std::to_wstring(f.line) + L": " + f.what};
        }
        for (auto& d : sub.dialogs)
            addDialog(d.first, std::move(d.second), line);
    }

    void addDialog(const std::wstring& name, DclTile tile, int line) {
        for (auto& d : m_file.dialogs)
            if (d.first == name)
                throw Failure{line, L"dialog \"" + name + L"\" is defined twice (first at line " +
                                        std::to_wstring(d.second.line) + L")"};
        // Keys are checked for whole dialogs only, after all copies are in place. Two tiles that
        // are each fine alone can clash here: ok_cancel together with ok_button brings the key
        // accept twice.
        checkKeys(name, tile);
        m_file.dialogs.push_back({name, std::move(tile)});
    }

    static void collectKeys(const DclTile& t, std::map<std::wstring, int>& seen,
                            const std::wstring& dialog) {
        if (const std::wstring* k = t.attr(L"key")) {
            // When the key is already present, insert() changes nothing and returns the existing
            // entry, which supplies the line of the first use. Parents are visited before their
            // children.
            auto [it, fresh] = seen.insert({*k, t.line});
            if (!fresh)
                throw Failure{t.line, L"key \"" + *k + L"\" is used twice in dialog \"" + dialog +
                                          L"\" (first at line " + std::to_wstring(it->second) +
                                          L")"};
        }
        for (const DclTile& c : t.children)
            collectKeys(c, seen, dialog);
    }
    static void checkKeys(const std::wstring& dialog, const DclTile& t) {
        // A new map for each dialog, so different dialogs may use the same keys.
        std::map<std::wstring, int> seen;
        collectKeys(t, seen, dialog);
    }

    DclFile& m_file;
    std::map<std::wstring, DclTile>& m_protos;
    int m_depth;
    // Points to a local of parse() and is valid only while that call runs.
    Lexer* m_lex = nullptr;
    Token m_tok;
};

// Builds a standard tile with the same height and count sums as Parser::adopt(); the two must stay
// in step, as the limits rely on these totals. They are taken before children is moved away.
DclTile base(const std::wstring& type,
             std::vector<std::pair<std::wstring, std::wstring>> attrs = {},
             std::vector<DclTile> children = {}) {
    DclTile t;
    t.type = type;
    t.attrs = std::move(attrs);
    for (const DclTile& c : children) {
        t.height = std::max(t.height, c.height + 1);
        t.count += c.count;
    }
    t.children = std::move(children);
    return t;
}

// The standard tiles every file may use.
std::map<std::wstring, DclTile> standardTiles() {
    std::map<std::wstring, DclTile> p;
    // Each base type starts as a bare tile whose type is its own name; the entries below are
    // ready-made tiles built on these types.
    for (const wchar_t* t : kBaseTypes)
        p[t] = base(t);
    DclTile ok =
        base(L"button", {{L"key", L"accept"}, {L"label", L"OK"}, {L"is_default", L"true"}});
    DclTile cancel =
        base(L"button", {{L"key", L"cancel"}, {L"label", L"Cancel"}, {L"is_cancel", L"true"}});
    DclTile help = base(L"button", {{L"key", L"help"}, {L"label", L"&Help..."}});
    DclTile info = base(L"button", {{L"key", L"info"}, {L"label", L"&Info..."}});
    DclTile err = base(L"text", {{L"key", L"error"}, {L"label", L""}});
    p[L"ok_button"] = ok;
    p[L"cancel_button"] = cancel;
    p[L"help_button"] = help;
    p[L"info_button"] = info;
    p[L"errtile"] = err;
    p[L"ok_only"] = base(L"row", {}, {ok});
    p[L"ok_cancel"] = base(L"row", {}, {ok, cancel});
    p[L"ok_cancel_help"] = base(L"row", {}, {ok, cancel, help});
    p[L"ok_cancel_help_info"] = base(L"row", {}, {ok, cancel, help, info});
    p[L"ok_cancel_help_errtile"] = base(L"column", {}, {base(L"row", {}, {ok, cancel, help}), err});
    p[L"spacer_0"] = base(L"spacer");
    p[L"spacer_1"] = base(L"spacer");
    p[L"default_button"] = base(L"button", {{L"is_default", L"true"}});
    p[L"retirement_button"] = base(L"button");
    p[L"text_part"] = base(L"text");
    p[L"image_block"] = base(L"image_button");
    return p;
}

} // namespace

// Expects the type stored in a tile. A name defined in a file, or a ready-made one such as
// ok_cancel, is not recognised here or in zwDclIsContainer().
bool zwDclIsCluster(const std::wstring& type) {
    return type == L"radio_row" || type == L"radio_column" || type == L"boxed_radio_row" ||
           type == L"boxed_radio_column";
}

bool zwDclIsContainer(const std::wstring& type) {
    return zwDclIsCluster(type) || type == L"dialog" || type == L"row" || type == L"column" ||
           type == L"boxed_row" || type == L"boxed_column" || type == L"concatenation" ||
           type == L"paragraph";
}

// Returns the whole file or nothing: on any Failure the dialogs read so far are dropped, the
// result is null and the reason goes to error. The caller may pass null for error; on success the
// string is cleared.
std::shared_ptr<const DclFile> zwReadDclFile(const std::wstring& path, std::wstring* error) {
    std::ifstream in(zwHostBytes(path), std::ios::binary);
    if (!in) {
        if (error) *error = path + L": cannot be read";
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    auto file = std::make_shared<DclFile>();
    file->path = path;
    // A new map for every call, so tiles defined in one file do not reach the next one read.
    std::map<std::wstring, DclTile> protos = standardTiles();
    size_t slash = path.find_last_of(L'/');
    // "a.dcl" gives ".", "/d/a.dcl" gives "/d", and "/a.dcl" gives an empty folder, which still
    // works because include() puts a slash before the name.
    std::wstring folder = slash == std::wstring::npos ? L"." : path.substr(0, slash);
    try {
        Parser(*file, protos, 0).parse(zwHostText(ss.str()), folder);
    } catch (const Failure& f) {
        if (error) *error = path + L", line " + std::to_wstring(f.line) + L": " + f.what;
        return nullptr;
    }
    if (error) error->clear();
    return file;
}
