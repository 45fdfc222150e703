#include "leaderboard/protocol.hpp"
