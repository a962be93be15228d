; art_game.asm: a fake ZOLTA.EXE for the end-to-end tests of the art substitution
; (laid out like the game: code segment paragraph 3009h, data segment 124Ah).
;
;  - EGA mode 0Eh (640x200), the default palette.
;  - SCREEN.RAW from the game folder: the four colour planes of a 640x200 picture, one
;    after the other (16000 bytes each), written to the page plane by plane.
;  - The game's own line: rows 60-67, columns 48-111, in colour 15.
;  - Then it waits for the end of the run.

%include "mz.inc"

cpu 286

MZ_HEADER 32

MZ_SEGMENT stack, 0100h
  times 1000h db 0
stack_top:

MZ_SEGMENT data, 0124Ah
signature:  db "ARTGAME", 0
file_name:  db "SCREEN.RAW", 0
buffer:     times 16000 db 0

MZ_SEGMENT code, 03009h
MZ_AT code, 0F000h
art_main:
  mov ax, seg_data
  reloc $-2
  mov ds, ax
  mov ax, 000Eh
  int 10h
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
  mov cx, 16000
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
  mov cx, 16000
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
  mov ax, bx
  mov cx, 80
  mul cx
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
