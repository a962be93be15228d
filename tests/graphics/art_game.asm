; art_game.asm: a fake ZOLTA.EXE for the end-to-end tests of the art substitution
; (laid out like the game: code segment paragraph 3009h, data segment 124Ah).
;
;  - EGA mode 0Eh (640x200), the default palette; with DASH.BIN in the game folder,
;    mode 0Dh (320x200), and DASH.BIN (a packed dashboard, up to 16000 bytes) copied
;    to 1010:0000, 256 bytes into the program image, where the game keeps its own.
;  - SCREEN.RAW from the game folder: the four colour planes of the picture, one
;    after the other (16000 or 8000 bytes each), written to the page plane by plane.
;  - The game's own line: rows 60-67, columns 48-111, in colour 15.
;  - Then it waits for the end of the run.

%include "game_layout.inc"

GAME_LAYOUT
signature:  db "ARTGAME", 0
file_name:  db "SCREEN.RAW", 0
dash_name:  db "DASH.BIN", 0
plane_size: dw 16000
buffer:     times 16000 db 0

MZ_SEGMENT code, 03009h
MZ_AT code, 0F000h
art_main:
  mov ax, seg_data
  reloc $-2
  mov ds, ax
  mov ax, 3D00h                ; DASH.BIN: the race's dashboard
  mov dx, dash_name
  int 21h
  jc .wide
  mov bx, ax
  push ds
  mov ax, 1010h
  mov ds, ax
  mov ah, 3Fh
  mov cx, 16000
  xor dx, dx
  int 21h
  pop ds
  mov ah, 3Eh
  int 21h
  mov word [plane_size], 8000
  mov ax, 000Dh
  int 10h
  jmp .screen
.wide:
  mov ax, 000Eh
  int 10h
.screen:
  mov ax, 0A000h
  mov es, ax
  cld

  mov ax, 3D00h                ; open SCREEN.RAW
  mov dx, file_name
  int 21h
  jc .line
  mov bx, ax
  mov bp, 1                    ; plane bit
.plane:
  mov ah, 3Fh
  mov cx, [plane_size]
  mov dx, buffer
  int 21h
  jc .close
  push bx
  mov dx, 3C4h                 ; sequencer map mask: this plane only
  mov ax, bp
  mov ah, al
  mov al, 2
  out dx, ax
  mov si, buffer
  xor di, di
  mov cx, [plane_size]
  rep movsb
  pop bx
  shl bp, 1
  cmp bp, 16
  jb .plane
.close:
  mov dx, 3C4h
  mov ax, 0F02h                ; every plane again
  out dx, ax
  mov ah, 3Eh
  int 21h

.line:
  mov dx, 3CEh
  mov ax, 0F00h                ; set/reset: colour 15
  out dx, ax
  mov ax, 0F01h                ; on every plane
  out dx, ax
  mov bx, 60
.row:
  mov ax, [plane_size]         ; bytes per row: plane size / 200
  push dx
  xor dx, dx
  mov cx, 200
  div cx
  mul bx
  pop dx
  add ax, 6
  mov di, ax
  mov cx, 8
  rep stosb
  inc bx
  cmp bx, 68
  jb .row
  mov ax, 0001h
  out dx, ax

.wait:
  hlt
  jmp .wait

MZ_END code, art_main, stack, stack_top, 0
