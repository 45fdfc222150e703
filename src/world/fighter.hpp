#pragma once
// Fighters: the player, the enemies and the placeholder that stands in a
// fighter's slot while it acts. Plain value types; copies are deep.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::world {

enum class Stat : std::uint8_t { Arm = 0, Leg = 1, Finger = 2 };

// Any stored stat number other than 0 and 1 means Finger (records and level-ups).
constexpr Stat stat_from_tag(std::uint32_t tag) {
    return tag == 0 ? Stat::Arm : tag == 1 ? Stat::Leg : Stat::Finger;
}
const char* stat_display_text(Stat stat);  // "Arm", "Leg", "Finger"

// The kind of a fighter doubles as the tag of its name.
enum class FighterKind : std::uint8_t {
    Custom = 0,
    Astronaut = 1,
    Dummy = 2,
    Slime = 3,
    Roach = 4,
    RockMan = 5,
    SuperiorMetalBeing = 6,
};

// A fighter's name. Only Custom carries text; it lives behind a pointer so that
// the common names (and the log entries that hold two of them) stay small.
class FighterName {
public:
    FighterName() = default;
    FighterName(FighterKind kind) : kind_(kind) {}  // NOLINT: a kind is a name
    static FighterName custom(std::string text);

    FighterName(const FighterName& other);
    FighterName& operator=(const FighterName& other);
    FighterName(FighterName&&) noexcept = default;
    FighterName& operator=(FighterName&&) noexcept = default;

    FighterKind kind() const { return kind_; }
    // The stored text of a Custom name (empty for the other kinds).
    const std::string& custom_text() const;

    friend bool operator==(const FighterName& a, const FighterName& b);

private:
    FighterKind kind_ = FighterKind::Custom;
    std::unique_ptr<std::string> custom_;
};

std::string display_name(const FighterName& name);

struct Training {
    float arm = 0.0f;
    float leg = 0.0f;
    float finger = 0.0f;
    friend bool operator==(const Training&, const Training&) = default;
};

enum class BehaviourKind : std::uint8_t { Idle = 0, Retaliate = 1, Wander = 2, Hunt = 3, Beam = 4, Player = 5 };

// How a fighter acts in the enemy phase; the decisions live in enemy_ai.
struct Behaviour {
    BehaviourKind kind = BehaviourKind::Idle;
    bool waiting = false;
    float sight = 0.0f;
    std::uint64_t period = 0;
    friend bool operator==(const Behaviour&, const Behaviour&) = default;
};

struct FighterTemplate {
    FighterName name;
    Behaviour behaviour;
    std::int32_t max_health = 0;
    std::int32_t health = 0;
    std::int32_t arm = 0;
    std::int32_t leg = 0;
    std::int32_t finger = 0;
    std::int32_t treasure = 0;
    bool hovers = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t tile = 0;
    friend bool operator==(const FighterTemplate&, const FighterTemplate&) = default;
};

struct Fighter {
    std::uint64_t id = 0;
    FighterName name;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t max_health = 0;
    std::int32_t health = 0;
    std::int32_t arm = 0;
    std::int32_t leg = 0;
    std::int32_t finger = 0;
    std::int32_t treasure = 0;
    bool hovers = false;
    std::optional<std::pair<std::int32_t, std::int32_t>> retaliation;
    std::optional<Training> training;
    std::uint8_t tile = 0;

    // Every field the rules read or write: what two replays of one run share.
    bool same_state(const Fighter& other) const;
};

// The constant rows of the kinds table; generation copies them and fills in
// the start cell and the tile.
FighterTemplate astronaut_template();
FighterTemplate slime_template();
FighterTemplate roach_template();
FighterTemplate rock_man_template();
FighterTemplate superior_metal_being_template();

// The placeholder that stands in the acting fighter's slot (tile 35: no sprite).
Fighter dummy_fighter();

// The tile drawn for an incapacitated fighter: alive tile + 1 for 16, 18, 20, 22.
std::uint8_t dead_tile(std::uint8_t tile);

// Appends a fighter made from the template; its id is the list length before.
// The caller appends the template's behaviour to its parallel list.
void from_template(std::vector<Fighter>& fighters, const FighterTemplate& fighter_template,
                   bool is_player);

}  // namespace tolvane::world
