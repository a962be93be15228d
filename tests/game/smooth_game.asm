; smooth_game.asm: a fake ZOLTA.EXE whose race frame is drawn the way the smooth
; renderer expects (the fake-game layout: code segment paragraph 3009h, data
; paragraph 124Ah). Every game frame (GAME_TICKS timer ticks) it moves the player's
; car 1280 units (40 pixels) to the right, the camera, the other two cars and one
; listed object, then draws the race window through the code points below.
;
; Code points (offsets in the code segment):
;   0011  the page word: A000h (the page drawn and shown)
;   02DA  frame drawing starts; city frames go on at 0356, freeway frames at 0342
;   0342  freeway snapshot point; draws, passes 0405 and ends at 03A1
;   0356  city snapshot point; draws and ends at 0374
;   0374, 03A1  RET (the end of a frame)
;   075F  the mirror is drawn (RET)
;   30C6  the memory-image point (RET)
;   6773  the horizon copy, called with AX = A400h, BP rows, SI, DI, DX page (RET)
;   BB72  counts its calls in the word at DS:0104 (a replay skips it)
;   BCFB  clears AL (a replay skips it: with DS:0100 set the drawing then loops forever)
;
; Data: the race window rows 0-99, columns 0-319 (DS:315A-3160); the car's x in its
; low word DS:2D35 (pixel = x / 32); DS:0102 horizon rows (0: no horizon copy);
; DS:0106 frames drawn. The window is drawn in colour 1, the car (rows 40-59, 16
; pixels wide, on whole bytes) in colour 12.

%include "game_layout.inc"

GAME_TICKS equ 6
%ifndef DRAW_PASSES
  %define DRAW_PASSES 1        ; the benchmark draws the window more often, as a busy game does
%endif

GAME_LAYOUT
signature:      db "SMOOTHGM"
MZ_AT data, 0100h
runaway:        db 0, 0
horizon_rows:   dw 0
skipped_calls:  dw 0
frames:         dw 0
last_tick:      dw 0
MZ_AT data, 2AD4h
freeway:        db 0
MZ_AT data, 2B87h
mirror_view:    dw 0
MZ_AT data, 2C71h
camera:         times 40 db 0
MZ_AT data, 2D33h
car0_record:    dw 0
car0:           times 40 db 0
MZ_AT data, 2F09h
car1:           times 40 db 0
MZ_AT data, 3065h
car2:           times 40 db 0
MZ_AT data, 315Ah
window:         dw 0, 99, 0, 319
MZ_AT data, 4000h
object_list:    dw 4100h, 0, 0FFFFh, 0
MZ_AT data, 4100h
object:         dw 0, 100, 200, 300, 10, 20
MZ_AT data, 8411h
freeway_paused: db 0
MZ_AT data, 0EF5Ah
object_table_a: dw 4000h
                times 24 dw 4008h
MZ_AT data, 0EF8Ch
object_table_b: times 25 dw 4008h
                dw 0FFFFh, 0

MZ_SEGMENT code, 03009h
MZ_AT code, 0011h
page_word:      dw 0A000h

MZ_AT code, 02DAh
draw_frame:
  cmp byte [freeway], 0
  jne .freeway
  jmp near city_point
.freeway:
  jmp near freeway_point

MZ_AT code, 0342h
freeway_point:
  call draw_body
  jmp near freeway_image

MZ_AT code, 0356h
city_point:
  call draw_body
  jmp near city_drawn

MZ_AT code, 0374h
city_drawn:
  ret

MZ_AT code, 03A1h
freeway_drawn:
  ret

MZ_AT code, 0405h
freeway_image:
  jmp near freeway_drawn

MZ_AT code, 075Fh
mirror_drawn:
  ret

MZ_AT code, 30C6h
memory_image:
  ret

MZ_AT code, 6773h
horizon_copy:
  ret

MZ_AT code, 0BB72h
skipped_a:
  inc word [skipped_calls]
  ret

MZ_AT code, 0BCFBh
skipped_b:
  xor al, al
  ret

MZ_AT code, 1000h
; Draws the window and the car on the page in the page word.
draw_body:
  mov es, [cs:page_word]
  cld
  mov dx, DRAW_PASSES
.pass:
  mov al, 1
  xor di, di
  mov cx, 100 * 40
  call fill
  dec dx
  jnz .pass
  mov ax, [car0]
  mov cl, 8                    ; 32 units a pixel, 8 pixels a byte
  shr ax, cl
  cmp ax, 38
  jbe .inside
  mov ax, 38
.inside:
  mov di, 40 * 40
  add di, ax
  mov bx, 20
.car_rows:
  mov al, 12
  mov cx, 2
  call fill
  add di, 40 - 2
  dec bx
  jnz .car_rows

  mov al, [runaway]
  call near skipped_b
  test al, al
.runaway:
  jnz .runaway
  call near skipped_a

  mov bp, [horizon_rows]
  test bp, bp
  jz .no_horizon
  mov ax, 0A400h
  mov si, 1234h
  mov di, 5678h
  mov dx, [cs:page_word]
  call near horizon_copy
.no_horizon:
  call near mirror_drawn
  call near memory_image
  inc word [frames]
  ret

; Writes CX bytes from ES:DI in colour AL through the set/reset registers.
fill:
  push ax
  push dx
  mov dx, 3CEh
  mov ah, al
  and ah, 0Fh
  xor al, al
  out dx, ax
  mov ax, 0F01h
  out dx, ax
  rep stosb
  mov ax, 0001h
  out dx, ax
  pop dx
  pop ax
  ret

; Adds BX to the word at DS:SI, wrapping back to 0 past 9600.
move_word:
  mov ax, [si]
  add ax, bx
  cmp ax, 9600
  jbe .keep
  xor ax, ax
.keep:
  mov [si], ax
  ret

MZ_AT code, 0F000h
smooth_main:
  mov ax, seg_data
  reloc $-2
  mov ds, ax
  mov ax, 000Dh
  int 10h
  xor ah, ah
  int 1Ah
  mov [last_tick], dx
.frame:
  call draw_frame
.wait:
  hlt
  xor ah, ah
  int 1Ah
  mov ax, dx
  sub ax, [last_tick]
  cmp ax, GAME_TICKS
  jb .wait
  mov [last_tick], dx
  mov bx, 1280
  mov si, car0
  call move_word
  mov si, camera
  call move_word
  mov si, car1
  call move_word
  mov bx, 64
  mov si, object + 2
  call move_word
  jmp .frame

MZ_END code, smooth_main, stack, stack_top, 0
