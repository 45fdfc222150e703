#include "world/localization.hpp"

#include <fmt/format.h>

#include <string>
#include <type_traits>
#include <utility>

#include "world/utf8.hpp"

namespace tolvane::world {
namespace {

void add(std::vector<WordSegment>& out, std::string text, TextRole role) {
    out.push_back(WordSegment{std::move(text), role});
}

const char* stat_title(Stat stat) {
    switch (stat) {
        case Stat::Arm: return "Arm\n";
        case Stat::Leg: return "Leg\n";
        default: return "Finger\n";
    }
}

const char* stat_description(Stat stat) {
    switch (stat) {
        case Stat::Arm:
            return "\nReflects your ability to smash heads in. Each +1 is equivalent to rolling 1 better.\n";
        case Stat::Leg:
            return "\nMakes you harder to hit. Each +1 is equivalent to enemies rolling 1 worse.\n";
        default:
            return "\nAllows you to open locked doors. Each +1 is equivalent to rolling 1 better when "
                   "opening locked doors.\n";
    }
}

const char* stat_choice(Stat stat) {
    switch (stat) {
        case Stat::Arm: return "+2 to Arm";
        case Stat::Leg: return "+2 to Leg";
        default: return "+2 to Finger";
    }
}

const char* level_intro(std::uint32_t depth) {
    switch (depth) {
        case 0:
            return "Living blobs of coolant everywhere, giant roaches crawling in every corner, what's "
                   "next? The learning oppoturnities are endless, if nothing else.\n";
        case 1:
            return "The darkness is starting to get to you, as you delve further away from Sol's light. "
                   "Treasure awaits.\n";
        case 2:
            return "As you climb down the rope, the temperature gauge in your spacesuit starts to climb, "
                   "uncomfortably fast. Fortunate that the suit is designed for extreme situations, it "
                   "seems the motherload is near the core of the asteroid. The depths await.\n";
        default: return "[static noise]\n";
    }
}

// The sums and differences shown in the texts are widened first: the values
// themselves are 32-bit, their differences need not fit.
using Wide = std::int64_t;

struct Wording {
    std::vector<WordSegment>& out;

    void operator()(const msg::Glyph& m) {
        std::string text;
        utf8::append(text, m.character);  // a value that is no character shows as U+FFFD
        add(out, std::move(text), m.idle ? TextRole::NameCursorIdle : TextRole::NameCharacter);
    }
    void operator()(const msg::Hit& m) {
        add(out, fmt::format("{} hit {} for {} damage!\n", display_name(m.attacker), display_name(m.target), m.damage),
            TextRole::Body);
        add(out,
            fmt::format("Rolled {} + Arm {} - Leg {} = {}, leading to {} bonus damage.\n", m.roll, m.arm, m.leg,
                        Wide{m.roll} + m.arm - m.leg, Wide{m.damage} - 1),
            TextRole::Detail);
    }
    void operator()(const msg::Miss& m) {
        const Wide need = Wide{m.leg} - m.arm;
        add(out, fmt::format("{} struck {}, but missed.\n", display_name(m.attacker), display_name(m.target)),
            TextRole::Miss);
        add(out,
            fmt::format("Rolled {}, hitting would require {}, because Leg {} surpasses Arm {} by {}.\n", m.roll, need,
                        m.leg, m.arm, need),
            TextRole::Detail);
    }
    void operator()(const msg::Incapacitated& m) {
        add(out, fmt::format("{} is incapacitated.\n", display_name(m.name)), TextRole::Body);
    }
    void operator()(const msg::DoorUnlocked& m) {
        add(out, fmt::format("Door unlocked with a roll of {}.\n", m.roll), TextRole::Body);
        add(out,
            fmt::format("The threshold for unlocking was {}, from Lock {} - Finger {}.\n", Wide{m.lock} - m.finger,
                        m.lock, m.finger),
            TextRole::Detail);
    }
    void operator()(const msg::UnlockFailed& m) {
        const Wide threshold = Wide{m.lock} - m.finger;
        add(out, fmt::format("Failed to open door with a roll of {}.\n", m.roll), TextRole::Body);
        add(out,
            fmt::format("Unlocking{} would require a roll of {} (Lock {} - Finger {}).\n",
                        threshold > 6 ? " is impossible with current Finger, as it" : "", threshold, m.lock, m.finger),
            TextRole::UnlockRequirement);
    }
    void operator()(const msg::FighterInfo& m) {
        add(out,
            fmt::format("{}{}{}\n", display_name(m.name), m.id == 0 ? " (that's you)" : "",
                        m.health <= 0 ? " (dead)" : ""),
            TextRole::Heading);
        add(out, "Health: ", TextRole::Body);
        add(out, fmt::format("{}", m.health), health_role(m.health, m.max_health));
        add(out, fmt::format("/{}", m.max_health), TextRole::HealthMaximum);
        add(out, fmt::format("\nArm: {}\nLeg: {}\nFinger: {}\n", m.arm, m.leg, m.finger), TextRole::Body);
    }
    void operator()(const msg::PlayerIncapacitated& m) {
        add(out, fmt::format("{} was incapacitated.\n", display_name(m.name)), TextRole::Heading);
        add(out, "\nBetter luck next time!\n", TextRole::Body);
    }
    void operator()(const msg::TreasureFound&) {
        add(out, "Treasure found!\n", TextRole::Heading);
        add(out,
            "\nYou have delved a deep as it gets, congratulations!\nFinish the run by selecting either button "
            "below.\n",
            TextRole::Body);
    }
    void operator()(const msg::ConfirmButton&) { add(out, "Confirm", TextRole::MainButton); }
    void operator()(const msg::EraseButton&) { add(out, "Erase", TextRole::Button); }
    void operator()(const msg::NamePrompt&) {
        add(out,
            "Enter a name or tag to represent you on the leaderboards. Only ASCII characters (A-Z) and digits "
            "(0-9) are accepted, sorry about that.\n",
            TextRole::Prompt);
    }
    void operator()(const msg::NewRunButton&) { add(out, "New run", TextRole::Button); }
    void operator()(const msg::QuitButton&) { add(out, "Quit", TextRole::Button); }
    void operator()(const msg::SubmitButton&) { add(out, "Submit to the leaderboards", TextRole::SmallButton); }
    void operator()(const msg::LevelIntro& m) {
        add(out, "Experience gained.\n\n", TextRole::Heading);
        add(out, level_intro(m.depth), TextRole::Body);
    }
    void operator()(const msg::StatDescription& m) {
        add(out, stat_title(m.stat), TextRole::Body);
        add(out, stat_description(m.stat), TextRole::Description);
    }
    void operator()(const msg::StatChoice& m) { add(out, stat_choice(m.stat), TextRole::Body); }
    void operator()(const msg::StatTrained& m) {
        const char* pattern = nullptr;
        switch (m.stat) {
            case Stat::Arm: pattern = "{}'s Arm improved by +1 from training."; break;
            case Stat::Leg: pattern = "{}'s Leg improved by +1. Regular walks are good for your health!"; break;
            default: pattern = "{}'s Finger improved by +1. Each lock makes the next one a little easier."; break;
        }
        add(out, fmt::format(fmt::runtime(pattern), display_name(m.name)), TextRole::Training);
    }
    void operator()(const msg::LeaderboardsTitle&) { add(out, "Leaderboards", TextRole::Title); }
    void operator()(const msg::LeaderboardsEmpty&) {
        add(out, "The leaderboards are empty.\nThe server is probably down.", TextRole::Body);
    }
    void operator()(const msg::NameHeader&) { add(out, "Name", TextRole::ColumnHeader); }
    void operator()(const msg::TreasureHeader&) { add(out, "Treasure collected", TextRole::ColumnHeader); }
    void operator()(const msg::FinishTimeHeader&) { add(out, "Finish time (in-world)", TextRole::ColumnHeader); }
    void operator()(const msg::EntryName& m) {
        std::string text;
        for (char32_t c : m.characters) utf8::append(text, c);
        add(out, std::move(text), TextRole::TableCell);
    }
    void operator()(const msg::EntryTreasure& m) { add(out, fmt::format("{}", m.treasure), TextRole::TableCell); }
    void operator()(const msg::EntryFinishTime& m) {
        if (!m.rounds) {
            add(out, "Died.", TextRole::TableCell);
            return;
        }
        const std::uint64_t r = *m.rounds;
        add(out, fmt::format("{:02}:{:02}:{:02}", r / 3600, (r / 60) % 60, r % 60), TextRole::TableCell);
    }
    void operator()(const msg::SortByButton&) { add(out, "Sort by", TextRole::SmallButton); }
};

}  // namespace

TextRole health_role(std::int64_t health, std::int64_t max_health) {
    const std::int64_t third = max_health / 3;
    const std::int64_t two_thirds = (2 * max_health) / 3;
    if (health <= third) return TextRole::HealthLow;
    if (health > two_thirds) return TextRole::HealthHigh;
    return TextRole::HealthMiddle;
}

void localize_into(const Message& message, std::vector<WordSegment>& out) {
    std::visit(Wording{out}, message);
}

std::vector<WordSegment> localize(const Message& message) {
    std::vector<WordSegment> segments;
    segments.reserve(5);
    localize_into(message, segments);
    return segments;
}

}  // namespace tolvane::world
