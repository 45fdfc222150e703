/*
 * Checks how the text of a key settings file becomes key bindings, and how those bindings reach
 * the replay viewer, its key panel and the running game. Most cases parse a text or change a set
 * of default bindings, then ask for the action of single SDL key codes. One case writes files to a
 * temporary directory and loads them through an ordered list of places. The last case applies a
 * file to a live GameDriver, where a key press is followed by a frame before its result is read.
 */
#include "presentation/platform/key_bindings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/durable_file.hpp"
#include "game_driver.hpp"
#include "support/test_directory.hpp"
#include "world/player_actions.hpp"

namespace tolvane::presentation {
namespace key_bindings_test {

using testing::GameDriver;
using testing::TestDirectory;

// Key names are read through SDL's keyboard map, which the video subsystem sets up.
class KeyFileTest : public ::testing::Test {
protected:
    // SDL picks its video driver from this variable during initialisation, so it has to be set
    // first. The dummy driver needs no display. A failed ASSERT here also keeps the test body from
    // running without a keyboard map.
    void SetUp() override {
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    // SDL counts subsystem starts, so each SetUp is paired with one quit.
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

TEST_F(KeyFileTest, TheDefaultFileReadsBackAsTheDefaults) {
    const KeyFile file = parse_key_file(default_key_file_text());
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(file.problems.empty()) << describe(file.problems.front());
    EXPECT_TRUE(file.bindings == KeyBindings::defaults());
    // Today's keys, spelled out independently.
    const KeyBindings& keys = file.bindings;
    EXPECT_EQ(keys.game_action(SDLK_w), KeyAction::MoveUp);
    EXPECT_EQ(keys.game_action(SDLK_k), KeyAction::MoveUp);
    EXPECT_EQ(keys.game_action(SDLK_DOWN), KeyAction::MoveDown);
    EXPECT_EQ(keys.game_action(SDLK_h), KeyAction::MoveLeft);
    EXPECT_EQ(keys.game_action(SDLK_l), KeyAction::MoveRight);
    EXPECT_EQ(keys.game_action(SDLK_F5), KeyAction::Quicksave);
    EXPECT_EQ(keys.game_action(SDLK_F9), KeyAction::Quickload);
    EXPECT_EQ(keys.game_action(SDLK_F1), KeyAction::KeysPanel);
    EXPECT_EQ(keys.game_action(SDLK_F11), KeyAction::Fullscreen);
    EXPECT_EQ(keys.game_action(SDLK_n), KeyAction::NewRun);
    // A key bound to no game action gives nullopt, not some fallback action.
    EXPECT_EQ(keys.game_action(SDLK_TAB), std::nullopt);
    EXPECT_EQ(keys.viewer_action(SDLK_KP_PLUS), KeyAction::ViewerFaster);
    EXPECT_EQ(keys.viewer_action(SDLK_KP_ENTER), KeyAction::ViewerTakeOver);
}

TEST_F(KeyFileTest, UsableLinesCountAndEveryOtherLineIsReportedWithItsNumber) {
    const std::string text =
        "# my keys\n"                    // 1
        "[keys]\n"                       // 2
        "move_up = I, Up\n"              // 3
        "jump = Space\n"                 // 4: no such action
        "move_down = K, Nowhere\n"       // 5: no such key; the whole line is ignored
        "this line means nothing\n"      // 6
        "\n"                             // 7
        "quicksave = F6\n"               // 8
        "[other]\n"                      // 9
        "quickload = F10\n";             // 10: outside [keys]
    const KeyFile file = parse_key_file(text);
    const std::vector<KeyFileProblem> expected{
        {4, "unknown action \"jump\""},
        {5, "unknown key \"Nowhere\""},
        {6, "not an \"action = keys\" line"},
        {10, "outside the [keys] section"},
    };
    EXPECT_EQ(file.problems, expected);
    // The file name in the message is fixed: this text was parsed from memory and still gets it.
    EXPECT_EQ(describe(file.problems[0]), "tolvane-keys.conf line 4: unknown action \"jump\"");

    const KeyBindings& keys = file.bindings;
    EXPECT_EQ(keys.game_action(SDLK_i), KeyAction::MoveUp);
    // A usable line replaces the action's whole key list instead of adding to it. "move_up = I,
    // Up" therefore takes W away, although the line never mentions it.
    EXPECT_EQ(keys.game_action(SDLK_w), std::nullopt);  // moved away from W
    // One bad key name drops its whole line. K is a valid name, but "K, Nowhere" still leaves
    // move_down on its default keys, S among them.
    EXPECT_EQ(keys.game_action(SDLK_s), KeyAction::MoveDown);  // line 5 changed nothing
    EXPECT_EQ(keys.game_action(SDLK_F6), KeyAction::Quicksave);
    EXPECT_EQ(keys.game_action(SDLK_F5), std::nullopt);
    // The F10 line stood outside [keys], so quickload keeps its default key.
    EXPECT_EQ(keys.game_action(SDLK_F9), KeyAction::Quickload);
}

TEST_F(KeyFileTest, TheViewerSeesItsOwnKeyForARemappedAction) {
    KeyBindings keys = KeyBindings::defaults();
    keys.set(KeyAction::ViewerPlay, {SDLK_p});
    // The translation runs from the key pressed to the viewer's own key for that action: with play
    // moved to P, pressing P yields Space. Space itself then yields nothing, or it would still
    // play. Right belongs to an action that was not remapped, so it yields itself.
    EXPECT_EQ(viewer_key_for(keys, SDLK_p), SDLK_SPACE);
    EXPECT_EQ(viewer_key_for(keys, SDLK_SPACE), std::nullopt);  // given away
    EXPECT_EQ(viewer_key_for(keys, SDLK_RIGHT), SDLK_RIGHT);
    EXPECT_EQ(viewer_key_for(keys, SDLK_TAB), SDLK_TAB);  // not the player's to move
}

TEST_F(KeyFileTest, TheViewersKeyPanelListsTheKeysInEffect) {
    std::vector<std::string> texts;
    // The defaults are the panel as it always read.
    const auto defaults = viewer_key_rows_for(KeyBindings::defaults(), texts);
    ASSERT_EQ(defaults.size(), viewer_key_rows().size());
    // The default rows are read only here, before the second call below is handed the same texts
    // vector.
    for (std::size_t i = 0; i < defaults.size(); ++i) EXPECT_EQ(defaults[i].keys, viewer_key_rows()[i].keys) << i;

    // Forward, Home, End and take over are left out of this text, so their default keys must still
    // appear in the expected rows.
    const KeyFile file = parse_key_file(
        "[keys]\nviewer_play_pause = P\nviewer_back = J, K\nviewer_leave = Q\nkeys_panel = F2\n"
        "viewer_faster = PageUp\n");
    ASSERT_TRUE(file.problems.empty()) << describe(file.problems.front());
    KeyBindings bindings = file.bindings;
    bindings.set(KeyAction::ViewerSlower, {});  // unbound: the panel says so
    const auto rows = viewer_key_rows_for(bindings, texts);
    ASSERT_EQ(rows.size(), viewer_key_rows().size());
    // Rows that cover two actions join their key lists. The step row takes "J, K" from viewer_back
    // and the untouched "Right", giving "J, K; Right". The speed row takes PageUp for faster and
    // "(none)" for the emptied slower action.
    const std::vector<std::pair<std::size_t, std::string_view>> expected{
        {kViewerPlayKeysRow, "P"},
        {kViewerSpeedKeysRow, "PageUp and (none)"},
        {kViewerStepKeysRow, "J, K; Right"},
        {kViewerEndsKeysRow, "Home; End"},
        {kViewerTakeOverKeysRow, "Return, Keypad Enter"},
        {kViewerLeaveKeysRow, "Q"},
        {kViewerPanelKeysRow, "F2"},
    };
    for (const auto& [row, keys] : expected) EXPECT_EQ(rows[row].keys, keys) << "row " << row;
    // What the keys do, and the rows no file moves (a click, Tab, F3), stay.
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].does, viewer_key_rows()[i].does) << i;
    // This row is addressed by its bare position, so a row inserted ahead of it in the panel
    // breaks the check.
    EXPECT_EQ(rows[5].keys, "Tab");
}

TEST_F(KeyFileTest, TheDefaultFileIsWrittenOnceAndTheFirstPlaceFoundIsRead) {
    TestDirectory directory;
    const auto first = directory.path() / "here.conf";
    const auto second = directory.path() / "config.conf";
    ASSERT_TRUE(write_default_key_file(second).ok());
    EXPECT_FALSE(write_default_key_file(second).ok());  // never over the player's own file
    auto bytes = read_whole_file(second);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), default_key_file_text());

    const std::vector<std::filesystem::path> places{first, second};
    // The order of places is their priority. here.conf does not exist yet, so the load must pass
    // over it without failing and take config.conf.
    auto loaded = load_key_file(places);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_TRUE(loaded->bindings == KeyBindings::defaults());

    const std::string mine = "[keys]\nnew_run = F2\n";
    ASSERT_TRUE(write_file_atomically(first, std::span(reinterpret_cast<const std::uint8_t*>(mine.data()),
                                                       mine.size())).ok());
    // Both files exist now. config.conf still holds the defaults, with new run on N, so F2
    // starting a new run shows that here.conf was the one read.
    loaded = load_key_file(places);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->bindings.game_action(SDLK_F2), KeyAction::NewRun);
}

// Through the real loop: a key file remaps a move, the panel shows the key,
// and a bad line is reported in the game.
TEST(KeyFileInTheGame, ARemappedMoveMovesAndABadLineIsReported) {
    TestDirectory directory;
    std::optional<Dungeon> run;
    // Seeds 1 to 99 are tried until one gives a dungeon where the first step right is allowed.
    // Without that, the O press at the end would have no legal move to record.
    for (std::uint64_t seed = 1; seed < 100 && !run; ++seed) {
        Dungeon candidate = Dungeon::create(seed);
        if (action_allowed(candidate, PlayerAction::right())) run = std::move(candidate);
    }
    ASSERT_TRUE(run) << "no run whose first step right is allowed";
    GameDriver driver(800, 600, std::nullopt, std::move(run));
    ASSERT_TRUE(driver.ready());
    const auto path = directory.path() / "tolvane-keys.conf";
    const std::string text = "[keys]\nmove_right = O\nmove_rigth = P\n";
    ASSERT_TRUE(write_file_atomically(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                      text.size())).ok());
    const std::vector<std::filesystem::path> places{path};
    apply_key_file(driver.game, places);
    EXPECT_EQ(driver.game.notice().text(), "tolvane-keys.conf line 3: unknown action \"move_rigth\" (ignored)");
    ASSERT_EQ(driver.game.key_rows().size(), game_key_rows().size());
    // Moves are shown in sets of up, left, down and right, one key for each. Right now has the
    // single key O, so it fills the first set and leaves a dash in the other two.
    EXPECT_EQ(driver.game.key_rows()[kMoveKeysRow].keys, "W A S O, K H J -, Up Left Down -");
    EXPECT_EQ(driver.game.key_rows()[kQuicksaveKeysRow].keys, "F5");

    driver.frame();
    driver.press(SDLK_d);  // no longer a move
    driver.frame();
    // A step right is allowed in this run, so an empty list means that D is unbound, not that the
    // way was blocked.
    EXPECT_TRUE(driver.game.dungeon().actions.empty());
    driver.press(SDLK_o);
    driver.frame();
    ASSERT_EQ(driver.game.dungeon().actions.size(), 1u);
    EXPECT_EQ(driver.game.dungeon().actions[0], PlayerAction::right());
}

}  // namespace key_bindings_test
}  // namespace tolvane::presentation
