; nofreeway_game.asm: a fake ZOLTA.EXE with the game's road lists, route lists and records,
; rule tables and stand-ins at the code points the no-freeway mode watches. Laid out like
; the game: code segment paragraph 3009h (4009h), data segment paragraph 124Ah (224Ah).
;
; Run as a program it builds the city of city_game.asm (cell c of design d: type
; 10h d + 7), passes its game-start point 4009:0025, draws the 80 x 80 cell types (the cell
; (x, y) 4 pixels wide at column 4y, 2 rows high at row 2 (79 - x), colour type and 0Fh)
; and then two traffic cars through 4009:3382, each as a white (15) cell:
;   car 1 on road EB56h (group A) in cell (10, 5), big tile 0, cell index A5h;
;   car 2 on road EF06h in cell (12, 7), big tile 0, cell index C7h.
; It then idles until Q ends it.
;
; The stand-ins, called by the tests with a return to 4009:E800 (a jump to itself):
;   each watched point writes 1 to data:0010h (trace) and returns, each place a watch
;   resumes at writes 2; BF22h, 33AEh, 348Eh and D971h store AX at data:0012h, 1257h
;   stores BP at data:0014h;
;   the traffic pass BCFBh: BX = road list of big tile [843Ah] / 2, stored at EF50h and
;   EF4Ch; BD10h: the next entry (road word in SI), to BDABh at FFFFh; BD24h logs the pair
;   (SI, [843Ah]) at data:0100h + [0016h], BX += 4 and back to BD10h; BDABh returns.

%include "game_layout.inc"
%include "until_q.inc"

GAME_LAYOUT
signature:      db "NOFWGAME"
MZ_AT data, 0010h
trace:          dw 0
seen_ax:        dw 0
seen_bp:        dw 0
log_ptr:        dw 0
cur_x:          dw 0
cur_y:          dw 0
car_x:          dw 0
car_y:          dw 0

MZ_AT data, 0100h
log:            times 300h db 0

MZ_AT data, 0400h
rules:          times 256 db 0FFh

; Route lists: road word and key; blocks of three list offsets.
MZ_AT data, 0600h
route_list:     dw 0F852h, 1, 0F852h, 2, 0F9E2h, 3, 0F9A2h, 0, 0F94Eh, 2, 0F8A4h, 1, 0F8EEh, 1, 0FFFFh
no_routes:      dw 0FFFFh
route_block:    dw route_list, no_routes, no_routes
other_block:    dw no_routes, no_routes, no_routes

MZ_AT data, 2CC9h
cell_index:     db 0
MZ_AT data, 2F0Ah
opp_cell_x:     db 0, 0
opp_cell_y:     db 0
MZ_AT data, 2F2Bh
opp_tile_x:     dw 0
opp_tile_y:     dw 0
MZ_AT data, 3556h
draw_tile:      dw 0FFFFh

MZ_AT data, 843Ah
pass_tile:      dw 0

MZ_AT data, 8524h
map_words:      times 25 dw 0
map_ground:     times 25 db 0
map_width:      dw 0
map_height:     dw 0
map_designs:    times 12 * 512 db 0
cell_types:     times 256 dw 0

MZ_AT data, 0D2AEh
rule_tables:    times 25 dw rules

MZ_AT data, 0EF4Ch
pass_words:     dw 0, 0, 0
MZ_AT data, 0EF5Ah
tile_lists:     times 8 dw 0F01Eh
                dw 0F0E6h                  ; big tile 8
                dw 0F01Eh
                dw 0F0B0h                  ; big tile 10
                times 4 dw 0F01Eh
                dw 0EFBEh                  ; big tile 15
                times 9 dw 0F01Eh
MZ_AT data, 0EFA0h
list_word:      dw 0EFBEh
MZ_AT data, 0EFBEh
                dw 0E928h, 9, 0FFFFh
MZ_AT data, 0F002h
                dw 0, 0
MZ_AT data, 0F01Eh
city_list:      dw 0E8E8h, 1, 0EF06h, 2, 0EB28h, 3, 0ED68h, 4, 0FFFFh
MZ_AT data, 0F0B0h
bay_tile_list:  dw 0EB28h, 5, 0E908h, 6, 0FFFFh
MZ_AT data, 0F0C0h
%assign k 0
%rep 9
                dw 0EB56h + 46 * k, 100h + k
%assign k k + 1
%endrep
                dw 0FFFFh
MZ_AT data, 0F0E6h
bay_road_list:  dw 0ED68h, 7, 0ED96h, 8, 0FFFFh
MZ_AT data, 0F0F6h
%assign k 0
%rep 9
                dw 0ED68h + 46 * k, 200h + k
%assign k k + 1
%endrep
                dw 0FFFFh

MZ_AT data, 0F7B8h
route_blocks:   dw route_block, other_block, other_block, other_block
route_counter:  dw 0

; Route records at the legs' road words: four header words, two points, FFFFh.
%macro ROUTE 1
MZ_AT data, %1
  dw %1, 1, 2, 3, 100, 200, 300, 400, 0FFFFh
%endmacro
ROUTE 0F852h
ROUTE 0F8A4h
ROUTE 0F8EEh
ROUTE 0F94Eh
ROUTE 0F9A2h
ROUTE 0F9E2h

MZ_SEGMENT code, 03009h
MZ_AT code, 0025h
game_start:
  ret

%macro MARK 2
MZ_AT code, %1
  mov word [trace], %2
  ret
%endmacro
%macro KEEP 2
MZ_AT code, %1
  mov [%2], ax
  ret
%endmacro

MARK 10C3h, 1
MARK 10DBh, 2
MARK 1153h, 1
MARK 1174h, 2
MZ_AT code, 1257h
  mov [seen_bp], bp
  ret
MARK 1A12h, 1
MARK 1D1Bh, 2
MZ_AT code, 3382h
  call draw_car
  mov word [trace], 1
  ret
MARK 3391h, 2
KEEP 33AEh, seen_ax
MARK 3414h, 1
MARK 341Dh, 2
KEEP 348Eh, seen_ax
MARK 34FCh, 1
MARK 3515h, 2
MARK 3531h, 1
MARK 353Bh, 2

MZ_AT code, 0BCFBh
pass_start:
  mov bx, [pass_tile]
  mov bx, [tile_lists + bx]
  mov [0EF50h], bx
  mov [0EF4Ch], bx
  jmp pass_next
MZ_AT code, 0BD10h
pass_next:
  mov si, [bx]
  cmp si, 0FFFFh
  jne .entry
  jmp pass_end
.entry:
  jmp pass_entry
MZ_AT code, 0BD24h
pass_entry:
  mov di, [log_ptr]
  mov [log + di], si
  mov ax, [pass_tile]
  mov [log + 2 + di], ax
  add word [log_ptr], 4
  add bx, 4
  jmp pass_next
MZ_AT code, 0BDABh
pass_end:
  ret

KEEP 0BF22h, seen_ax
MARK 0D95Bh, 1
MARK 0D965h, 2
KEEP 0D971h, seen_ax

MZ_AT code, 0E800h
stop_here:
  jmp stop_here

MZ_AT code, 0F000h
main:
  mov ax, seg_data
  reloc $-2
  mov ds, ax
  mov ax, 000Dh
  int 10h
  cld

  call build_city
  call game_start
  call draw_city
  mov word [car_x], 10
  mov word [car_y], 5
  mov word [draw_tile], 0
  mov byte [cell_index], 0A5h
  mov si, 0EB56h
  call 3382h
  mov word [car_x], 12
  mov word [car_y], 7
  mov byte [cell_index], 0C7h
  mov si, 0EF06h
  call 3382h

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

draw_city:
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
  call plot_cell
  inc word [cur_y]
  cmp word [cur_y], 80
  jb .y
  inc word [cur_x]
  cmp word [cur_x], 80
  jb .x
  ret

draw_car:
  push ax
  push si
  mov ax, [car_x]
  mov [cur_x], ax
  mov ax, [car_y]
  mov [cur_y], ax
  mov ah, 0Fh
  call plot_cell
  pop si
  pop ax
  ret

; The cell (cur_x, cur_y) in colour AH and 0Fh.
plot_cell:
  push es
  push di
  push dx
  push bx
  mov bx, 0A000h
  mov es, bx
  mov dx, 3CEh
  mov al, 1                    ; set/reset on every plane
  push ax
  mov ax, 0F01h
  out dx, ax
  pop ax
  and ah, 0Fh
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
  mov dx, 3CEh
  mov ax, 0FF08h
  out dx, ax
  mov ax, 0001h
  out dx, ax
  pop bx
  pop dx
  pop di
  pop es
  ret

MZ_END code, main, stack, stack_top, 0
