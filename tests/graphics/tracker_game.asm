; tracker_game.asm: the fake game with stand-ins for the 2D drawing routines that the
; draw tracker watches, the fonts and variables they read at their addresses, and a
; driver at 4009:E800 that a test starts directly: it calls the routines with their
; register arguments and then spins at `driver_done`.
;
; What the driver draws (page offsets of A000h):
;  - mode set (4009:8F00);
;  - "AB" with the 8x10 text routine (4009:88EB) at 0123h in colour 12;
;  - a fill (4009:88AF) at 0500h, 2 bytes x 3 rows, stride 80, colour 1Ch;
;  - the 320-pixel unpacker (51E9:0006) clearing 0550h, 1 byte x 1 row;
;  - a sprite through the one call site 4009:854C, 2 bytes x 2 rows at 1000h;
;  - a sprite called from elsewhere (ignored), 1 byte x 1 row at 2000h;
;  - "hi" with the 8x7 text routine (4009:5D55) at 0800h in colour 5;
;  - the patterned text (4009:F3E1) "Z" on row 1 (0A00h) + 3 in colour 9.

%include "fake_game.inc"

; The 8x10 font at linear 3187Eh (character 20h first): row r of character c is
; c XOR (r x 11h).
MZ_SEGMENT font10, 02187h
  times 0Eh db 0
%assign c 20h
%rep 96
  %assign r 0
  %rep 10
    db (c ^ (r * 11h)) & 0FFh
    %assign r r + 1
  %endrep
  %assign c c + 1
%endrep

; The 8x7 font at linear 337AEh, indexed by character: row r of index i is i + r.
MZ_SEGMENT font7, 0237Ah
  times 0Eh db 0
%assign i 0
%rep 128
  %assign r 0
  %rep 7
    db (i + r) & 0FFh
    %assign r r + 1
  %endrep
  %assign i i + 1
%endrep

; The box routine's row step at linear 22413h.
MZ_SEGMENT vars, 01241h
  times 3 db 0
  db 80

; The 320-pixel unpacker at 51E9:0006.
MZ_SEGMENT ovl, 041E9h
  times 6 db 0
unpack320:
  retf

MZ_AT data, 0200h
text_ab:        db "AB", 0
text_hi:        db "hi", 0
text_z:         db 1, "Z"
sprite_mask:    db 0Fh, 0F0h, 00h, 0FFh

MZ_AT data, 7763h
text_row_step:  db 80

; Variables of the code segment.
MZ_AT code, 7FA1h
sp_left:        db 0, 0, 0, 0
sp_right:       dw 7, 0, 0
sp_right_src:   dw 0, 0, 0
sp_src_skip:    dw 0
sp_dst_skip:    dw 78
sp_src:         dw 0
sp_dst:         dw 1000h
sp_width:       dw 2
sp_rows:        dw 2

MZ_AT code, 8DA9h
shown_seg:      dw 0A000h
draw_seg:       dw 0A000h

MZ_AT code, 8F4Ah
row_starts:     dw 0, 0A00h

MZ_AT code, 926Ah
half_width:     db 0
stride_extra:   db 40

MZ_AT code, 0E5FEh
pattern:        dw 0FF0Fh

; Stand-ins: each returns at once; the tracker's watch runs before it.
%macro STAND_IN 1
  MZ_AT code, %1
    ret
%endmacro
STAND_IN 5D55h
STAND_IN 7FE7h
STAND_IN 8285h
STAND_IN 82B1h
STAND_IN 858Fh
STAND_IN 8666h
STAND_IN 8820h
STAND_IN 884Bh
STAND_IN 886Eh
STAND_IN 88AFh
STAND_IN 88EBh
STAND_IN 8F00h
STAND_IN 8F25h
STAND_IN 0C9A5h
STAND_IN 0CD22h
STAND_IN 0E600h
STAND_IN 0F318h
STAND_IN 0F3E1h

; The sprite routine's one call site.
MZ_AT code, 854Ch
sprite_site:
  call 858Fh
  ret

MZ_AT code, 0E800h
driver:
  cli
  mov ax, seg_data
  reloc $-2
  mov ds, ax
  call 8F00h

  mov si, text_ab
  mov di, 0123h
  mov ah, 12
  call 88EBh

  mov ax, 0A000h
  mov di, 0500h
  mov bx, 021Ch
  mov bp, 3
  call 88AFh

  mov ax, 0A000h
  mov di, 0550h
  mov bx, 0100h
  mov bp, 1
  call_far ovl, unpack320

  mov si, sprite_mask
  call sprite_site
  mov word [cs:sp_dst], 2000h
  mov word [cs:sp_width], 1
  mov word [cs:sp_rows], 1
  call 858Fh

  mov si, text_hi
  mov dx, 0A000h
  mov di, 0800h
  mov ah, 5
  call 5D55h

  mov si, text_z
  mov bx, 1
  mov cx, 3
  mov ah, 9
  call 0F3E1h
driver_done:
  jmp driver_done

FAKE_GAME_END
