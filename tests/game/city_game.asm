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

%include "mz.inc"

cpu 286

MZ_HEADER 32

MZ_SEGMENT stack, 0100h
  times 1000h db 0
stack_top:

MZ_SEGMENT data, 0124Ah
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

.idle:
  mov ah, 01h
  int 16h
  jz .wait
  xor ah, ah
  int 16h
  cmp ah, 10h                  ; Q
  je .quit
.wait:
  hlt
  jmp .idle
.quit:
  mov ax, 4C00h
  int 21h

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

draw_city:
  push es
  mov ax, 0A000h
  mov es, ax
  mov dx, 3CEh
  mov ax, 0F01h                ; set/reset on every plane
  out dx, ax
  mov word [cur_x], 0
.x:
  mov word [cur_y], 0
.y:
  mov ax, [cur_x]              ; big tile 5 (x / 16) + y / 16
  shr ax, 4
  mov bx, 5
  mul bx
  mov bx, [cur_y]
  shr bx, 4
  add bx, ax
  shl bx, 1
  mov si, [map_words + bx]
  mov ax, [cur_x]              ; cell 16 (x mod 16) + y mod 16
  and ax, 15
  shl ax, 4
  mov bx, [cur_y]
  and bx, 15
  add ax, bx
  shl ax, 1
  add si, ax
  mov ah, [si]
  and ah, 0Fh
  mov dx, 3CEh
  xor al, al                   ; set/reset colour
  out dx, ax
  mov ah, 0F0h
  test byte [cur_y], 1
  jz .left
  mov ah, 0Fh
.left:
  mov al, 8                    ; bit mask
  out dx, ax
  mov ax, 79
  sub ax, [cur_x]
  mov bx, 80
  mul bx
  mov di, ax
  mov ax, [cur_y]
  shr ax, 1
  add di, ax
  mov al, [es:di]              ; load the latches, then write through the mask
  mov [es:di], al
  mov al, [es:di + 40]
  mov [es:di + 40], al
  inc word [cur_y]
  cmp word [cur_y], 80
  jb .y
  inc word [cur_x]
  cmp word [cur_x], 80
  jb .x
  mov dx, 3CEh
  mov ax, 0FF08h
  out dx, ax
  mov ax, 0001h
  out dx, ax
  pop es
  ret

MZ_END code, city_main, stack, stack_top, 0
