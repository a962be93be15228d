; SERIAL_ECHO.EXE: raises DTR on COM2 (2F8h) at 9600 baud 8N1 and sends back every
; byte it receives; after 16 bytes it exits with code 0.
%include "mz.inc"
cpu 286
MZ_HEADER 4

MZ_SEGMENT data, 0010h
signature: db "SERIALRX"
count:     dw 0

MZ_SEGMENT stack, 0020h
  times 200h db 0

MZ_SEGMENT code, 0040h
start:
  mov ax, seg_data
  reloc $-2
  mov ds, ax
  mov dx, 2FBh
  mov al, 80h
  out dx, al
  mov dx, 2F8h
  mov al, 12
  out dx, al
  inc dx
  xor al, al
  out dx, al
  mov dx, 2FBh
  mov al, 03h
  out dx, al
  mov dx, 2FCh
  mov al, 01h
  out dx, al
next:
  mov dx, 2FDh
.wait_data:
  in al, dx
  test al, 01h
  jz .wait_data
  mov dx, 2F8h
  in al, dx
  mov bl, al
  mov dx, 2FDh
.wait_thre:
  in al, dx
  test al, 20h
  jz .wait_thre
  mov al, bl
  mov dx, 2F8h
  out dx, al
  inc word [count]
  cmp word [count], 16
  jb next
  ; let the last byte leave the shifter before exiting
  mov dx, 2FDh
.drain:
  in al, dx
  test al, 40h
  jz .drain
  mov ax, 4C00h
  int 21h

MZ_END code, start, stack, 200h, 0
