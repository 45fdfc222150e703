#include "view/level_scene.hpp"

#include <gtest/gtest.h>

namespace tolvane::view {
namespace level_scene_test {

TEST(LevelScene, DoorAnimationsCountDownAndRestartingReplacesTheEntry) {
    LevelScene scene;
    scene.start_door_animation(4, 4);
    scene.age_door_animations(0.03f);
    scene.start_door_animation(6, 4);
    EXPECT_EQ(scene.door_animations.at({4u, 4u}), 0.066f - 0.03f);
    EXPECT_EQ(scene.door_animations.at({6u, 4u}), 0.066f);

    // An entry at exactly 0 is gone; the other one is left with time to run.
    scene.age_door_animations(0.066f - 0.03f);
    ASSERT_EQ(scene.door_animations.size(), 1u);
    EXPECT_EQ(scene.door_animations.count({6u, 4u}), 1u);
    scene.age_door_animations(1.0f);
    EXPECT_TRUE(scene.door_animations.empty());

    // A door that opens again restarts its one entry.
    scene.start_door_animation(6, 4);
    scene.age_door_animations(0.05f);
    scene.start_door_animation(6, 4);
    ASSERT_EQ(scene.door_animations.size(), 1u);
    EXPECT_EQ(scene.door_animations.at({6u, 4u}), 0.066f);

    // Cells off the map never animate.
    LevelScene off;
    off.start_door_animation(-1, 5);
    off.start_door_animation(5, -1);
    EXPECT_TRUE(off.door_animations.empty());
}

}  // namespace level_scene_test
}  // namespace tolvane::view
