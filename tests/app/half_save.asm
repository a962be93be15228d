; half_save.asm: a fake ZOLTA.EXE killed in the middle of a save (laid out like
; fake_game.inc: code segment paragraph 3009h, data segment paragraph 124Ah). It
; creates HISCORE.DAT, writes the first 5 bytes of its 32-byte table, says
; "WROTE" on its console and waits for its end without closing the file.

%include "game_layout.inc"

GAME_LAYOUT
signature:      db "HALFSAVE"
table_name:     db "HISCORE.DAT", 0
table:          db "NEW-0123456789abcdefghijklmnopqr"
wrote_text:     db "WROTE", 13, 10, "$"

MZ_SEGMENT code, 03009h
MZ_AT code, 0F000h
half_main:
  mov ax, seg_data
  reloc $-2
  mov ds, ax
  mov dx, table_name
  xor cx, cx
  mov ah, 3Ch
  int 21h
  mov bx, ax
  mov dx, table
  mov cx, 5
  mov ah, 40h
  int 21h
  mov dx, wrote_text
  mov ah, 09h
  int 21h
  sti
.wait:
  hlt
  jmp .wait

MZ_END code, half_main, stack, stack_top, 0
