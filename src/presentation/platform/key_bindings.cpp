/*
 * Derives default bindings, the settings file and the key panel texts from one table, kActions.
 * load_key_file takes the first place that exists and passes its text to parse_key_file, where
 * inih calls read_line and take_pair in turn; both work on one Parse, which ties each pair to its
 * line number. Parsing starts from the defaults and replaces an action's keys only when its whole
 * line is usable. Key presses are then looked up in table order, with separate lookups for the
 * game and the replay viewer.
 */
#include "presentation/platform/key_bindings.hpp"

#include <ini.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/bounded_file.hpp"
#include "base/durable_file.hpp"

namespace tolvane::presentation {
namespace {

// The code feeds the bindings and the name feeds the default file, so SDL must read the name back
// as that same code.
struct DefaultKey {
    SDL_Keycode code;
    std::string_view name;  // as SDL names it
};

// Only the first key_count entries of keys are filled. The rest hold code 0, which is
// SDLK_UNKNOWN, so loops must stop at key_count.
struct ActionInfo {
    KeyAction action;
    std::string_view name;
    std::array<DefaultKey, 3> keys;
    std::size_t key_count;
};

// Rows must stand in the order of KeyAction, because info() finds a row by the action's number.
// The first key of a viewer row is the one viewer_key reports, so putting another key first
// changes what the viewer is sent.
constexpr std::array<ActionInfo, kKeyActionCount> kActions{{
    {KeyAction::MoveUp, "move_up", {{{SDLK_w, "W"}, {SDLK_k, "K"}, {SDLK_UP, "Up"}}}, 3},
    {KeyAction::MoveDown, "move_down", {{{SDLK_s, "S"}, {SDLK_j, "J"}, {SDLK_DOWN, "Down"}}}, 3},
    {KeyAction::MoveLeft, "move_left", {{{SDLK_a, "A"}, {SDLK_h, "H"}, {SDLK_LEFT, "Left"}}}, 3},
    {KeyAction::MoveRight, "move_right", {{{SDLK_d, "D"}, {SDLK_l, "L"}, {SDLK_RIGHT, "Right"}}}, 3},
    {KeyAction::NewRun, "new_run", {{{SDLK_n, "N"}}}, 1},
    {KeyAction::Quicksave, "quicksave", {{{SDLK_F5, "F5"}}}, 1},
    {KeyAction::Quickload, "quickload", {{{SDLK_F9, "F9"}}}, 1},
    {KeyAction::KeysPanel, "keys_panel", {{{SDLK_F1, "F1"}}}, 1},
    {KeyAction::Fullscreen, "fullscreen", {{{SDLK_F11, "F11"}}}, 1},
    {KeyAction::ViewerPlay, "viewer_play_pause", {{{SDLK_SPACE, "Space"}}}, 1},
    {KeyAction::ViewerFaster, "viewer_faster", {{{SDLK_PLUS, "+"}, {SDLK_EQUALS, "="}, {SDLK_KP_PLUS, "Keypad +"}}}, 3},
    {KeyAction::ViewerSlower, "viewer_slower", {{{SDLK_MINUS, "-"}, {SDLK_KP_MINUS, "Keypad -"}}}, 2},
    {KeyAction::ViewerForward, "viewer_forward", {{{SDLK_RIGHT, "Right"}}}, 1},
    {KeyAction::ViewerBack, "viewer_back", {{{SDLK_LEFT, "Left"}}}, 1},
    {KeyAction::ViewerStart, "viewer_start", {{{SDLK_HOME, "Home"}}}, 1},
    {KeyAction::ViewerEnd, "viewer_end", {{{SDLK_END, "End"}}}, 1},
    {KeyAction::ViewerLeave, "viewer_leave", {{{SDLK_ESCAPE, "Escape"}}}, 1},
    {KeyAction::ViewerTakeOver, "viewer_take_over", {{{SDLK_RETURN, "Return"}, {SDLK_KP_ENTER, "Keypad Enter"}}}, 2},
}};

const ActionInfo& info(KeyAction action) { return kActions[static_cast<std::size_t>(action)]; }

// Text made only of blanks gives an empty view. Otherwise the result points into the argument and
// has no terminator of its own.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// What inih hands the handler, and the line it read last: the reader below
// counts the lines as inih asks for them, so the handler knows which line a
// pair came from.
struct Parse {
    KeyFile result;
    // The text not yet handed to inih. It is a view, so the text given to parse_key_file must stay
    // alive during the parse.
    std::string_view rest;
    int line = 0;
    std::string current;
    // Set by take_pair and cleared by read_line for each new line. If it is still false when the
    // next line is asked for, inih found no pair in this one.
    bool handled = false;

    void check_previous_line() {
        if (line == 0 || handled) return;
        const std::string_view text = trim(current);
        if (text.empty() || text.front() == '#' || text.front() == ';') return;
        // A section header never reaches take_pair, so it has to be let through here. The text is
        // known not to be empty by now, which front() and back() need.
        if (text.front() == '[' && text.back() == ']') return;
        result.problems.push_back({line, "not an \"action = keys\" line"});
    }
};

// Stands in for fgets as inih's reader: it returns the buffer, or null at the end of the text. For
// "a\nb" the calls give "a\n", then "b", then null.
char* read_line(char* out, int size, void* stream) {
    auto& parse = *static_cast<Parse*>(stream);
    // This must come before the line number and current text change. Only when inih asks for more
    // is it certain whether the last line produced a pair.
    parse.check_previous_line();
    if (parse.rest.empty() || size < 2) return nullptr;
    const auto end = parse.rest.find('\n');
    // The newline stays with its line, and a last line without one is taken whole.
    std::string_view line = parse.rest.substr(0, end == std::string_view::npos ? parse.rest.size() : end + 1);
    parse.rest.remove_prefix(line.size());
    ++parse.line;
    parse.handled = false;
    parse.current.assign(line);
    // inih reads at most size - 1 bytes a call; a longer line is cut (and its
    // end read as a line of its own), which only an absurd key list reaches.
    const std::size_t n = std::min(line.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(out, line.data(), n);
    out[n] = '\0';
    return out;
}

// Returns 1 even for a refused line, which tells inih that the pair was dealt with. The reason is
// kept in problems, and the action keeps the keys it had.
int take_pair(void* user, const char* section, const char* name, const char* value) {
    auto& parse = *static_cast<Parse*>(user);
    parse.handled = true;
    if (std::string_view(section) != "keys") {
        parse.result.problems.push_back({parse.line, "outside the [keys] section"});
        return 1;
    }
    // Names are compared exactly, so "Move_Up" is an unknown action.
    const auto found = std::find_if(kActions.begin(), kActions.end(),
                                    [&](const ActionInfo& a) { return a.name == std::string_view(name); });
    if (found == kActions.end()) {
        parse.result.problems.push_back({parse.line, "unknown action \"" + std::string(name) + "\""});
        return 1;
    }
    // Keys are gathered here first and stored only at the end, so "move_up = W, Foo" leaves
    // move_up untouched instead of half changed.
    std::vector<SDL_Keycode> keys;
    std::string_view list(value);
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string_view piece = trim(list.substr(0, comma));
        // Without a comma the list becomes empty, which ends the loop after this piece.
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        // Empty pieces are passed over: "W,,K" gives W and K.
        if (piece.empty()) continue;
        // The piece is a view into the middle of the value, so it is copied to get the terminator
        // SDL needs.
        const SDL_Keycode key = SDL_GetKeyFromName(std::string(piece).c_str());
        if (key == SDLK_UNKNOWN) {
            parse.result.problems.push_back({parse.line, "unknown key \"" + std::string(piece) + "\""});
            return 1;
        }
        keys.push_back(key);
    }
    // Reached for a value that is blank or only commas. The file therefore cannot unbind an
    // action; only set() with an empty list can.
    if (keys.empty()) {
        parse.result.problems.push_back({parse.line, "no key for " + std::string(name)});
        return 1;
    }
    // Replaces the earlier keys rather than adding to them, so the last usable line for an action
    // wins.
    parse.result.bindings.set(found->action, std::move(keys));
    return 1;
}

std::string key_names(std::span<const SDL_Keycode> keys, std::string_view separator) {
    std::string out;
    for (const SDL_Keycode key : keys) {
        if (!out.empty()) out += separator;
        // Appended at once, because SDL may reuse the returned buffer on the next call.
        out += SDL_GetKeyName(key);
    }
    return out.empty() ? std::string("(none)") : out;
}

}  // namespace

std::string_view key_action_name(KeyAction action) { return info(action).name; }

// Relies on the order of KeyAction: ViewerPlay is the first viewer action and all after it are
// viewer actions too. A new game action must go before it.
bool is_viewer_action(KeyAction action) { return action >= KeyAction::ViewerPlay; }

SDL_Keycode viewer_key(KeyAction action) { return info(action).keys[0].code; }

KeyBindings KeyBindings::defaults() {
    KeyBindings bindings;
    for (const ActionInfo& action : kActions) {
        for (std::size_t i = 0; i < action.key_count; ++i) {
            bindings.keys_[static_cast<std::size_t>(action.action)].push_back(action.keys[i].code);
        }
    }
    return bindings;
}

// The span looks into the stored vector, so it must not be used after set() on the same action or
// after the bindings are gone.
std::span<const SDL_Keycode> KeyBindings::keys(KeyAction action) const {
    return keys_[static_cast<std::size_t>(action)];
}

void KeyBindings::set(KeyAction action, std::vector<SDL_Keycode> keys) {
    keys_[static_cast<std::size_t>(action)] = std::move(keys);
}

// Viewer actions are skipped because both sides may share a key. By default Right is bound to
// MoveRight and ViewerForward; this lookup gives the first and viewer_action the second.
std::optional<KeyAction> KeyBindings::game_action(SDL_Keycode key) const {
    for (const ActionInfo& action : kActions) {
        if (is_viewer_action(action.action)) continue;
        const auto& bound = keys_[static_cast<std::size_t>(action.action)];
        if (std::find(bound.begin(), bound.end(), key) != bound.end()) return action.action;
    }
    return std::nullopt;
}

std::optional<KeyAction> KeyBindings::viewer_action(SDL_Keycode key) const {
    for (const ActionInfo& action : kActions) {
        // The keys panel is the one game action that also counts in the viewer.
        if (!is_viewer_action(action.action) && action.action != KeyAction::KeysPanel) continue;
        const auto& bound = keys_[static_cast<std::size_t>(action.action)];
        if (std::find(bound.begin(), bound.end(), key) != bound.end()) return action.action;
    }
    return std::nullopt;
}

std::optional<SDL_Keycode> viewer_key_for(const KeyBindings& bindings, SDL_Keycode key) {
    // A bound key is translated to the first key of its row. With the defaults, "=" belongs to
    // ViewerFaster and comes out as "+".
    if (const auto action = bindings.viewer_action(key)) return viewer_key(*action);
    // A key the viewer answers to by itself but that the player gave to
    // nothing, or to something else, does nothing there any more.
    for (const ActionInfo& action : kActions) {
        if (!is_viewer_action(action.action) && action.action != KeyAction::KeysPanel) continue;
        for (std::size_t i = 0; i < action.key_count; ++i) {
            // No viewer action holds this key now. If play is moved to P, then P becomes Space
            // above, while Space itself ends here.
            if (action.keys[i].code == key) return std::nullopt;
        }
    }
    return key;
}

KeyFile parse_key_file(std::string_view text) {
    Parse parse;
    parse.result.bindings = KeyBindings::defaults();
    parse.rest = text;
    // Each bad line is collected by take_pair with its number; the parser's
    // own answer (the first such line) says nothing more.
    (void)ini_parse_stream(&read_line, &parse, &take_pair, &parse);
    parse.check_previous_line();
    parse.line = 0;
    // The result is a member of a local, which a plain return would copy, so the move is spelled
    // out.
    return std::move(parse.result);
}

std::string default_key_file_text() {
    std::string out =
        "# Tolvane's keys. Each line gives an action one or more keys, separated by\n"
        "# commas, by their SDL names (letters, Up, Down, Left, Right, F1 to F12,\n"
        "# Space, Return, Escape, Home, End, Keypad +, ...). A line that cannot be\n"
        "# used is reported with its number when the game starts, and ignored.\n"
        "[keys]\n";
    for (const ActionInfo& action : kActions) {
        out += action.name;
        out += " = ";
        for (std::size_t i = 0; i < action.key_count; ++i) {
            if (i > 0) out += ", ";
            out += action.keys[i].name;
        }
        out += '\n';
    }
    return out;
}

std::vector<std::filesystem::path> key_file_places() {
    std::vector<std::filesystem::path> places{std::filesystem::path(kKeyFileName)};
    // An empty variable counts as unset. HOME is consulted only when XDG_CONFIG_HOME gives
    // nothing, and with neither the working directory is the only place.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0') {
        places.push_back(std::filesystem::path(config) / "tolvane" / kKeyFileName);
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        places.push_back(std::filesystem::path(home) / ".config" / "tolvane" / kKeyFileName);
    }
    return places;
}

constexpr std::size_t kMaxKeyFileBytes = 64 * 1024;

Result<KeyFile> load_key_file(std::span<const std::filesystem::path> places) {
    for (const auto& place : places) {
        std::error_code error;
        // A place that cannot be examined also counts as absent, since the error code is not
        // looked at.
        if (!std::filesystem::exists(place, error)) continue;
        // A settings file is a few lines; anything but a small regular file is
        // refused rather than read (a pipe would hang the start, a device never end).
        auto bytes = read_bounded_file(place, kMaxKeyFileBytes);
        // A file that exists but cannot be read ends the search, so the player hears of it instead
        // of silently getting a later file or the defaults.
        if (!bytes) return Error{place.string() + ": " + bytes.error()};
        const std::string text(bytes->begin(), bytes->end());
        return parse_key_file(text);
    }
    return KeyFile{KeyBindings::defaults(), {}};
}

Status write_default_key_file(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) return Error{path.string() + " is already there; it was left as it is"};
    const std::string text = default_key_file_text();
    return write_file_atomically(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string describe(const KeyFileProblem& problem) {
    return std::string(kKeyFileName) + " line " + std::to_string(problem.line) + ": " + problem.what;
}

std::vector<KeyRow> key_rows_for(const KeyBindings& bindings, std::vector<std::string>& storage) {
    const auto defaults = game_key_rows();
    std::vector<KeyRow> rows(defaults.begin(), defaults.end());
    // The comparison includes the order of the keys. On this path the rows keep their default
    // texts and storage is left untouched.
    if (bindings == KeyBindings::defaults()) return rows;

    storage.clear();
    // Six texts are stored below, so the vector never grows and the rows can point into it. The
    // caller must keep storage alive and unchanged while it uses the rows.
    storage.reserve(8);
    // The moves: one group of four keys (up, left, down, right) per column of
    // the bindings, as "W A S D, H J K L" reads for the defaults.
    const std::array moves{KeyAction::MoveUp, KeyAction::MoveLeft, KeyAction::MoveDown, KeyAction::MoveRight};
    std::size_t columns = 0;
    // The action with the most keys sets the number of groups.
    for (const KeyAction move : moves) columns = std::max(columns, bindings.keys(move).size());
    std::string move_text;
    for (std::size_t c = 0; c < columns; ++c) {
        if (c > 0) move_text += ", ";
        for (std::size_t m = 0; m < moves.size(); ++m) {
            const auto keys = bindings.keys(moves[m]);
            if (m > 0) move_text += ' ';
            // A dash fills the gap where an action has fewer keys. W, K, Up for up, A for left, S,
            // J for down and D for right give "W A S D, K - J -, Up - - -".
            move_text += c < keys.size() ? SDL_GetKeyName(keys[c]) : "-";
        }
    }
    storage.push_back(move_text.empty() ? std::string("(none)") : move_text);
    rows[kMoveKeysRow].keys = storage.back();
    const std::array<std::pair<std::size_t, KeyAction>, 5> singles{{
        {kNewRunKeysRow, KeyAction::NewRun},
        {kQuicksaveKeysRow, KeyAction::Quicksave},
        {kQuickloadKeysRow, KeyAction::Quickload},
        {kFullscreenKeysRow, KeyAction::Fullscreen},
        {kPanelKeysRow, KeyAction::KeysPanel},
    }};
    for (const auto& [row, action] : singles) {
        std::string text = key_names(bindings.keys(action), ", ");
        // Alt+Enter is not part of the bindings, so it is added whatever keys the file gives.
        if (action == KeyAction::Fullscreen) text += ", Alt+Enter";
        storage.push_back(std::move(text));
        rows[row].keys = storage.back();
    }
    return rows;
}

std::vector<KeyRow> viewer_key_rows_for(const KeyBindings& bindings, std::vector<std::string>& storage) {
    const auto defaults = viewer_key_rows();
    std::vector<KeyRow> rows(defaults.begin(), defaults.end());
    if (bindings == KeyBindings::defaults()) return rows;

    // The rows point into the texts: room for all of them up front, so that
    // none moves (a short string lives inside the vector's element).
    storage.clear();
    storage.reserve(8);
    const auto names = [&](KeyAction action) {
        const std::string text = key_names(bindings.keys(action), ", ");
        return text.empty() ? std::string("(none)") : text;
    };
    // Called seven times below, within the eight places reserved. Another row beyond the eighth
    // would need a larger reserve, or the earlier rows would point at moved texts.
    const auto set = [&](std::size_t row, std::string text) {
        storage.push_back(std::move(text));
        rows[row].keys = storage.back();
    };
    set(kViewerPlayKeysRow, names(KeyAction::ViewerPlay));
    set(kViewerSpeedKeysRow, names(KeyAction::ViewerFaster) + " and " + names(KeyAction::ViewerSlower));
    set(kViewerStepKeysRow, names(KeyAction::ViewerBack) + "; " + names(KeyAction::ViewerForward));
    set(kViewerEndsKeysRow, names(KeyAction::ViewerStart) + "; " + names(KeyAction::ViewerEnd));
    set(kViewerTakeOverKeysRow, names(KeyAction::ViewerTakeOver));
    set(kViewerLeaveKeysRow, names(KeyAction::ViewerLeave));
    set(kViewerPanelKeysRow, names(KeyAction::KeysPanel));
    return rows;
}

}  // namespace tolvane::presentation
