; map_game.asm: a fake ZOLTA.EXE for the map editor: the Enhanced view's stand-ins and
; cell types of city_game.inc over a 5 x 5 city of its own at the game's map addresses
; (DS:8524-9D72, linear 2A9C4h-2C212h). It passes its game-start point 4009:0025 (linear
; 400B5h), where an installed map is written, then writes the map area DS:8524-9D72 as
; it stands into MAP.BIN in the save folder, draws the 80 x 80 cell types (city_picture.inc)
; and idles until Q ends it.
;
; Its city (the "original" of the tests):
;  - big tile t shows design t mod 12 (design 0 is shared by tiles 0, 12 and 24);
;    ground 7 for tiles 0-19, 9 for tiles 20-24;
;  - cell c of design d: type (c + d) mod 4 when c is below 128, else 1; height c mod 3.

%define CITY_OWN_MAP
%include "fake_game.inc"
%include "until_q.inc"
%include "city_game.inc"

MZ_AT data, 0C800h
cur_x:          dw 0
cur_y:          dw 0
map_file:       db "MAP.BIN", 0

MZ_AT data, 8524h
map_words:
%assign t 0
%rep 25
  dw 8573h + 200h * (t % 12)
%assign t t + 1
%endrep
map_ground:
  times 20 db 7
  times 5 db 9
map_width:      dw 5
map_height:     dw 5
map_designs:
%assign d 0
%rep 12
%assign c 0
%rep 256
%if c < 128
  db (c + d) % 4
%else
  db 1
%endif
  db c % 3
%assign c c + 1
%endrep
%assign d d + 1
%endrep

MZ_AT code, 0025h
game_start:
  ret

MZ_AT code, 0E000h
map_main:
  mov ax, seg_data
  reloc $-2
  mov ds, ax
  mov ax, 000Dh
  int 10h
  cld
  call game_start
  mov dx, map_file
  xor cx, cx
  mov ah, 3Ch
  int 21h
  jc .drawn
  mov bx, ax
  mov dx, map_words
  mov cx, 9D73h - 8524h
  mov ah, 40h
  int 21h
  mov ah, 3Eh
  int 21h
.drawn:
  call draw_city
  UNTIL_Q

%include "city_picture.inc"

  MZ_END code, map_main, stack, stack_top, 0
