// A quit asked of the program by SIGINT or SIGTERM. The first raises a flag that long
// work polls and that the event loops get as a quit event; a second ends the program at once.
#pragma once

namespace zolta {

// Takes SIGINT and SIGTERM over from the default action and from SDL; call it before
// SDL_Init.
void catch_quit_signals();

// True once a SIGINT or SIGTERM came (it stays true).
bool quit_signalled();

// A quit signal, one that came already or a later one, then arrives as one SDL_QUIT
// event within a few hundredths of a second (looked for on SDL's timer thread). Needs
// SDL's events running; call it once.
void post_quit_signals();

}  // namespace zolta
