; other_build_game.asm: the sound stand-in (tests/game/sound_game.asm) as a build of
; ZOLTA.EXE that the program doesn't know: the same code and the same sounds, but the
; bytes that identify the supported build are not where the sound code looks for them.
%define OTHER_BUILD
%include "sound_game.asm"
