/*
 * Turns one screen message into styled pieces of text, each tagged with a role rather than a
 * colour or size. A message is a variant, and visiting it picks the matching overload in the
 * visitor, which appends its runs in reading order to the caller's list. Line breaks are part of
 * the words, so the spacing between runs depends on them. The role helpers for health and log
 * entries are separate and can be used without a message.
 */
#include "view/screen_text.hpp"

#include <fmt/format.h>

#include <string>
#include <utility>

#include "world/utf8.hpp"

namespace tolvane::view {
namespace {

// Taking the text by value lets callers pass a literal or move in a string they have built, and
// the move below then avoids another copy.
void add(std::vector<WordRun>& out, std::string text, TextRole role) {
    out.push_back(WordRun{std::move(text), role});
}

const char* stat_title(world::Stat stat) {
    switch (stat) {
        case world::Stat::Arm: return "Arm\n";
        case world::Stat::Leg: return "Leg\n";
        // The default stands for Finger and also for any value outside the enumeration, so the
        // result is never null. The other two stat functions fall back in the same way.
        default: return "Finger\n";
    }
}

const char* stat_description(world::Stat stat) {
    switch (stat) {
        case world::Stat::Arm:
            // The leading break follows the one that ends the title, which leaves an empty line
            // between the two.
            return "\nReflects your ability to smash heads in. Each +1 is equivalent to rolling 1 better.\n";
        case world::Stat::Leg:
            return "\nMakes you harder to hit. Each +1 is equivalent to enemies rolling 1 worse.\n";
        default:
            return "\nAllows you to open locked doors. Each +1 is equivalent to rolling 1 better when "
                   "opening locked doors.\n";
    }
}

const char* stat_choice(world::Stat stat) {
    switch (stat) {
        case world::Stat::Arm: return "+2 to Arm";
        case world::Stat::Leg: return "+2 to Leg";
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
        // Every depth from 3 on shares this text, so a deeper level still gets an intro.
        default: return "[static noise]\n";
    }
}

// Needs an overload for every alternative of the message variant: std::visit does not compile if
// one has no match, so a new kind of message has to be worded here. It holds only a reference to
// the list, which must outlive the visitor.
struct Wording {
    std::vector<WordRun>& out;

    void operator()(const screen::Glyph& m) {
        std::string text;
        world::utf8::append(text, m.character);  // a value that is no character shows as U+FFFD
        add(out, std::move(text), m.idle ? TextRole::NameCursorIdle : TextRole::NameCharacter);
    }
    void operator()(const screen::FighterInfo& m) {
        // Both suffixes can apply at once: fighter 0 with no health left reads as its name, then
        // "(that's you)", then "(dead)".
        add(out,
            fmt::format("{}{}{}\n", world::display_name(m.name), m.id == 0 ? " (that's you)" : "",
                        m.health <= 0 ? " (dead)" : ""),
            TextRole::Heading);
        add(out, "Health: ", TextRole::Body);
        // The current health is a run of its own so that only this number takes the colour of its
        // band, while the label and the maximum keep theirs.
        add(out, fmt::format("{}", m.health), health_role(m.health, m.max_health));
        add(out, fmt::format("/{}", m.max_health), TextRole::HealthMaximum);
        add(out, fmt::format("\nArm: {}\nLeg: {}\nFinger: {}\n", m.arm, m.leg, m.finger), TextRole::Body);
    }
    void operator()(const screen::PlayerIncapacitated& m) {
        add(out, fmt::format("{} was incapacitated.\n", world::display_name(m.name)), TextRole::Heading);
        add(out, "\nBetter luck next time!\n", TextRole::Body);
    }
    void operator()(const screen::TreasureFound&) {
        add(out, "Treasure found!\n", TextRole::Heading);
        add(out,
            "\nYou have delved a deep as it gets, congratulations!\nFinish the run by selecting either button "
            "below.\n",
            TextRole::Body);
    }
    void operator()(const screen::ConfirmButton&) { add(out, "Confirm", TextRole::MainButton); }
    void operator()(const screen::EraseButton&) { add(out, "Erase", TextRole::Button); }
    void operator()(const screen::NamePrompt&) {
        add(out,
            "Enter a name or tag to represent you on the leaderboards. Only ASCII characters (A-Z) and digits "
            "(0-9) are accepted, sorry about that.\n",
            TextRole::Prompt);
    }
    void operator()(const screen::NewRunButton&) { add(out, "New run", TextRole::Button); }
    void operator()(const screen::QuitButton&) { add(out, "Quit", TextRole::Button); }
    void operator()(const screen::SubmitButton&) { add(out, "Submit to the leaderboards", TextRole::SmallButton); }
    void operator()(const screen::LevelIntro& m) {
        add(out, "Experience gained.\n\n", TextRole::Heading);
        add(out, level_intro(m.depth), TextRole::Body);
    }
    void operator()(const screen::StatDescription& m) {
        add(out, stat_title(m.stat), TextRole::Body);
        add(out, stat_description(m.stat), TextRole::Description);
    }
    void operator()(const screen::StatChoice& m) { add(out, stat_choice(m.stat), TextRole::Body); }
    void operator()(const screen::LeaderboardsTitle&) { add(out, "Leaderboards", TextRole::Title); }
    void operator()(const screen::LeaderboardsEmpty&) {
        add(out, "The leaderboards are empty.\nThe server is probably down.", TextRole::Body);
    }
    void operator()(const screen::NameHeader&) { add(out, "Name", TextRole::ColumnHeader); }
    void operator()(const screen::TreasureHeader&) { add(out, "Treasure collected", TextRole::ColumnHeader); }
    void operator()(const screen::FinishTimeHeader&) { add(out, "Finish time (in-world)", TextRole::ColumnHeader); }
    void operator()(const screen::EntryName& m) {
        std::string text;
        // The name is held as code points, so each is encoded to UTF-8 in turn; one character may
        // add several bytes.
        for (char32_t c : m.characters) world::utf8::append(text, c);
        add(out, std::move(text), TextRole::TableCell);
    }
    void operator()(const screen::EntryTreasure& m) { add(out, fmt::format("{}", m.treasure), TextRole::TableCell); }
    void operator()(const screen::EntryFinishTime& m) {
        // No round count means the run ended in death, which is different from a count of 0, shown
        // as 00:00:00.
        if (!m.rounds) {
            add(out, "Died.", TextRole::TableCell);
            return;
        }
        const std::uint64_t r = *m.rounds;
        // One round counts as one second: 3725 rounds give 01:02:05. Hours are not wrapped at 24,
        // and the width of 2 is only a minimum, so 360000 rounds give 100:00:00.
        add(out, fmt::format("{:02}:{:02}:{:02}", r / 3600, (r / 60) % 60, r % 60), TextRole::TableCell);
    }
    void operator()(const screen::SortByButton&) { add(out, "Sort by", TextRole::SmallButton); }
    void operator()(const screen::SeedHeading& m) {
        std::string text;
        if (m.daily) {
            const std::uint64_t s = m.seed;
            // A daily seed carries its date in its decimal digits: the last two are the day, the
            // two before them the month and the rest the year. By that split 12345678 would read
            // as 1234-56-78. The full seed is still printed after it.
            text = fmt::format("Daily {:04}-{:02}-{:02}, seed {}", s / 10000, (s / 100) % 100, s % 100, s);
        } else {
            text = fmt::format("Seed {}", m.seed);
        }
        if (m.all_runs) text += ": all runs";
        add(out, std::move(text), TextRole::Heading);
    }
    void operator()(const screen::TableSwitchButton& m) {
        // The label names the table the button leads to, not the one now on show.
        add(out, m.showing_seed ? "All runs" : "This seed", TextRole::SmallButton);
    }
};

}  // namespace

// Uses the same cuts as the health pips, so the number and the pips agree in band; change both
// together. Division rounds down: with a maximum of 10, health up to 3 is low, 4 to 6 middle and 7
// or more high. With a maximum of 1 both cuts are 0, so a single point counts as high.
TextRole health_role(std::int64_t health, std::int64_t max_health) {
    const std::int64_t third = max_health / 3;
    const std::int64_t two_thirds = (2 * max_health) / 3;
    if (health <= third) return TextRole::HealthLow;
    if (health > two_thirds) return TextRole::HealthHigh;
    return TextRole::HealthMiddle;
}

TextRole log_text_role(world::LogRole role) {
    // Leaving out a default lets compilers warn when a new role is not handled here.
    switch (role) {
        case world::LogRole::Body: return TextRole::Body;
        case world::LogRole::Detail: return TextRole::Detail;
        case world::LogRole::UnlockRequirement: return TextRole::UnlockRequirement;
        case world::LogRole::Miss: return TextRole::Miss;
        case world::LogRole::Training: return TextRole::Training;
    }
    return TextRole::Body;  // a value outside the enumeration reads as plain text
}

void append_screen_words(const ScreenText& text, std::vector<WordRun>& out) {
    // Existing runs in the list are kept, so several messages can be gathered into one list by
    // repeated calls.
    std::visit(Wording{out}, text);
}

std::vector<WordRun> screen_words(const ScreenText& text) {
    std::vector<WordRun> runs;
    // Five is the most runs any message produces, reached by the fighter info, so the list is
    // allocated once.
    runs.reserve(5);
    append_screen_words(text, runs);
    return runs;
}

}  // namespace tolvane::view
