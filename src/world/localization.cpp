#include "world/localization.hpp"

#include <fmt/format.h>

#include <string>
#include <type_traits>
#include <utility>

#include "world/utf8.hpp"

namespace tolvane {
namespace {

using colours::kGrey;
using colours::kHealthGreen;
using colours::kHealthOrange;
using colours::kHealthRed;
using colours::kPale;
using colours::kTrainingGreen;
using colours::kWhite;

void add(std::vector<TextSegment>& out, std::string text, float size, Colour colour,
         Face face = Face::Regular) {
    out.push_back(TextSegment{std::move(text), size, face, colour});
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

Colour health_colour(std::int64_t health, std::int64_t max_health) {
    const std::int64_t third = max_health / 3;
    const std::int64_t two_thirds = (2 * max_health) / 3;
    if (health <= third) return kHealthRed;
    if (health > two_thirds) return kHealthGreen;
    return kHealthOrange;
}

// The sums and differences shown in the texts are widened first: the values
// themselves are 32-bit, their differences need not fit.
using Wide = std::int64_t;

struct Wording {
    std::vector<TextSegment>& out;

    void operator()(const msg::Glyph& m) {
        std::string text;
        utf8::append(text, m.character);  // a value that is no character shows as U+FFFD
        add(out, std::move(text), m.size, m.colour);
    }
    void operator()(const msg::Hit& m) {
        add(out, fmt::format("{} hit {} for {} damage!\n", display_name(m.attacker), display_name(m.target), m.damage),
            16, kWhite);
        add(out,
            fmt::format("Rolled {} + Arm {} - Leg {} = {}, leading to {} bonus damage.\n", m.roll, m.arm, m.leg,
                        Wide{m.roll} + m.arm - m.leg, Wide{m.damage} - 1),
            14, kGrey);
    }
    void operator()(const msg::Miss& m) {
        const Wide need = Wide{m.leg} - m.arm;
        add(out, fmt::format("{} struck {}, but missed.\n", display_name(m.attacker), display_name(m.target)), 16,
            kPale);
        add(out,
            fmt::format("Rolled {}, hitting would require {}, because Leg {} surpasses Arm {} by {}.\n", m.roll, need,
                        m.leg, m.arm, need),
            14, kGrey);
    }
    void operator()(const msg::Incapacitated& m) {
        add(out, fmt::format("{} is incapacitated.\n", display_name(m.name)), 16, kWhite);
    }
    void operator()(const msg::DoorUnlocked& m) {
        add(out, fmt::format("Door unlocked with a roll of {}.\n", m.roll), 16, kWhite);
        add(out,
            fmt::format("The threshold for unlocking was {}, from Lock {} - Finger {}.\n", Wide{m.lock} - m.finger,
                        m.lock, m.finger),
            14, kGrey);
    }
    void operator()(const msg::UnlockFailed& m) {
        const Wide threshold = Wide{m.lock} - m.finger;
        add(out, fmt::format("Failed to open door with a roll of {}.\n", m.roll), 16, kWhite);
        add(out,
            fmt::format("Unlocking{} would require a roll of {} (Lock {} - Finger {}).\n",
                        threshold > 6 ? " is impossible with current Finger, as it" : "", threshold, m.lock, m.finger),
            16, kGrey);
    }
    void operator()(const msg::FighterInfo& m) {
        add(out,
            fmt::format("{}{}{}\n", display_name(m.name), m.id == 0 ? " (that's you)" : "",
                        m.health <= 0 ? " (dead)" : ""),
            18, kWhite);
        add(out, "Health: ", 16, kWhite);
        add(out, fmt::format("{}", m.health), 20, health_colour(m.health, m.max_health));
        add(out, fmt::format("/{}", m.max_health), 14, kWhite);
        add(out, fmt::format("\nArm: {}\nLeg: {}\nFinger: {}\n", m.arm, m.leg, m.finger), 16, kWhite);
    }
    void operator()(const msg::PlayerIncapacitated& m) {
        add(out, fmt::format("{} was incapacitated.\n", display_name(m.name)), 18, kWhite);
        add(out, "\nBetter luck next time!\n", 16, kWhite);
    }
    void operator()(const msg::TreasureFound&) {
        add(out, "Treasure found!\n", 18, kWhite);
        add(out,
            "\nYou have delved a deep as it gets, congratulations!\nFinish the run by selecting either button "
            "below.\n",
            16, kWhite);
    }
    void operator()(const msg::ConfirmButton&) { add(out, "Confirm", 18, kWhite, Face::Bold); }
    void operator()(const msg::EraseButton&) { add(out, "Erase", 16, kWhite); }
    void operator()(const msg::NamePrompt&) {
        add(out,
            "Enter a name or tag to represent you on the leaderboards. Only ASCII characters (A-Z) and digits "
            "(0-9) are accepted, sorry about that.\n",
            18, kWhite);
    }
    void operator()(const msg::NewRunButton&) { add(out, "New run", 16, kWhite); }
    void operator()(const msg::QuitButton&) { add(out, "Quit", 16, kWhite); }
    void operator()(const msg::SubmitButton&) { add(out, "Submit to the leaderboards", 14, kWhite); }
    void operator()(const msg::LevelIntro& m) {
        add(out, "Experience gained.\n\n", 18, kWhite);
        add(out, level_intro(m.depth), 16, kWhite);
    }
    void operator()(const msg::StatDescription& m) {
        add(out, stat_title(m.stat), 16, kWhite);
        add(out, stat_description(m.stat), 14, kWhite);
    }
    void operator()(const msg::StatChoice& m) { add(out, stat_choice(m.stat), 16, kWhite); }
    void operator()(const msg::StatTrained& m) {
        const char* pattern = nullptr;
        switch (m.stat) {
            case Stat::Arm: pattern = "{}'s Arm improved by +1 from training."; break;
            case Stat::Leg: pattern = "{}'s Leg improved by +1. Regular walks are good for your health!"; break;
            default: pattern = "{}'s Finger improved by +1. Each lock makes the next one a little easier."; break;
        }
        add(out, fmt::format(fmt::runtime(pattern), display_name(m.name)), 16, kTrainingGreen);
    }
    void operator()(const msg::LeaderboardsTitle&) { add(out, "Leaderboards", 24, kWhite, Face::Bold); }
    void operator()(const msg::LeaderboardsEmpty&) {
        add(out, "The leaderboards are empty.\nThe server is probably down.", 16, kWhite);
    }
    void operator()(const msg::NameHeader&) { add(out, "Name", 18, kWhite, Face::Bold); }
    void operator()(const msg::TreasureHeader&) { add(out, "Treasure collected", 18, kWhite, Face::Bold); }
    void operator()(const msg::FinishTimeHeader&) { add(out, "Finish time (in-world)", 18, kWhite, Face::Bold); }
    void operator()(const msg::EntryName& m) {
        std::string text;
        for (char32_t c : m.characters) utf8::append(text, c);
        add(out, std::move(text), 18, kWhite);
    }
    void operator()(const msg::EntryTreasure& m) { add(out, fmt::format("{}", m.treasure), 18, kWhite); }
    void operator()(const msg::EntryFinishTime& m) {
        if (!m.rounds) {
            add(out, "Died.", 18, kWhite);
            return;
        }
        const std::uint64_t r = *m.rounds;
        add(out, fmt::format("{:02}:{:02}:{:02}", r / 3600, (r / 60) % 60, r % 60), 18, kWhite);
    }
    void operator()(const msg::SortByButton&) { add(out, "Sort by", 14, kWhite); }
};

}  // namespace

void localize_into(const Message& message, std::vector<TextSegment>& out) {
    std::visit(Wording{out}, message);
}

std::vector<TextSegment> localize(const Message& message) {
    std::vector<TextSegment> segments;
    segments.reserve(5);
    localize_into(message, segments);
    return segments;
}

}  // namespace tolvane
