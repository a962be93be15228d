// Which Macintosh sound stands for which DOS sound, at what rate and for how
// long, and the engine sample's rate for the engine's revs.
#include <algorithm>

#include "assets/mac_sound.h"
#include "assets/paths.h"

namespace zolta::assets {

namespace {
// Exactly twice kMacSampleRate, so a sample made for that rate plays at double speed and an octave
// higher.
constexpr double kDoubleRate = 22254.545454545456;
// Equals kMacSampleRate * 27000 / 65536, which is what the formula in mac_engine_rate gives at
// 1200 revs (1200 * 10 + 15000 = 27000). Change one and the pitch jumps as the revs leave idle.
constexpr double kEngineIdleRate = 4584.295099431818;
}  // namespace

// Row order matters, because both lookups return the first match. The same Macintosh sound may
// fill several rows, while a DOS name stands in one row only. The looped sounds carry 0 seconds,
// meaning no time limit.
const std::array<MacSoundUse, 23> kUses = {{
    {"engine", "car-select screen: a click on the chosen car revs it until its animation ends (2:0DD4-0F96)", 0,
     kMacSampleRate, 14.963235294117647, "garage_rev"},
    {"engine", "race, while the engine sound is on: looped, pitched by the revs each frame (6:375E)", 0,
     kEngineIdleRate, 0, "engine"},
    {"engine", "intro, 10 s in: the car drives off (8:0564)", 0, kMacSampleRate, 2.9926470588235294, std::nullopt},
    {"heli", "helicopter view (key 4): replaces the engine, looped (1:2F56)", 0, kDoubleRate, 0, "helicopter"},
    {"horn", "horn key held: looped until it is released (1:30E4)", 1, kDoubleRate, 0, "horn"},
    {"police", "police car within 2048 units: siren looped until it falls back or pulls you over (6:0EB0)", 1,
     kMacSampleRate, 0, "siren"},
    {"quib", "pulled over by the police: a voice (only with 1.5 MB free; 6:0F68)", 1, kMacSampleRate,
     2.4938725490196076, "pulled_over"},
    {"skid", "sliding (slip of 250 or more), at most every 2 s (6:3922)", 1, kMacSampleRate, 1.9950980392156863,
     "skid"},
    {"crash", "hit a building or wall at speed 15 or more, at most every 2 s (6:4720)", 2, kMacSampleRate,
     1.9950980392156863, "crash"},
    {"crash", "hit a car (traffic, police or the opponent): the cars bounce apart (6:02A0)", 2, kMacSampleRate,
     0.9975490196078431, "crash_car"},
    {"crash", "the guard rails are walls on the Mac (6:4720)", 2, kMacSampleRate, 1.9950980392156863, "crash_rail"},
    {"crash", "wrecked: a hit hard enough, or one damage too many, ends the race; all channels cut first (6:4DA6)", 2,
     kMacSampleRate, 0.9975490196078431, std::nullopt},
    {"kill", "ran into a pedestrian, who is knocked over (1:3F5A)", 1, kMacSampleRate, 0.9975490196078431,
     "hit_pedestrian"},
    {"thud", "over a kerb or edge, either way (6:415A)", 2, kMacSampleRate, 0.9975490196078431, "thud"},
    {"thud", "landing hard after a jump, with a 0.5 s skid (6:4370)", 2, kMacSampleRate, 0.9975490196078431,
     std::nullopt},
    {"cable car bell",
     "onto a service station's driveway, the box where stopping repairs the car; again after leaving it (6:56B2)", 2,
     kMacSampleRate, 2.9926470588235294, "service_station"},
    {"cable car bell", "intro, 3 s in (8:0496)", 1, kMacSampleRate, 1.9950980392156863, "intro_cable_car"},
    {"beep1", "race start countdown: first and second beep, 2.3 s apart (1:26EC)", 2, kMacSampleRate,
     1.2469362745098038, "countdown_beep"},
    {"beep2", "race start countdown: the third, higher beep (1:26EC)", 2, kMacSampleRate, 1.2469362745098038,
     "countdown_go"},
    {"splash", "drove into the bay (only with 1.5 MB free; 6:5B02)", 0, kMacSampleRate, 2.9926470588235294, "splash"},
    {"opening song", "intro (title) start, once (8:02F2)", 2, kMacSampleRate, 10.973039215686274, "title_tune"},
    {"mic", "intro: the car passes mid-screen; cuts the opening song off (8:0858)", 2, kMacSampleRate,
     2.9926470588235294, "intro_car"},
    {"signature", "intro, 16 s in: the closing sound (8:09A0)", 0, kMacSampleRate, 3.9901960784313726, "intro_logo"},
}};

std::span<const MacSoundUse> mac_sound_uses() { return kUses; }

// Ignores ASCII case, so "Engine" finds "engine". A sound with several rows yields its first one:
// "engine" gives the garage_rev row at kMacSampleRate, not the looped race row. Use mac_sound_uses
// to see the others.
const MacSoundUse* mac_sound_use(std::string_view mac_name) {
  if (mac_name.empty()) return nullptr;
  for (const MacSoundUse& use : kUses) {
    if (same_file_name(use.mac_name, mac_name)) return &use;
  }
  return nullptr;
}

// Compares exactly, including case. Several DOS names can lead to the same Macintosh sound: crash,
// crash_car and crash_rail all give "crash", with their own play times.
const MacSoundUse* mac_sound_for_dos(std::string_view dos_name) {
  for (const MacSoundUse& use : kUses) {
    // The test for a present name must come first, since rows that only document a use have none
    // to dereference.
    if (use.dos_name && *use.dos_name == dos_name) return &use;
  }
  return nullptr;
}

double mac_engine_rate(double revs) {
  if (revs <= 1200) return kEngineIdleRate;
  // The quotient by 65536 is a speed factor, so 65536 would mean kMacSampleRate itself. At 2500
  // revs it is 40000 / 65536, about 6791.5 Hz. From 7000 revs on the cap of 85000 holds the rate
  // near 14432 Hz.
  return std::min(revs * 10 + 15000, 85000.0) * kMacSampleRate / 65536;
}

}  // namespace zolta::assets
