; SERIAL_SENDER.EXE: raises DTR on COM1 (3F8h) at 9600 baud 8N1, sends the 16 bytes
; of `message` one by one as the holding register empties, reads back 16 echoed
; bytes into `echo`, stores the BIOS tick count before and after in `ticks`, and
; exits with code 0 (or 1 when no echo came within about 5 s of ticks).
%include "mz.inc"
cpu 286
MZ_HEADER 4

MZ_SEGMENT data, 0010h
signature: db "SERIALTX"
message:   db "ZOLTA! 2026 link"
echo:      times 16 db 0
ticks:     dw 0, 0

MZ_SEGMENT stack, 0020h
  times 200h db 0

MZ_SEGMENT code, 0040h
start:
  mov ax, seg_data
  reloc $-2
  mov ds, ax
  mov dx, 3FBh
  mov al, 80h           ; divisor latch
  out dx, al
  mov dx, 3F8h
  mov al, 12            ; 9600 baud
  out dx, al
  inc dx
  xor al, al
  out dx, al
  mov dx, 3FBh
  mov al, 03h           ; 8N1
  out dx, al
  mov dx, 3FCh
  mov al, 01h           ; DTR
  out dx, al
  xor ah, ah
  int 1Ah
  mov [ticks], dx

  xor si, si
send_next:
  mov dx, 3FDh
.wait_thre:
  in al, dx
  test al, 20h
  jz .wait_thre
  mov al, [message + si]
  mov dx, 3F8h
  out dx, al
  inc si
  cmp si, 16
  jb send_next

  xor di, di
receive_next:
.wait_data:
  mov dx, 3FDh
  in al, dx
  test al, 01h
  jnz .got
  xor ah, ah
  int 1Ah
  sub dx, [ticks]
  cmp dx, 91
  jb .wait_data
  mov ax, 4C01h
  int 21h
.got:
  mov dx, 3F8h
  in al, dx
  mov [echo + di], al
  inc di
  cmp di, 16
  jb receive_next

  xor ah, ah
  int 1Ah
  mov [ticks + 2], dx
  mov ax, 4C00h
  int 21h

MZ_END code, start, stack, 200h, 0
