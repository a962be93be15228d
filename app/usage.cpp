#include "app/options.h"

namespace zolta {

// Written by --help, and after the errors of a missing or unknown option.
const char* const kUsage = R"USAGE(Usage: zolta2026 [--[no-]launcher] [--game <dir>] [--fps smooth|original] [--pc fast|286]
                 [--draw-distance original|extended|maximum] [--cpu-hz <n>] [--[no-]joystick]
                 [--effects off|speaker|adlib|mac] [--music off|original|pc98] [--no-sound]
                 [--graphics dos|pc98|mac] [--scaling sharp|smooth] [--resolution display|original]
                 [--skyline hills|painted] [--depth-buffer on|off] [--dither on|off]
                 [--driving original|improved]
                 [--lane-centering on|off] [--freeway-traffic smooth|original]
                 [--dump-frame <file.bmp>]
Settings come from the launch menu (saved in settings.ini); these flags override them for one run.
  --launcher           show the launch menu even if it's switched off (--no-launcher: skip it)
  --game <dir>         folder with the DOS ZOLTA! files, or its ZOLTA.EXE (default: search for Game/)
  --fps smooth         (default) the race view is drawn at the display's refresh rate, blending
                       between the game's own frames; the game logic is unchanged
  --fps original       show only the frames the game itself draws
  --pc fast            (default) a fast PC: the game runs at its own 30 fps limit
  --pc 286             a 12 MHz PC/AT, as in 1989: about 12-17 fps
  --cpu-hz <n>         emulated CPU clock in Hz (overrides --pc)
  --draw-distance maximum   (default) the race's 3D view at the display's resolution, with the
                       whole city in view; extended: eight blocks around; original: the game's
                       own 320x200 view, about two blocks ahead
  --joystick           give the PC a joystick even if no gamepad is connected yet
  --no-joystick        no joystick, even with a gamepad connected
  --effects adlib      (default) the sound effects on an emulated AdLib FM card (bank: adlib.ini,
                       edited with zolta_sfx); speaker: the original PC speaker; mac: the Macintosh
                       version's digitized sounds (Game/Mac); off
  --music original     (default) the title and winner tunes on the effects' device; pc98: the PC-98
                       version's FM songs (Game/PC98); off. --no-sound: no effects, no music
  --resolution display (default) the Enhanced 3D view at the display's resolution; original: at the
                       original's 320x200, enlarged like the rest of the picture
  --skyline hills      (default) with the extended or maximum draw distance, the horizon backdrop
                       keeps only the hills, trees and water, behind the real city; painted: the
                       original's backdrop, with its painted skyline and bridges
  --depth-buffer on    (default) the Enhanced 3D view on the GPU with a depth buffer: nearer things
                       always cover farther ones, with the whole city's traffic; off: the original's
                       drawing order, with traffic and pedestrians only near the car
  --dither off         (default) the Enhanced 3D view blends each two-colour shade to one colour; on:
                       the original's checkerboard, each cell one of its pixels
  --driving original   (default) the original's driving; improved: the car drifts a little through
                       fast corners and leaves the ground over crests at speed
  --lane-centering on  a slight steering assist toward the lane's direction and centre (default off)
  --freeway-traffic smooth   (default) new freeway cars come at the far end of the road and fade in
                       and out; original: they appear a few hundred yards ahead and vanish far off
  --map NAME           play a map made in the map editor (original: the original's city)
  --objects NAME       play with objects made in the object editor (original: the original's)
  --freeways off       no freeways: roads join the city's parts, driven as one city (default on)
  --scaling sharp      (default) the pictures simply enlarged, every pixel a solid block; smooth:
                       the edges between pixels softened
  --graphics dos       (default) the DOS screens; pc98 or mac: that version's art in their place
                       (from Game/PC98 or Game/Mac)
  --dump-frame <file>  write the title screen to a 640x200 BMP and exit, without a window
Testing (times are emulated seconds, and go on while the key sheet pauses the game):
  --key T:SC, --hold A:B:SC   press scan code SC (hex, set 1) at second T for 100 ms, or hold it
                       from second A to B
  --press T:KEYS       press a key at second T as the player would, through the window (this
                       program's keys too): e.g. ctrl+h, alt+q, escape
  --shot T             save the window's picture at second T to shot_T.bmp (repeatable)
  --poke T:OFF:VAL     write VAL to the game's data segment at offset OFF (hex) at second T: a byte
                       for two hex digits, else a word (e.g. a freeway on the next frame:
                       --poke 39:2AD4:03 --poke 39:8156:0003)
  --quit-after T       close at second T
  --wav <file>         record the sound to a WAV file (16-bit mono)
  --mute               make the sound (for --wav) but don't play it
Two players over TCP, for development (the original's own two-player race):
  --online-host        host an online race without the online screens: after Play on the launch
                       menu, or at once when it's off (--no-launcher), the codes are printed and the
                       race starts when the friend joins (the course from the settings)
  --online-lan-host    the same, a LAN race: on this network only
  --online-join CODE   join the friend's online race the same way (CODE "lan": the first LAN race)
  --online-server URL  the relay server for this run (wss://...)
  zolta2026://...      an invite link the friend sent (the desktop gives it when one is opened):
                       handed to this program's window if one is open, else joined from the
                       online screen
  --link-listen PORT   be the host: wait for the other game on PORT (0: any free port, logged)
  --link-connect HOST:PORT  be the guest: connect to the host
                       Both games are taken through the original's menus into the race.
  --link-course N      the host's course, 1-4 (default 1; the guest takes the host's)
  --link-delay MS, --link-jitter MS   delay what arrives by MS plus a random 0..jitter, in order
  --link-manual        don't drive the menus: Esc > Communications > Two players yourself
  --player-name NAME   your name in two-player races, for this run (the other player sees it over
                       your car)

Ctrl+H shows the keys during the game; Alt+Q (the left Alt) quits to the desktop from any
screen; F11 or Alt+Enter switches full screen at any time. Every other key, Esc included, goes to
the game by its place on the keyboard: the key sheet names each key as your layout labels it.
A gamepad connected at launch becomes the PC's analog joystick. DOS games look for one only
at startup, so whether the joystick exists is decided then (see man 6 zolta2026 for the mapping).
)USAGE";

}  // namespace zolta
