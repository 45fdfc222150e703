// tolvane-tool verify / log / record: the run record from the command line.
// verify and log replay a record exactly as the quickload and the server do
// (verify also states the reply the leaderboard would give the record),
// so their output can be compared record by record with other builds; record
// writes records by hand for tests.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "leaderboard/verdict_reply.hpp"
#include "base/number_text.hpp"
#include "tool/commands.hpp"
#include "world/dungeon.hpp"
#include "base/durable_file.hpp"
#include "world/game_log.hpp"
#include "world/localization.hpp"
#include "world/record_file.hpp"
#include "base/result.hpp"
#include "world/run_record.hpp"
#include "world/run_verification.hpp"

namespace tolvane::tool {

namespace {

// Where `record -o` may write: a new path or an existing regular file, never
// a device, a directory or a symbolic link (which would be replaced, not
// followed, and is more likely a mistake than a wish).
Status check_output_path(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) return Done{};
        return Error{"cannot check " + path + ": " + std::strerror(errno)};
    }
    if (S_ISLNK(status.st_mode)) return Error{path + " is a symbolic link; give the path of the file itself"};
    if (!S_ISREG(status.st_mode)) return Error{path + " exists and is not a regular file"};
    return Done{};
}

// Reads and replays FILE; on failure prints which file and why under the
// command's name.
std::optional<world::Dungeon> load_record(std::string_view command, const std::string& path, world::LogMode log_mode) {
    auto dungeon = world::load_run_record(path, log_mode);
    if (!dungeon) {
        std::cerr << "tolvane-tool " << command << ": " << path << ": " << dungeon.error() << "\n";
        return std::nullopt;
    }
    return std::move(dungeon.value());
}

// Reads, decodes and replays FILE, judging it as the leaderboard would; on
// failure prints which file and why.
std::optional<world::VerifiedReplay> load_verified(const std::string& path) {
    auto replay = world::load_and_verify_run_record(path);
    if (!replay) {
        std::cerr << "tolvane-tool verify: " << path << ": " << replay.error() << "\n";
        return std::nullopt;
    }
    return std::move(replay.value());
}

nlohmann::ordered_json verify_json(const world::Dungeon& dungeon, std::string_view verdict) {
    const world::Fighter& player = dungeon.player();
    nlohmann::ordered_json out;
    // 64-bit values as decimal text: JSON readers commonly hold numbers in doubles.
    out["seed"] = std::to_string(dungeon.seed);
    out["actions"] = dungeon.actions.size();
    out["round"] = dungeon.round;
    out["level_index"] = dungeon.level_index;
    out["player_dead"] = dungeon.player_dead();
    out["treasure_found"] = dungeon.treasure_found();
    out["player_treasure"] = dungeon.player_treasure();
    out["player"] = {{"x", player.x},     {"y", player.y},     {"health", player.health},
                     {"max_health", player.max_health},     {"arm", player.arm},
                     {"leg", player.leg}, {"finger", player.finger}};
    out["log_entries"] = dungeon.log.size();
    out["rng"] = {{"state", std::to_string(dungeon.rng.state)},
                  {"increment", std::to_string(dungeon.rng.increment)}};
    out["verdict"] = verdict;
    return out;
}

void print_verify_text(const world::Dungeon& dungeon, std::string_view verdict) {
    const world::Fighter& player = dungeon.player();
    std::cout << "seed " << dungeon.seed << "\n"
              << "actions " << dungeon.actions.size() << "\n"
              << "round " << dungeon.round << "\n"
              << "level_index " << dungeon.level_index << "\n"
              << "player_dead " << (dungeon.player_dead() ? "true" : "false") << "\n"
              << "treasure_found " << (dungeon.treasure_found() ? "true" : "false") << "\n"
              << "player_treasure " << dungeon.player_treasure() << "\n"
              << "player at (" << player.x << ", " << player.y << "), health " << player.health << "/"
              << player.max_health << ", arm " << player.arm << ", leg " << player.leg << ", finger "
              << player.finger << "\n"
              << "log_entries " << dungeon.log.size() << "\n"
              << "rng state " << dungeon.rng.state << ", increment " << dungeon.rng.increment << "\n"
              << "verdict " << verdict << "\n";
}

std::optional<world::PlayerAction> parse_action(std::string_view text) {
    if (text == "up") return world::PlayerAction::up();
    if (text == "down") return world::PlayerAction::down();
    if (text == "left") return world::PlayerAction::left();
    if (text == "right") return world::PlayerAction::right();
    if (text == "levelup:arm") return world::PlayerAction::level_up(world::Stat::Arm);
    if (text == "levelup:leg") return world::PlayerAction::level_up(world::Stat::Leg);
    if (text == "levelup:finger") return world::PlayerAction::level_up(world::Stat::Finger);
    return std::nullopt;
}

bool flush_stdout() {
    std::cout.flush();
    return static_cast<bool>(std::cout);
}

}  // namespace

int run_verify_command(std::span<char*> args) {
    bool json = false;
    std::vector<std::string> files;
    for (const char* arg : args) {
        if (std::string_view(arg) == "--json") json = true;
        else files.emplace_back(arg);
    }
    if (files.size() != 1) {
        std::cerr << "tolvane-tool verify: expected one FILE\n";
        return kBadUsage;
    }
    const auto replay = load_verified(files[0]);
    if (!replay) return 1;
    // The reply the leaderboard would give this record.
    const std::string_view verdict = leaderboard::verdict_reply(replay->verdict.outcome);
    if (json) std::cout << verify_json(replay->dungeon, verdict).dump() << "\n";
    else print_verify_text(replay->dungeon, verdict);
    return flush_stdout() ? 0 : 1;
}

int run_log_command(std::span<char*> args) {
    if (args.size() != 1) {
        std::cerr << "tolvane-tool log: expected one FILE\n";
        return kBadUsage;
    }
    const auto dungeon = load_record("log", args[0], world::LogMode::Keep);
    if (!dungeon) return 1;
    // One segment list reused for every entry: a long run has millions.
    std::vector<world::WordSegment> segments;
    std::string text;
    for (const world::LogEntry& entry : dungeon->log.entries) {
        text = world::timestamp_text(entry.time);
        segments.clear();
        world::localize_into(entry.message, segments);
        for (const world::WordSegment& segment : segments) text += segment.text;
        std::cout << text;
    }
    return flush_stdout() ? 0 : 1;
}

int run_record_command(std::span<char*> args) {
    std::optional<std::string> output;
    std::vector<std::string_view> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "-o") {
            if (i + 1 >= args.size() || output) {
                std::cerr << "tolvane-tool record: -o takes one FILE\n";
                return kBadUsage;
            }
            output = args[++i];
        } else {
            positional.push_back(arg);
        }
    }
    if (!output || positional.empty()) {
        std::cerr << "tolvane-tool record: expected SEED, the actions and -o FILE\n";
        return kBadUsage;
    }
    const auto seed = parse_decimal<std::uint64_t>(positional[0]);
    if (!seed) {
        std::cerr << "tolvane-tool record: SEED must be a decimal number from 0 to "
                     "18446744073709551615\n";
        return kBadUsage;
    }
    world::DungeonSave save{world::version_banner(), *seed, {}};
    for (std::size_t i = 1; i < positional.size(); ++i) {
        const auto action = parse_action(positional[i]);
        if (!action) {
            std::cerr << "tolvane-tool record: unknown action \"" << positional[i]
                      << "\" (up, down, left, right, levelup:arm, levelup:leg, levelup:finger)\n";
            return kBadUsage;
        }
        save.actions.push_back(*action);
    }
    if (auto allowed = check_output_path(*output); !allowed) {
        std::cerr << "tolvane-tool record: " << allowed.error() << "\n";
        return 1;
    }
    const std::vector<std::uint8_t> bytes = world::encode_save(save);
    std::optional<std::string> warning;
    if (auto written = write_file_atomically(*output, bytes, &warning); !written) {
        std::cerr << "tolvane-tool record: " << written.error() << "\n";
        return 1;
    }
    if (warning) std::cerr << "tolvane-tool record: warning: " << *warning << "\n";
    return 0;
}

}  // namespace tolvane::tool
