// The browser module's C interface, built natively: what it reads at a
// position is what a replay of that many actions holds, and its log lines
// are the log tolvane-tool prints for the same record.
#include "viewer_api.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/durable_file.hpp"
#include "world/dungeon.hpp"
#include "world/player_actions.hpp"
#include "world/run_record.hpp"
#include "view/screen_text.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(TOLVANE_SOURCE_DIR) / "tests/fixtures/runs";

std::vector<std::uint8_t> fixture(const std::string& name) {
    auto bytes = tolvane::read_whole_file(kCorpus / (name + ".run"));
    EXPECT_TRUE(bytes.ok()) << name;
    return bytes ? bytes.value() : std::vector<std::uint8_t>{};
}

struct Viewer {
    explicit Viewer(const std::vector<std::uint8_t>& record)
        : handle(tolvane_viewer_create(record.data(), record.size())) {}
    ~Viewer() { tolvane_viewer_free(handle); }
    TolvaneViewer* handle;
};

std::string segment_text(const TolvaneViewer* viewer, std::uint32_t segment) {
    return std::string(tolvane_segment_text(viewer, segment), tolvane_segment_size(viewer, segment));
}

TEST(ViewerApi, PositionsReadAsAReplayOfThatManyActions) {
    const std::vector<std::uint8_t> record = fixture("crowded");
    const auto save = tolvane::world::decode_save(record);
    ASSERT_TRUE(save.ok());
    Viewer viewer(record);
    ASSERT_NE(viewer.handle, nullptr);
    ASSERT_EQ(tolvane_action_count(viewer.handle), save->actions.size());
    EXPECT_EQ(tolvane_seed(viewer.handle), save->seed);

    // Backwards and forwards, across the timeline's keyframes.
    const auto count = static_cast<std::uint32_t>(save->actions.size());
    for (const std::uint32_t n : {count, count / 2, 0u, 1500u, 7u, count - 1}) {
        tolvane_seek(viewer.handle, n);
        ASSERT_EQ(tolvane_position(viewer.handle), n);
        const tolvane::world::Dungeon dungeon =
            tolvane::world::replay_save({save->version, save->seed, {save->actions.begin(), save->actions.begin() + n}});
        EXPECT_EQ(tolvane_round(viewer.handle), dungeon.round) << n;
        EXPECT_EQ(tolvane_depth(viewer.handle), dungeon.level_index) << n;
        EXPECT_EQ(tolvane_rng_state(viewer.handle), dungeon.rng.state) << n;
        EXPECT_EQ(tolvane_rng_increment(viewer.handle), dungeon.rng.increment) << n;
        EXPECT_EQ(tolvane_player_health(viewer.handle), dungeon.player().health) << n;
        EXPECT_EQ(tolvane_player_max_health(viewer.handle), dungeon.player().max_health) << n;
        EXPECT_EQ(tolvane_player_dead(viewer.handle), dungeon.player_dead() ? 1 : 0) << n;
        EXPECT_EQ(tolvane_level_up_pending(viewer.handle), dungeon.level_up_pending ? 1 : 0) << n;
        EXPECT_EQ(tolvane_log_line_count(viewer.handle), dungeon.log.size()) << n;
        ASSERT_EQ(tolvane_fighter_count(viewer.handle), dungeon.fighters.size()) << n;
        for (std::uint32_t i = 0; i < dungeon.fighters.size(); ++i) {
            const tolvane::world::Fighter& f = dungeon.fighters[i];
            const std::int32_t want[] = {static_cast<std::int32_t>(f.id), static_cast<std::int32_t>(f.name.kind()),
                                         f.x, f.y, f.health, f.max_health, f.arm, f.leg, f.finger, f.treasure,
                                         f.tile, f.hovers ? 1 : 0,
                                         static_cast<std::int32_t>(dungeon.behaviours[i].kind)};
            for (std::uint32_t field = 0; field < std::size(want); ++field)
                EXPECT_EQ(tolvane_fighter_field(viewer.handle, i, field), want[field]) << n << " " << i << " " << field;
        }
    }
}

TEST(ViewerApi, StepsOneActionAndStopsAtTheEnd) {
    const std::vector<std::uint8_t> record = fixture("death");
    Viewer viewer(record);
    ASSERT_NE(viewer.handle, nullptr);
    const std::uint32_t count = tolvane_action_count(viewer.handle);
    tolvane_seek(viewer.handle, count - 1);
    EXPECT_EQ(tolvane_step(viewer.handle), 1);
    EXPECT_EQ(tolvane_position(viewer.handle), count);
    EXPECT_EQ(tolvane_player_dead(viewer.handle), 1);
    EXPECT_EQ(tolvane_step(viewer.handle), 0);
    EXPECT_EQ(tolvane_position(viewer.handle), count);
    tolvane_seek(viewer.handle, count + 100);
    EXPECT_EQ(tolvane_position(viewer.handle), count);
}

TEST(ViewerApi, LogLinesAreTheLogTheToolPrints) {
    const fs::path path = kCorpus / "locks.run";
    Viewer viewer(fixture("locks"));
    ASSERT_NE(viewer.handle, nullptr);
    tolvane_seek(viewer.handle, tolvane_action_count(viewer.handle));

    std::string worded;
    bool trained = false;
    const std::uint32_t lines = tolvane_log_line_count(viewer.handle);
    ASSERT_GT(lines, 0u);
    // In order (the cursor), then one line out of order.
    for (std::uint32_t line = 0; line < lines; ++line) {
        const std::uint32_t segments = tolvane_log_line_select(viewer.handle, line);
        ASSERT_GE(segments, 2u) << line;
        EXPECT_EQ(tolvane_segment_role(viewer.handle, 0), TOLVANE_ROLE_TIMESTAMP) << line;
        for (std::uint32_t s = 0; s < segments; ++s) {
            if (s > 0) {
                EXPECT_LT(tolvane_segment_role(viewer.handle, s), TOLVANE_ROLE_TIMESTAMP);
            }
            trained = trained || tolvane_segment_role(viewer.handle, s) ==
                                     static_cast<std::uint32_t>(tolvane::view::TextRole::Training);
            worded += segment_text(viewer.handle, s);
        }
    }
    EXPECT_TRUE(trained);
    std::string tool_log;
    std::FILE* pipe = ::popen((std::string(TOLVANE_TOOL_PATH) + " log " + path.string()).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) tool_log.append(buffer, got);
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(worded, tool_log);

    const std::uint32_t segments = tolvane_log_line_select(viewer.handle, lines / 2);
    std::string middle;
    for (std::uint32_t s = 0; s < segments; ++s) middle += segment_text(viewer.handle, s);
    EXPECT_NE(middle.find(segment_text(viewer.handle, 0)), std::string::npos);
    EXPECT_NE(worded.find(middle), std::string::npos);
    EXPECT_EQ(tolvane_log_line_select(viewer.handle, lines), 0u);
}

TEST(ViewerApi, DetailsPanelOfASelectedFighter) {
    Viewer viewer(fixture("treasure"));
    ASSERT_NE(viewer.handle, nullptr);
    tolvane_seek(viewer.handle, 10);
    std::string details;
    const std::uint32_t segments = tolvane_fighter_details_select(viewer.handle, 0);
    for (std::uint32_t s = 0; s < segments; ++s) {
        EXPECT_NE(tolvane_segment_role(viewer.handle, s), TOLVANE_ROLE_TIMESTAMP);
        details += segment_text(viewer.handle, s);
    }
    const std::string health = std::to_string(tolvane_player_health(viewer.handle)) + "/" +
                               std::to_string(tolvane_player_max_health(viewer.handle));
    EXPECT_NE(details.find("(that's you)"), std::string::npos) << details;
    EXPECT_NE(details.find(health), std::string::npos) << details;
    const std::uint32_t fighters = tolvane_fighter_count(viewer.handle);
    EXPECT_EQ(tolvane_fighter_details_select(viewer.handle, fighters), 0u);
    EXPECT_EQ(tolvane_fighter_field(viewer.handle, fighters, 4), 0);
    EXPECT_EQ(tolvane_fighter_field(viewer.handle, 0, 99), 0);
}

TEST(ViewerApi, BrokenRecordIsRefusedWithItsReason) {
    std::vector<std::uint8_t> record = fixture("death");
    record.resize(record.size() - 3);
    EXPECT_EQ(tolvane_viewer_create(record.data(), record.size()), nullptr);
    EXPECT_GT(tolvane_create_error_size(), 0u);
    EXPECT_EQ(std::string(tolvane_create_error()).size(), tolvane_create_error_size());
    Viewer good(fixture("death"));
    EXPECT_NE(good.handle, nullptr);
    EXPECT_EQ(tolvane_create_error_size(), 0u);
}

}  // namespace
