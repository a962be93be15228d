; object_editor_game.asm: the model game with slot 2's model in slot 1 too, so that the
; object editor, which opens on slot 1, can start on it. Slot 2's bar (its vertex count)
; shows what an object pack made in the editor gives the game, and past its start point
; the game writes its whole memory to MEMORY.BIN in the save folder.
%define KIT_SLOT1 slot2_header
%define KIT_DUMP
%include "model_game.asm"
