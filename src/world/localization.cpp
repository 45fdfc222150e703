/*
 * Turns a log message into tagged pieces of text. localize_into visits the variant with Wording,
 * whose matching overload formats one or two segments and appends them through add to the caller's
 * list. localize wraps this for callers that want a fresh list.
 */
#include "world/localization.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <utility>

namespace tolvane::world {
namespace {

void add(std::vector<WordSegment>& out, std::string text, LogRole role) {
    out.push_back(WordSegment{std::move(text), role});
}

// The sums and differences shown in the texts are widened first: the values
// themselves are 32-bit, their differences need not fit.
using Wide = std::int64_t;

// std::visit needs an overload for every alternative, so a new kind of Message does not compile
// until it is worded here. The reference makes the overloads append to the caller's list, which
// must outlive the visit.
struct Wording {
    std::vector<WordSegment>& out;

    void operator()(const msg::Hit& m) {
        add(out, fmt::format("{} hit {} for {} damage!\n", display_name(m.attacker), display_name(m.target), m.damage),
            LogRole::Body);
        // Widening the first operand carries the whole sum in 64 bits. Roll 4, Arm 2 and Leg 3
        // show 3; a damage of 3 shows 2 as bonus.
        add(out,
            fmt::format("Rolled {} + Arm {} - Leg {} = {}, leading to {} bonus damage.\n", m.roll, m.arm, m.leg,
                        Wide{m.roll} + m.arm - m.leg, Wide{m.damage} - 1),
            LogRole::Detail);
    }
    void operator()(const msg::Miss& m) {
        // Serves as both the roll required and the margin: Leg 9 against Arm 2 gives 7 in both
        // places.
        const Wide need = Wide{m.leg} - m.arm;
        add(out, fmt::format("{} struck {}, but missed.\n", display_name(m.attacker), display_name(m.target)),
            LogRole::Miss);
        add(out,
            fmt::format("Rolled {}, hitting would require {}, because Leg {} surpasses Arm {} by {}.\n", m.roll, need,
                        m.leg, m.arm, need),
            LogRole::Detail);
    }
    void operator()(const msg::Incapacitated& m) {
        add(out, fmt::format("{} is incapacitated.\n", display_name(m.name)), LogRole::Body);
    }
    void operator()(const msg::DoorUnlocked& m) {
        add(out, fmt::format("Door unlocked with a roll of {}.\n", m.roll), LogRole::Body);
        add(out,
            fmt::format("The threshold for unlocking was {}, from Lock {} - Finger {}.\n", Wide{m.lock} - m.finger,
                        m.lock, m.finger),
            LogRole::Detail);
    }
    void operator()(const msg::UnlockFailed& m) {
        // Lock 14 with Finger 9 asks for a roll of 5; with Finger 3 it asks for 11, which is above
        // 6 and adds the words calling it impossible.
        const Wide threshold = Wide{m.lock} - m.finger;
        add(out, fmt::format("Failed to open door with a roll of {}.\n", m.roll), LogRole::Body);
        add(out,
            fmt::format("Unlocking{} would require a roll of {} (Lock {} - Finger {}).\n",
                        threshold > 6 ? " is impossible with current Finger, as it" : "", threshold, m.lock, m.finger),
            LogRole::UnlockRequirement);
    }
    void operator()(const msg::StatTrained& m) {
        const char* pattern = nullptr;
        switch (m.stat) {
            case Stat::Arm: pattern = "{}'s Arm improved by +1 from training."; break;
            case Stat::Leg: pattern = "{}'s Leg improved by +1. Regular walks are good for your health!"; break;
            default: pattern = "{}'s Finger improved by +1. Each lock makes the next one a little easier."; break;
        }
        // The pattern is chosen at run time, so fmt::runtime is needed to pass a string that is
        // not a compile-time constant.
        add(out, fmt::format(fmt::runtime(pattern), display_name(m.name)), LogRole::Training);
    }
};

}  // namespace

void localize_into(const Message& message, std::vector<WordSegment>& out) {
    std::visit(Wording{out}, message);
}

std::vector<WordSegment> localize(const Message& message) {
    std::vector<WordSegment> segments;
    // No message yields more than two segments.
    segments.reserve(2);
    localize_into(message, segments);
    return segments;
}

}  // namespace tolvane::world
