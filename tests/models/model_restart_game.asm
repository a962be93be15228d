; model_restart_game.asm: the model game that passes its start point 50,000 times before
; it draws, as a broken or hostile build might, for the log of a pack that can't be
; installed there.
%define KIT_START_PASSES 50000
%include "model_game.asm"
