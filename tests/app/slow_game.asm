; slow_game.asm: a fake ZOLTA.EXE that never reaches the game's start point and opens
; and closes one of its files over and over. Each DOS call costs the host far more time
; than the emulated PC spends on it, so whatever reads the game at start-up (the
; editors, zolta_sfx) runs for minutes in place of a second or two.

%include "game_layout.inc"

GAME_LAYOUT
signature:      db "SLOWGAME"
file_name:      db "TITLE.BIN", 0

MZ_SEGMENT code, 03009h
MZ_AT code, 0F000h
slow_main:
  mov ax, seg_data
  reloc $-2
  mov ds, ax
.again:
  mov ax, 3D00h                ; open for reading
  mov dx, file_name
  int 21h
  jc .again
  mov bx, ax
  mov ah, 3Eh                  ; close
  int 21h
  jmp .again

MZ_END code, slow_main, stack, stack_top, 0
