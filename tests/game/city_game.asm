; city_game.asm: a fake ZOLTA.EXE that builds a 5 x 5 city where the game keeps its map
; and passes its game-start point 4009:0025 twice, building the city afresh before each
; pass; then it draws the city's 80 x 80 cell types and idles until Q ends it. Laid out
; like the game: code segment paragraph 3009h, data segment paragraph 124Ah.
;
; The city it builds (the "original" of the tests):
;  - big tile t shows design t mod 12; ground 7 for tiles 0-19, 9 for tiles 20-24;
;    width and height words 5;
;  - cell c of design d: type 10h x d + 7, elevation c and 3.
; data:0008h counts the passes of the game-start point.
;
; The picture (EGA mode 0Dh): the cell at map coordinates (x, y) is 4 pixels wide at
; column 4y and 2 rows high at row 2 (79 - x), in colour type and 0Fh; the north is at
; the top, the west at the left.

%include "game_layout.inc"
%include "until_q.inc"

GAME_LAYOUT
signature:      db "CITYGAME"
passes:         dw 0
cur_x:          dw 0
cur_y:          dw 0

MZ_AT data, 8524h
map_words:      times 25 dw 0
map_ground:     times 25 db 0
map_width:      dw 0
map_height:     dw 0
map_designs:    times 12 * 512 db 0
cell_types:     times 256 dw 0

MZ_SEGMENT code, 03009h
MZ_AT code, 0025h
game_start:
  inc word [passes]
  ret

MZ_AT code, 0F000h
city_main:
  mov ax, seg_data
  reloc $-2
  mov ds, ax
  mov ax, 000Dh
  int 10h
  cld

  call build_city
  call game_start
  call build_city
  call game_start
  call draw_city

  UNTIL_Q

build_city:
  push es
  push ds
  pop es
  mov di, map_words
  xor bx, bx
.word:
  mov ax, bx
  xor dx, dx
  mov cx, 12
  div cx
  mov ax, dx
  shl ax, 9
  add ax, map_designs
  stosw
  inc bx
  cmp bx, 25
  jb .word
  mov al, 7
  mov cx, 20
  rep stosb
  mov al, 9
  mov cx, 5
  rep stosb
  mov ax, 5
  stosw
  stosw
  xor bx, bx
.design:
  xor cx, cx
.cell:
  mov al, bl
  shl al, 4
  or al, 7
  stosb
  mov al, cl
  and al, 3
  stosb
  inc cx
  cmp cx, 256
  jb .cell
  inc bx
  cmp bx, 12
  jb .design
  pop es
  ret

%include "city_picture.inc"

MZ_END code, city_main, stack, stack_top, 0
