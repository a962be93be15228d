; A game-like instruction mix for the CPU benchmark: a loop that transforms and
; projects points in fixed point, draws into a buffer, and calls small routines.
; It runs forever; the 32-bit count of finished outer passes is kept at DS:0000.
bits 16
org 0

  mov ax, cs
  mov ds, ax
  mov es, ax
  mov ax, 0x3000
  mov ss, ax
  mov sp, 0xFFFE
  xor ax, ax
  mov [passes], ax
  mov [passes + 2], ax

outer:
  mov cx, 32
  mov si, points
  mov di, screen
  xor bp, bp
point:
  lodsw                       ; x
  mov bx, ax
  lodsw                       ; z
  push cx
  mov cx, ax
  mov ax, bx
  imul word [scale]           ; x * scale
  mov bx, dx
  sar bx, 1
  rcr ax, 1
  add ax, [bp + center]
  cmp cx, 0
  jge .near
  neg cx
.near:
  inc cx
  cwd
  idiv cx                     ; project
  mov bx, ax
  and bx, 0x3F
  shl bx, 1
  mov dx, [table + bx]
  call plot
  pop cx
  test cl, 1
  jz .even
  add bp, 2
  and bp, 6
.even:
  loop point

  ; clear a short run of the buffer, then compare two blocks
  push di
  mov di, screen
  mov cx, 16
  xor ax, ax
  cld
  rep stosw
  mov si, points
  mov di, table
  mov cx, 8
  repe cmpsw
  pop di

  add word [passes], 1
  adc word [passes + 2], 0
  jmp outer

plot:                         ; DX = value, DI = cursor
  mov al, dl
  xor al, dh
  mov [es:di], al
  inc di
  cmp di, screen + 256
  jb .ok
  mov di, screen
.ok:
  ret

align 2
passes: dw 0, 0
scale:  dw 181
center: dw 160, 100, 80, 40
points:
%assign i 0
%rep 64
  dw (i * 37) % 200 - 100, (i * 53) % 150 - 20
%assign i i + 1
%endrep
table:
%assign i 0
%rep 64
  dw (i * 1021) % 65536
%assign i i + 1
%endrep
screen: times 256 db 0
  dw passes                   ; where the benchmark finds the pass counter
