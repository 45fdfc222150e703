/*
 * Plays short runs and checks when the autosave file appears, comes back and goes away. The plain
 * tests call the autosave functions on dungeons built by hand, while the fixture tests drive the
 * game with key presses that the next frame handles. A resumed run is compared by seed, actions
 * and state, and once by the pixels drawn from it. Where a test looks at the file after leaving,
 * the driver sits in an inner block, so the game object has already gone.
 */
#include "presentation/modes/autosave.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "base/durable_file.hpp"
#include "game_driver.hpp"
#include "support/test_directory.hpp"
#include "view/cell_geometry.hpp"
#include "world/level.hpp"
#include "world/player_actions.hpp"
#include "world/run_record.hpp"

namespace tolvane::presentation {
namespace autosave_test {

using testing::GameDriver;
using testing::TestDirectory;

// Moves played through the real loop; those the rules refuse are not recorded.
const std::vector<SDL_Keycode> kWalk{SDLK_d, SDLK_s, SDLK_a, SDLK_w, SDLK_d, SDLK_d, SDLK_s};

// The bounds come from the first canvas, so the second must be at least as large. It stops at the
// first difference, which reports one position instead of a failure for each pixel of an 800 by
// 600 picture.
bool same_pixels(testing::SoftwareCanvas& a, testing::SoftwareCanvas& b) {
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!(a.at(x, y) == b.at(x, y))) {
                ADD_FAILURE() << "first difference at " << x << ", " << y;
                return false;
            }
        }
    }
    return true;
}

TEST(Autosave, ARunIsInProgressOnceActedInAndUntilItEnds) {
    Dungeon fresh = Dungeon::create(5);
    EXPECT_FALSE(run_in_progress(fresh));  // nothing to lose yet

    Dungeon going = Dungeon::create(5);
    // Pushed straight into the record without being applied: the map and the player have not
    // changed, so the recorded action alone makes the run count as in progress.
    going.actions.push_back(PlayerAction::up());
    EXPECT_TRUE(run_in_progress(going));

    Dungeon dead = going;
    dead.player().health = 0;
    EXPECT_FALSE(run_in_progress(dead));
}

TEST(Autosave, WrittenRunComesBackAndAMissingOrDamagedFileGivesNothing) {
    TestDirectory directory;
    const auto path = directory.path() / "tolvane-autosave.bin";
    EXPECT_FALSE(resume_autosave(path));  // none there

    Dungeon run = Dungeon::create(31);
    for (const PlayerAction action : {PlayerAction::right(), PlayerAction::down(), PlayerAction::left()}) {
        // Which moves are legal depends on the map made from the seed, so each is asked for first;
        // the assertion below makes sure that at least one was recorded.
        if (action_allowed(run, action)) apply(run, action);
    }
    ASSERT_FALSE(run.actions.empty());
    ASSERT_TRUE(write_autosave(run, path).ok());
    const auto back = resume_autosave(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->seed, 31u);
    EXPECT_EQ(back->actions, run.actions);
    EXPECT_TRUE(back->same_state(run));

    // Damaged: not resumed, and kept for whoever wants to look at it.
    const std::vector<std::uint8_t> junk{1, 2, 3};
    ASSERT_TRUE(write_file_atomically(path, junk).ok());
    EXPECT_FALSE(resume_autosave(path));
    EXPECT_TRUE(std::filesystem::exists(path));

    ASSERT_TRUE(remove_autosave(path).ok());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(remove_autosave(path).ok());  // already gone is no failure
}

class AutosaveGameTest : public ::testing::Test {
protected:
    // Both files lie in the fixture's directory. GoogleTest builds a new fixture for each test,
    // and with it a new TestDirectory.
    std::filesystem::path autosave() const { return directory.path() / "tolvane-autosave.bin"; }
    std::filesystem::path quicksave() const { return directory.path() / "tolvane-quicksave.bin"; }
    TestDirectory directory;
};

TEST_F(AutosaveGameTest, ClosingTheWindowKeepsTheRunAndTheNextStartGoesOnWithItAsItWas) {
    std::vector<PlayerAction> played;
    std::vector<std::uint8_t> quicksaved;
    {
        GameDriver driver(800, 600, 23);
        ASSERT_TRUE(driver.ready());
        driver.game.set_autosave_path(autosave());
        driver.game.set_quicksave_path(quicksave());
        driver.frame();
        driver.press(SDLK_d);
        driver.frame();
        driver.press(SDLK_F5);  // the quicksave holds the run as it was here
        driver.frame();
        auto bytes = read_whole_file(quicksave());
        ASSERT_TRUE(bytes.ok()) << bytes.error();
        quicksaved = bytes.value();
        // These moves come after the quicksave, so a quit that wrote the longer run into that file
        // would change its bytes.
        for (const SDL_Keycode key : kWalk) {
            driver.press(key);
            driver.frame();
        }
        // Copied out because the driver is destroyed at the end of this block. Of the eight
        // movement presses only the accepted ones are recorded, hence a lower bound of three
        // instead of an exact count.
        played = driver.game.dungeon().actions;
        ASSERT_GE(played.size(), 3u);
        EXPECT_FALSE(std::filesystem::exists(autosave()));
        driver.quit();
        EXPECT_EQ(driver.frame(), MainLoop::FrameEnd::Quit);
    }
    auto kept = read_whole_file(quicksave());
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept.value(), quicksaved);  // leaving never touches the quicksave

    auto resumed = resume_autosave(autosave());
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->seed, 23u);
    EXPECT_EQ(resumed->actions, played);

    // The same run, rebuilt from its seed and actions without the file.
    Dungeon rebuilt = Dungeon::create(23);
    apply_all(rebuilt, played);
    EXPECT_TRUE(resumed->same_state(rebuilt));

    // Both dungeons are moved from here, so the comparisons that need them come earlier. No seed
    // is passed, as each dungeon brings its own.
    GameDriver from_file(800, 600, std::nullopt, std::move(*resumed));
    GameDriver from_actions(800, 600, std::nullopt, std::move(rebuilt));
    ASSERT_TRUE(from_file.ready() && from_actions.ready());
    // Both games announce, since the notice is drawn too and a line in only one of them would make
    // the pictures differ.
    from_file.game.announce_resumed();
    from_actions.game.announce_resumed();
    EXPECT_EQ(from_file.game.notice().text(),
              "Your last run goes on where you left it. Press N twice for a new run.");
    from_file.frame();
    from_actions.frame();
    EXPECT_TRUE(same_pixels(from_file.canvas(), from_actions.canvas()));
    // The first frame already shows the player's room (the camera does not
    // glide in from the map's corner): centred on the room, above the log.
    const Dungeon& shown = from_file.game.dungeon();
    const Room* room = shown.current_level().room_at(shown.player().x, shown.player().y);
    ASSERT_NE(room, nullptr);
    // The log takes 150 of the 600 rows, which leaves a view of 800 by 450. A room centred at
    // (1000, 700) would put the camera at (1000 - 400, 700 - 225) = (600, 475).
    const auto [centre_x, centre_y] = view::room_centre_px(*room);
    EXPECT_EQ(from_file.game.camera().x, centre_x - 800 / 2);
    EXPECT_EQ(from_file.game.camera().y, centre_y - (600 - 150) / 2);
}

TEST_F(AutosaveGameTest, NothingIsKeptForARunWithoutMovesOrOneThatEnded) {
    {
        GameDriver driver(800, 600, 23);
        ASSERT_TRUE(driver.ready());
        driver.game.set_autosave_path(autosave());
        driver.frame();
        driver.quit();
        driver.frame();
    }
    EXPECT_FALSE(std::filesystem::exists(autosave()));
    {
        GameDriver driver(800, 600, 23);
        ASSERT_TRUE(driver.ready());
        driver.game.set_autosave_path(autosave());
        driver.press(SDLK_d);
        driver.frame();
        // Without a recorded action the missing file would only repeat the case above; this way
        // the death is what keeps it from being written.
        ASSERT_FALSE(driver.game.dungeon().actions.empty());
        driver.game.dungeon().player().health = 0;
        driver.quit();
        driver.frame();
    }
    EXPECT_FALSE(std::filesystem::exists(autosave()));
}

// A run resumed from the file: the file goes when the run ends, or when the
// new-run key is pressed twice; a single press only asks.
TEST_F(AutosaveGameTest, TheFileGoesWhenTheResumedRunEndsOrANewRunStarts) {
    Dungeon run = Dungeon::create(44);
    for (const PlayerAction action : {PlayerAction::right(), PlayerAction::down(), PlayerAction::left()}) {
        if (run.actions.empty() && action_allowed(run, action)) apply(run, action);
    }
    ASSERT_FALSE(run.actions.empty());
    ASSERT_TRUE(write_autosave(run, autosave()).ok());

    {
        GameDriver driver(800, 600, std::nullopt, resume_autosave(autosave()));
        ASSERT_TRUE(driver.ready());
        driver.game.set_autosave_path(autosave());
        driver.game.announce_resumed();
        driver.frame();
        driver.press(SDLK_n);
        driver.frame();
        EXPECT_EQ(driver.game.dungeon().seed, 44u);  // only asked
        EXPECT_EQ(driver.game.notice().text(), "Press N again to give up this run and start a new one.");
        EXPECT_TRUE(std::filesystem::exists(autosave()));
        // Pressed one frame after the question, so it is still open. The frame that follows
        // replaces the run and deletes the file, with no quit needed.
        driver.press(SDLK_n);
        driver.frame();
        EXPECT_TRUE(driver.game.dungeon().actions.empty());
        EXPECT_NE(driver.game.dungeon().seed, 44u);
        EXPECT_FALSE(std::filesystem::exists(autosave()));
    }

    // The file was deleted above, so it is written again. The run itself is unchanged, since the
    // driver played a dungeon read from the file.
    ASSERT_TRUE(write_autosave(run, autosave()).ok());
    {
        GameDriver driver(800, 600, std::nullopt, resume_autosave(autosave()));
        ASSERT_TRUE(driver.ready());
        driver.game.set_autosave_path(autosave());
        driver.game.announce_resumed();
        driver.frame();
        EXPECT_TRUE(std::filesystem::exists(autosave()));
        driver.game.dungeon().player().health = 0;  // the run ends
        driver.frame();
        EXPECT_FALSE(std::filesystem::exists(autosave()));
    }
}

TEST_F(AutosaveGameTest, TheSecondPressMustComeSoonAndAFreshRunNeedsNoSecondPress) {
    GameDriver driver(800, 600, 9);
    ASSERT_TRUE(driver.ready());
    driver.press(SDLK_n);  // nothing played yet: at once
    driver.frame();
    const std::uint64_t second_seed = driver.game.dungeon().seed;
    EXPECT_NE(second_seed, 9u);
    EXPECT_FALSE(driver.game.notice().shown());

    // Three directions are queued for one frame because the new run's map is not known here; one
    // accepted move is enough to make the next N ask.
    driver.press(SDLK_d);
    driver.press(SDLK_s);
    driver.press(SDLK_a);
    driver.frame();
    ASSERT_FALSE(driver.game.dungeon().actions.empty());
    driver.press(SDLK_n);
    driver.frame();
    // Five seconds on, the question has lapsed: the next press asks again.
    for (int i = 0; i < 5 * 60; ++i) driver.frame();
    EXPECT_FALSE(driver.game.notice().shown());
    // A new run would start with an empty record, so an unchanged count above zero shows that the
    // press did not replace this one.
    const std::size_t played = driver.game.dungeon().actions.size();
    driver.press(SDLK_n);
    driver.frame();
    EXPECT_EQ(driver.game.dungeon().actions.size(), played);  // the run is still there
    EXPECT_TRUE(driver.game.notice().shown());
}

}  // namespace autosave_test
}  // namespace tolvane::presentation
