; save_game.asm: a fake ZOLTA.EXE that saves a file and says on its console what DOS
; told it (laid out like fake_game.inc: code segment paragraph 3009h, data segment
; paragraph 124Ah). Each line is a word and four hex digits:
;   SAVE  the count AH=40h returned for 40000 bytes written to a new SAVE.DAT
;   MORE  the count returned for 100 bytes more
;   CLOSE 0000 when the close succeeded, else its error code
;   OPEN  0000 when BIG.DAT (the game folder's) opened for writing, else the error code
;   READ  the count of a read of up to 40000 bytes of BIG.DAT opened for reading
; then it ends with exit code 0.

%include "game_layout.inc"
%include "report.inc"

GAME_LAYOUT
signature:      db "SAVEGAME"
save_name:      db "SAVE.DAT", 0
big_name:       db "BIG.DAT", 0
save_text:      db "SAVE $"
more_text:      db "MORE $"
close_text:     db "CLOSE $"
open_text:      db "OPEN $"
read_text:      db "READ $"
crlf:           db 13, 10, "$"
  times 1000h - ($ - $$) db 0
buffer:                                 ; 40000 bytes from here

MZ_SEGMENT code, 03009h
MZ_AT code, 0F000h
save_main:
  mov ax, seg_data
  reloc $-2
  mov ds, ax
  mov es, ax
  cld
  mov di, buffer
  mov cx, 40000
  mov al, 'S'
  rep stosb

  mov dx, save_name
  xor cx, cx
  mov ah, 3Ch
  int 21h
  mov bx, ax
  mov dx, buffer
  mov cx, 40000
  mov ah, 40h
  int 21h
  mov dx, save_text
  call report
  mov dx, buffer
  mov cx, 100
  mov ah, 40h
  int 21h
  mov dx, more_text
  call report
  mov ah, 3Eh
  int 21h
  call error_or_zero
  mov dx, close_text
  call report

  mov dx, big_name
  mov ax, 3D02h
  int 21h
  jc .not_opened
  mov bx, ax
  mov ah, 3Eh
  int 21h
  xor ax, ax
.not_opened:
  mov dx, open_text
  call report

  mov dx, big_name
  mov ax, 3D00h
  int 21h
  mov bx, ax
  mov dx, buffer
  mov cx, 40000
  mov ah, 3Fh
  int 21h
  mov dx, read_text
  call report
  mov ah, 3Eh
  int 21h

  mov ax, 4C00h
  int 21h

REPORT_ROUTINES

MZ_END code, save_main, stack, stack_top, 0
