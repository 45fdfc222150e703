/*
 * Supplies the fighters' starting numbers and the copying, comparing and display of their names. A
 * template function fills a FighterTemplate through make_template, and from_template turns it into
 * a Fighter at the end of the list. The templates leave the start cell at (0, 0), so it has to be
 * set before that copy or on the new fighter.
 */
#include "world/fighter.hpp"

#include <algorithm>
#include <cmath>

#include "world/numeric.hpp"

namespace tolvane::world {

namespace {

// custom_text returns a reference, so the empty answer needs an object that outlives the call; a
// temporary would dangle.
const std::string kEmptyText;

}  // namespace

const char* stat_display_text(Stat stat) {
    switch (stat) {
        case Stat::Arm:
            return "Arm";
        case Stat::Leg:
            return "Leg";
        case Stat::Finger:
            return "Finger";
    }
    // A value outside the enumerators, such as one cast from a stored byte, reads as Finger, in
    // line with stat_from_tag.
    return "Finger";
}

FighterName FighterName::custom(std::string text) {
    FighterName name(FighterKind::Custom);
    name.custom_ = std::make_unique<std::string>(std::move(text));
    return name;
}

// A unique_ptr cannot be copied, so the text is cloned and a null pointer stays null.
FighterName::FighterName(const FighterName& other)
    : kind_(other.kind_),
      custom_(other.custom_ ? std::make_unique<std::string>(*other.custom_) : nullptr) {}

FighterName& FighterName::operator=(const FighterName& other) {
    if (this != &other) {
        kind_ = other.kind_;
        custom_ = other.custom_ ? std::make_unique<std::string>(*other.custom_) : nullptr;
    }
    return *this;
}

// The pointer is null for a default-made name too, although its kind is Custom.
const std::string& FighterName::custom_text() const {
    return custom_ ? *custom_ : kEmptyText;
}

bool operator==(const FighterName& a, const FighterName& b) {
    if (a.kind_ != b.kind_) return false;
    return a.kind_ != FighterKind::Custom || a.custom_text() == b.custom_text();
}

std::string display_name(const FighterName& name) {
    switch (name.kind()) {
        case FighterKind::Custom:
            return name.custom_text();
        case FighterKind::Astronaut:
            return "Astronaut";
        case FighterKind::Dummy:
            return "Dummy";
        case FighterKind::Slime:
            return "Slime";
        case FighterKind::Roach:
            return "Roach";
        case FighterKind::RockMan:
            return "Rock Man";
        case FighterKind::SuperiorMetalBeing:
            return "Superior Metal Being";
    }
    return name.custom_text();
}

// Written out by hand, so a field added to Fighter is ignored until it is added here. Training
// floats must match exactly.
bool Fighter::same_state(const Fighter& other) const {
    return id == other.id && name == other.name && x == other.x && y == other.y &&
           max_health == other.max_health && health == other.health && arm == other.arm &&
           leg == other.leg && finger == other.finger && treasure == other.treasure &&
           hovers == other.hovers && retaliation == other.retaliation &&
           training == other.training && tile == other.tile;
}

namespace {

FighterTemplate make_template(FighterKind kind, Behaviour behaviour, std::int32_t health,
                              std::int32_t arm, std::int32_t leg, std::int32_t finger,
                              std::int32_t treasure, bool hovers, std::uint8_t tile) {
    FighterTemplate t;
    t.name = FighterName(kind);
    t.behaviour = behaviour;
    t.max_health = health;
    t.health = health;
    t.arm = arm;
    t.leg = leg;
    t.finger = finger;
    t.treasure = treasure;
    t.hovers = hovers;
    t.tile = tile;
    return t;
}

}  // namespace

FighterTemplate astronaut_template() {
    return make_template(FighterKind::Astronaut, Behaviour{BehaviourKind::Player, false, 0.0f, 0},
                         5, 10, 10, 10, 0, false, 3);
}

FighterTemplate slime_template() {
    return make_template(FighterKind::Slime, Behaviour{BehaviourKind::Retaliate, false, 0.0f, 0}, 4,
                         12, 8, 1, 0, false, 16);
}

FighterTemplate roach_template() {
    return make_template(FighterKind::Roach, Behaviour{BehaviourKind::Wander, false, 0.0f, 0}, 3,
                         10, 13, 8, 0, false, 18);
}

FighterTemplate rock_man_template() {
    // hunt measures sight in a straight line: a player 2 and 3 cells off is at about 3.6 and seen,
    // one 3 and 3 off is at about 4.2 and not.
    return make_template(FighterKind::RockMan, Behaviour{BehaviourKind::Hunt, false, 4.0f, 0}, 7,
                         10, 14, 5, 0, false, 20);
}

FighterTemplate superior_metal_being_template() {
    return make_template(FighterKind::SuperiorMetalBeing,
                         Behaviour{BehaviourKind::Beam, false, 0.0f, 4}, 9, 16, 15, 1, 6, true, 22);
}

// Its id 0 is also that of the first fighter appended, so the id alone cannot tell them apart.
Fighter dummy_fighter() {
    Fighter dummy;
    dummy.id = 0;
    dummy.name = FighterName(FighterKind::Dummy);
    dummy.max_health = 1;
    dummy.health = 1;
    dummy.arm = 1;
    dummy.leg = 1;
    dummy.finger = 1;
    dummy.treasure = 0;
    dummy.hovers = false;
    dummy.tile = 35;
    return dummy;
}

// Repeating the call changes nothing more: 16 gives 17, and 17 stays 17.
std::uint8_t dead_tile(std::uint8_t tile) {
    switch (tile) {
        case 16:
        case 18:
        case 20:
        case 22:
            return static_cast<std::uint8_t>(tile + 1);
        default:
            return tile;
    }
}

void from_template(std::vector<Fighter>& fighters, const FighterTemplate& fighter_template,
                   bool is_player) {
    Fighter fighter;
    // Read before the push, so ids run 0, 1, 2 and match the slots while the list is only appended
    // to. The player has to come first, since the enemy code takes the front fighter as the
    // player.
    fighter.id = fighters.size();
    fighter.name = fighter_template.name;
    fighter.x = fighter_template.x;
    fighter.y = fighter_template.y;
    fighter.max_health = fighter_template.max_health;
    fighter.health = fighter_template.health;
    fighter.arm = fighter_template.arm;
    fighter.leg = fighter_template.leg;
    fighter.finger = fighter_template.finger;
    fighter.treasure = fighter_template.treasure;
    fighter.hovers = fighter_template.hovers;
    if (is_player) fighter.training = Training{};
    fighter.tile = fighter_template.tile;
    fighters.push_back(std::move(fighter));
}

}  // namespace tolvane::world
