; A game-like DOS program for comparing emulators side by side: fixed-point
; transforms with IMUL and IDIV, table look-ups and memory operands, a near call
; per point with clipping branches, a REP MOVSW block copy per frame and an
; unsigned DIV checksum. No I/O: it runs a fixed number of frames, then exits
; with the low byte of its checksum as the exit code.
;
;   nasm -f bin -I tests/fixtures/ -o SIDE.EXE bench/side_workload.asm
; runs FRAMES frames (nasm -DFRAMES=n to change it); -DEMPTY makes a program that
; exits at once, to time an emulator's own start-up and exit.
cpu 286
%include "mz.inc"

%ifndef FRAMES
%define FRAMES 60000
%endif

MZ_HEADER 2
MZ_SEGMENT code, 0

start:
%ifdef EMPTY                  ; the start-up yardstick: exits at once
  mov ax, 4C00h
  int 21h
%endif
  mov ax, cs
  mov ds, ax
  mov es, ax
  cld
  mov word [frames], FRAMES

frame:
  ; transform and project every point into the frame buffer
  mov si, points
  mov cx, POINT_COUNT
  xor bp, bp
.point:
  push cx
  mov ax, [si]                ; x * cos - z * sin, 8.8 fixed point
  imul word [cos_a]
  mov bx, ax
  mov cx, dx
  mov ax, [si + 4]
  imul word [sin_a]
  sub bx, ax
  sbb cx, dx
  mov al, bh                  ; >> 8
  mov ah, cl
  mov di, ax                  ; DI = rotated x
  mov ax, [si + 4]            ; z' = x * sin + z * cos
  imul word [cos_a]
  mov bx, ax
  mov cx, dx
  mov ax, [si]
  imul word [sin_a]
  add bx, ax
  adc cx, dx
  mov al, bh
  mov ah, cl
  add ax, 400                 ; push the scene away from the eye
  cmp ax, 16
  jge .in_front
  mov ax, 16
.in_front:
  mov cx, ax
  mov ax, di
  mov bx, 256
  imul bx
  idiv cx                     ; screen x = x' * 256 / z'
  add ax, 160
  mov bx, ax
  mov ax, [si + 2]
  mov dx, 256
  imul dx
  idiv cx                     ; screen y = y * 256 / z'
  add ax, 100
  call plot
  add si, 6
  pop cx
  dec cx
  jnz .point

  ; turn the scene: next angle from the tables
  mov bx, [angle]
  inc bx
  and bx, 63
  mov [angle], bx
  shl bx, 1
  mov ax, [sines + bx]
  mov [sin_a], ax
  add bx, 32
  and bx, 127
  mov ax, [sines + bx]
  mov [cos_a], ax

  ; present: copy the frame buffer to the back buffer
  mov si, buffer
  mov di, back
  mov cx, BUFFER_BYTES / 2
  rep movsw

  ; checksum a stretch of the back buffer with unsigned divisions
  mov si, back + 960          ; the middle rows
  mov cx, 8
.sum:
  lodsw
  xor dx, dx
  mov bx, 251
  div bx
  add [checksum], dx
  loop .sum

  dec word [frames]
  jz .done
  jmp frame
.done:

  mov al, [checksum]
  mov ah, 4Ch
  int 21h

; AX = y, BX = x: plots a dot into the frame buffer when it is on screen
plot:
  cmp bx, 0
  jl .off
  cmp bx, 319
  jg .off
  cmp ax, 0
  jl .off
  cmp ax, 199
  jg .off
  shr ax, 1                   ; a quarter-size buffer: 160 x 100 dots, 1 bit each
  mov dx, 20
  mul dx
  shr bx, 1
  mov cx, bx
  shr bx, 1
  shr bx, 1
  shr bx, 1
  add bx, ax
  and cl, 7
  mov al, 80h
  shr al, cl
  xor [buffer + bx], al
  inc word [plotted]
  ret
.off:
  inc word [clipped]
  ret

align 2
frames:   dw 0
angle:    dw 0
sin_a:    dw 0
cos_a:    dw 256
checksum: dw 0
plotted:  dw 0
clipped:  dw 0

POINT_COUNT equ 96
points:                       ; x, y, z
%assign i 0
%rep POINT_COUNT
  dw (i * 37) % 300 - 150, (i * 53) % 180 - 90, (i * 71) % 300 - 150
%assign i i + 1
%endrep

sines:                        ; 256 * sin(2 pi i / 64)
  dw 0, 25, 50, 74, 98, 121, 142, 162, 181, 198, 213, 226, 237, 245, 251, 255
  dw 256, 255, 251, 245, 237, 226, 213, 198, 181, 162, 142, 121, 98, 74, 50, 25
  dw 0, -25, -50, -74, -98, -121, -142, -162, -181, -198, -213, -226, -237, -245, -251, -255
  dw -256, -255, -251, -245, -237, -226, -213, -198, -181, -162, -142, -121, -98, -74, -50, -25

BUFFER_BYTES equ 2000
buffer: times BUFFER_BYTES db 0
back:   times BUFFER_BYTES db 0

MZ_END code, start, code, 0FFFEh, 1000h
