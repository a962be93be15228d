// The display names of the game's 59 model slots, as the object editor lists them and
// the packs and installer name them in their messages.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zolta::game {

inline constexpr int kModelSlots = 59;

// One entry per slot; empty for the ten slots without a name (21, 23, 28, 40, 42, 49,
// 50, 52, 53, 57). Slots 37 and 58 are both barriers.
inline constexpr std::array<std::string_view, kModelSlots> kNames = {
    "Taxi",           "Falcora (yours)",   "Cable car",   "Car",        "Fire truck",
    "Ambulance",      "Porsche",           "Police car",  "Bus",        "Lamborghini",
    "Ferrari F40",    "Motorbike",         "Testarossa",  "Truck",      "Chinatown gate",
    "Block 1",        "Block 2",           "Block 3",     "Windmill",   "Block 4",
    "Coit Tower",     "",                  "Pedestrian",  "",           "Zoo",
    "Pier",           "Ferry Building",    "Pier 39",     "",           "Pedestrian crossing",
    "Pedestrians",    "Jogger",            "Juggler",     "Nun",        "Lawyer",
    "Blind man",      "Ghirardelli",       "Barrier",     "Fisherman's Wharf", "Hyatt",
    "",               "Holiday Inn",       "",            "Marsk",      "Fairmont",
    "St Mary's",      "Bank of America",   "St Peter",    "Goddess",    "",
    "",               "Wall",              "",            "",           "Japantown",
    "Palace of Fine Arts", "Holiday park", "",            "Barrier",
};

// The slot's name, or "Object " and the number for an unnamed slot or any other number.
std::string model_name(int slot);

}  // namespace zolta::game
