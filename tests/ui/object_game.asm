; object_game.asm: a fake ZOLTA.EXE for the object editor's start-up: the city of
; city_game.inc (whose model table at 345A:6FF8, linear 3B598h, holds models 0 and 1
; and an empty entry 2) with a model of its own in slot 3, and the start point.
;
;  - Slot 3: the reference frame and vertex 4 at (10, -20, 30), vertex 5 at (-10, -20,
;    30), vertex 6 at (0, -40, 30); one filled triangle (flags 0001h, colour 3) on 4, 5,
;    6 in every octant's order. Its header and data sit at 7400h, past the 100 table
;    entries (up to 7317h) that the Enhanced view reads.
;  - Cell type 4: city_const in its second entry list (list 0 empty); the cells (0, 2)
;    and (0, 3) of big tile 0 get it, so the city's second lists name city_model (type
;    1), city_caller (type 2) and city_const (type 4).
;  - Main (4009:F000): DS = data, the cell type and cells above, then the start point
;    4009:0025 (linear 400B5h, a bare RET) once, then HLT for ever.

%include "game_layout.inc"

GAME_LAYOUT
signature:      db "OBJGAME!"
MZ_AT data, 0E600h
object_type4:   db 0, 0
                dw 0FFFFh
                dw city_const, 0, 0, 0
                dw 0FFFFh

MZ_SEGMENT code, 03009h
MZ_AT code, 0025h
start_point:
  ret

%include "city_game.inc"

MZ_AT models, 7010h
  dw slot3_header, 0, slot3_header, 0          ; slot 3
MZ_AT models, 7400h
slot3_header:
  dw seg_models
  reloc $-2
  dw 7, slot3_vertices, slot3_orders
slot3_vertices:
  dw 0, 0, 0,  -50, 0, 0,  0, 0, 50,  0, 50, 0
  dw 10, -20, 30,  -10, -20, 30,  0, -40, 30
slot3_face:
  dw 0001h
  db 3, 0
  dw 3, 4 * 4, 5 * 4, 6 * 4, 4 * 4
  dw 0FFFFh
slot3_orders:
  times 8 dw slot3_list
slot3_list:
  dw 0FFFFh, slot3_face, 0FFFFh

MZ_AT code, 0F000h
object_main:
  mov ax, seg_data
  reloc $-2
  mov ds, ax
  mov word [9D73h + 2 * 4], object_type4
  mov byte [0D000h + 2 * 2], 4
  mov byte [0D000h + 3 * 2], 4
  call start_point
  sti
.idle:
  hlt
  jmp .idle

MZ_END code, object_main, stack, stack_top, 0
