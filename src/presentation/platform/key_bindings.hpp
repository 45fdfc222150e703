#pragma once
// Which keys do what. Every action the player may move to other keys has one
// or more keys; the defaults are the keys the game has always used. A plain
// text file (tolvane-keys.conf) changes them:
//
//   [keys]
//   move_up = W, K, Up
//
// Key names are SDL's (as SDL_GetKeyFromName reads them). A line that cannot
// be used (no "action = keys", an unknown action or key name) is reported with
// its line number and ignored; the rest of the file still counts.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "presentation/screens/key_help.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

enum class KeyAction : std::uint8_t {
    MoveUp, MoveDown, MoveLeft, MoveRight,
    NewRun, Quicksave, Quickload, KeysPanel, Fullscreen,
    ViewerPlay, ViewerFaster, ViewerSlower, ViewerForward, ViewerBack, ViewerStart, ViewerEnd,
    ViewerLeave, ViewerTakeOver,
};
inline constexpr std::size_t kKeyActionCount = 18;

inline constexpr std::string_view kKeyFileName = "tolvane-keys.conf";

// The action's name in the key file, e.g. "move_up".
std::string_view key_action_name(KeyAction action);
// Whether the action belongs to the replay viewer (the others are the game's).
bool is_viewer_action(KeyAction action);
// The key the replay viewer itself answers to for one of its actions.
SDL_Keycode viewer_key(KeyAction action);

class KeyBindings {
public:
    static KeyBindings defaults();

    std::span<const SDL_Keycode> keys(KeyAction action) const;
    // Replaces the action's keys (an empty list unbinds it).
    void set(KeyAction action, std::vector<SDL_Keycode> keys);

    // The game's (or the viewer's) action bound to the key, if any; the first
    // in the order of KeyAction when a key is bound twice.
    std::optional<KeyAction> game_action(SDL_Keycode key) const;
    std::optional<KeyAction> viewer_action(SDL_Keycode key) const;

    friend bool operator==(const KeyBindings&, const KeyBindings&) = default;

private:
    std::array<std::vector<SDL_Keycode>, kKeyActionCount> keys_;
};

// What the replay viewer should see of a key press: the viewer's own key for
// an action bound to it, nothing for a viewer key of its own that the file
// moved elsewhere, and any other key as it is.
std::optional<SDL_Keycode> viewer_key_for(const KeyBindings& bindings, SDL_Keycode key);

struct KeyFileProblem {
    int line = 0;  // 1 is the first line
    std::string what;
    friend bool operator==(const KeyFileProblem&, const KeyFileProblem&) = default;
};

struct KeyFile {
    KeyBindings bindings;
    std::vector<KeyFileProblem> problems;
};

// The defaults changed by every usable line of `text`. Needs SDL's video
// subsystem (key names are read from its keyboard map).
KeyFile parse_key_file(std::string_view text);

// The default file, with a comment on how it is read.
std::string default_key_file_text();

// Where the key file is looked for: the working directory first, then the
// user's config folder ($XDG_CONFIG_HOME/tolvane, else ~/.config/tolvane).
std::vector<std::filesystem::path> key_file_places();

// The first existing file of key_file_places(), read and parsed; the defaults
// with no problem when there is none. An unreadable file is an error.
Result<KeyFile> load_key_file(std::span<const std::filesystem::path> places);

// Writes the default file at `path` (crash-safely), refusing to replace one
// that is there.
Status write_default_key_file(const std::filesystem::path& path);

// One line for the key panel: "<file> line N: <what>".
std::string describe(const KeyFileProblem& problem);

// The rows of the key panel with the keys in effect: game_key_rows() for the
// defaults; otherwise the same rows with the bound keys' names. The texts the
// rows point into are kept in `storage`.
std::vector<KeyRow> key_rows_for(const KeyBindings& bindings, std::vector<std::string>& storage);
// The same for the replay viewer's panel: viewer_key_rows() for the defaults.
std::vector<KeyRow> viewer_key_rows_for(const KeyBindings& bindings, std::vector<std::string>& storage);

}  // namespace tolvane::presentation
