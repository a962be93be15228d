; model_game.asm: a fake ZOLTA.EXE with the game's model table, for the object-model
; tests and the program's run with an object pack. Laid out like the fake game (code
; segment paragraph 3009h, data paragraph 124Ah), with the model segment at paragraph
; 245Ah of the load module (segment 345Ah when loaded at 1000h).
;
; Model segment:
;  - the table at 6FF8h: 59 entries of four words (header, 0, header, 0). Slot 2 (20
;    vertices), slot 4 (30) and slot 14 (40) hold models; slot 1 is 0, slot 6 FFFFh,
;    slot 7's header has segment 0; the rest are 0.
;  - slot 14's data begins at 71D0h, right after the table; the others' at 7400h up.
;  - headers at 7300h (slot 14), 7308h (slot 2), 7310h (slot 4), 7318h (slot 7); their
;    segment words are relocated.
;  Each model: the reference frame, then vertex i at (10i, -i, 3i); one filled triangle
;  (flags 0001h, colour = the slot, outline 0) on vertices 4, 5, 6; every octant's order
;  lists it after an FFFFh marker.
;
; Code segment:
;  - 0025h: the start point, a bare RET; the main program calls it twice.
;  - 1230h: an object routine that draws its own bar: colour 13, 25 rows.
;  - B9E6h: draws model AX: a bar in colour AX mod 16, as many rows as its header's
;    vertex count; nothing for an empty entry or a header of segment 0.
;  - F000h: main: EGA mode 0Dh, the start point twice, then every timer tick the bars
;    of slots 2, 4 and 14 and the object routine, at byte columns 2, 6, 10 and 14 from
;    row 20 down (16 pixels wide). Q (scan code 10h) ends the game.

%include "game_layout.inc"

; A wrapper may name a header for slot 1 (KIT_SLOT1, for instance slot2_header) before
; including this file; by default slot 1 is empty. KIT_START_PASSES, when defined, is how
; many times main calls the start point instead of twice.
%ifndef KIT_SLOT1
  %define KIT_SLOT1 0
%endif

BAR_TOP equ 20

GAME_LAYOUT
signature:      db "MODELGAM"
  times 100h - ($ - $$) db 0
bar_column:     dw 0

MZ_SEGMENT code, 03009h
MZ_SEGMENT models, 0245Ah

; KIT_MODEL name, vertex count, colour: vertex list, face, order table and order list.
%macro KIT_MODEL 3
%1_vertices:
  dw 0, 0, 0, -50, 0, 0, 0, 0, 50, 0, 50, 0
  %assign kit_i 4
  %rep %2 - 4
    dw kit_i * 10, -kit_i, kit_i * 3
    %assign kit_i kit_i + 1
  %endrep
%1_face:
  dw 0001h
  db %3, 0
  dw 3, 4 * 4, 5 * 4, 6 * 4, 4 * 4
  dw 0FFFFh
%1_orders:
  times 8 dw %1_list
%1_list:
  dw 0FFFFh, %1_face, 0FFFFh
%endmacro

; KIT_HEADER name, vertex count
%macro KIT_HEADER 2
%1_header:
  dw seg_models
  reloc $-2
  dw %2, %1_vertices, %1_orders
%endmacro

%macro KIT_ENTRY 1
  dw %1, 0, %1, 0
%endmacro

MZ_AT models, 06FF8h
model_table:
  KIT_ENTRY 0                   ; 0
  KIT_ENTRY KIT_SLOT1           ; 1: empty unless a wrapper names a header
  KIT_ENTRY slot2_header        ; 2
  KIT_ENTRY 0                   ; 3
  KIT_ENTRY slot4_header        ; 4
  KIT_ENTRY 0                   ; 5
  KIT_ENTRY 0FFFFh              ; 6: no model
  KIT_ENTRY slot7_header        ; 7: a header of segment 0
  %rep 6                        ; 8-13
    KIT_ENTRY 0
  %endrep
  KIT_ENTRY slot14_header       ; 14
  %rep 59 - 15                  ; 15-58
    KIT_ENTRY 0
  %endrep
table_end:
  KIT_MODEL slot14, 40, 14      ; at 71D0h

MZ_AT models, 07300h
  KIT_HEADER slot14, 40
  KIT_HEADER slot2, 20
  KIT_HEADER slot4, 30
slot7_header:
  dw 0, 20, 7400h, 7400h

MZ_AT models, 07400h
  KIT_MODEL slot2, 20, 2
  KIT_MODEL slot4, 30, 4

MZ_AT code, 00025h
start_point:
  ret

MZ_AT code, 01230h
object_routine:
  push ax
  push cx
  mov al, 13
  mov cx, 25
  call bar
  pop cx
  pop ax
  ret

MZ_AT code, 0B9E6h
draw_model:
  push ax
  push bx
  push cx
  push ds
  mov bx, seg_models
  reloc $-2
  mov ds, bx
  mov bx, ax
  shl bx, 3
  mov bx, [bx + 6FF8h]          ; the header
  test bx, bx
  jz .done
  cmp bx, 0FFFFh
  je .done
  cmp word [bx], 0
  je .done
  mov cx, [bx + 2]              ; vertex count: the bar's rows
  and al, 0Fh
  call bar
.done:
  pop ds
  pop cx
  pop bx
  pop ax
  ret

; A 16-pixel bar of CX rows in colour AL from row BAR_TOP at the byte column in
; data:bar_column, through the set/reset registers.
bar:
  push ax
  push cx
  push dx
  push di
  push ds
  push es
  mov dx, seg_data
  reloc $-2
  mov ds, dx
  mov di, [bar_column]
  add di, BAR_TOP * 40
  mov dx, 0A000h
  mov es, dx
  mov dx, 3CEh
  mov ah, al
  xor al, al                    ; index 0: set/reset
  out dx, ax
  mov ax, 0F01h                 ; index 1: set/reset on every plane
  out dx, ax
  cld
.row:
  stosb
  stosb
  add di, 40 - 2
  loop .row
  mov ax, 0001h
  out dx, ax
  pop es
  pop ds
  pop di
  pop dx
  pop cx
  pop ax
  ret

MZ_AT code, 0F000h
model_main:
  mov ax, seg_data
  reloc $-2
  mov ds, ax
  mov ax, 000Dh
  int 10h
%ifdef KIT_START_PASSES
  mov cx, KIT_START_PASSES
.pass:
  call start_point
  loop .pass
%else
  call start_point
  call start_point
%endif
%ifdef KIT_DUMP
  call dump_memory
%endif

.frame:
  mov word [bar_column], 2
  mov ax, 2
  call draw_model
  mov word [bar_column], 6
  mov ax, 4
  call draw_model
  mov word [bar_column], 10
  mov ax, 14
  call draw_model
  mov word [bar_column], 14
  call object_routine

  mov ah, 01h                   ; a key waiting?
  int 16h
  jz .idle
  xor ah, ah
  int 16h
  cmp ah, 10h
  je .quit
.idle:
  hlt
  jmp .frame

.quit:
  mov ax, 4C00h
  int 21h

%ifdef KIT_DUMP
; Writes the whole first megabyte, as the game holds it past its start point, to
; MEMORY.BIN in the current folder (the save folder): sixteen 64 KB segments in halves.
dump_memory:
  push ds
  mov dx, dump_name
  mov ax, cs
  mov ds, ax
  xor cx, cx
  mov ah, 3Ch
  int 21h
  jc .done
  mov bx, ax
  xor si, si                    ; the segment written
.segment:
  mov ds, si
  xor dx, dx
  mov cx, 8000h
  mov ah, 40h
  int 21h
  mov dx, 8000h
  mov cx, 8000h
  mov ah, 40h
  int 21h
  add si, 1000h
  jnz .segment
  mov ah, 3Eh
  int 21h
.done:
  pop ds
  ret
dump_name: db "MEMORY.BIN", 0
%endif

MZ_END code, model_main, stack, stack_top, 0
