; extras_game.asm: a fake ZOLTA.EXE with stand-ins at the points the menu car and the
; shown-frame tracker watch (code segment paragraph 3009h, data segment paragraph
; 124Ah, as in the fake game). Each stand-in is a bare RET; the test sets the data the
; watches read and asks for a sequence through the command word at DS:0100, which the
; main loop runs at the next timer tick and then clears:
;   1: a frame: 4009:036E (state copied), 4009:0546 (frame shown)
;   2: a frame with the mirror: 036E, 0666 (mirror drawn), 0546
;   3: a frame shown without a copy: 0546 only
;   4: the menu car shown (E074), 5: hidden (E0E2)
;   6: a car shot: AX = the word at DS:0102, then E470 (model), B7DD (vertices), E476 (done)
;   7: a shot without its vertices: E470, E476
;   8: the menu from now on: every tick the car shown and a shot
; DS:0104 counts the commands run.
; Model 5 is a car of the reference frame and a roof quad (vertices 4-7) in colour 0Ch;
; the shot data at the start shows the quad facing the camera at depth 400, 120 x 60
; units, centred at (212, 150) on the screen.

%include "game_layout.inc"

GAME_LAYOUT
signature:      db "EXTRAGAM"
  times 100h - ($ - $$) db 0
command:        dw 0
car_model:      dw 0
commands_run:   dw 0
menu_on:        dw 0
MZ_AT data, 266Eh
shot_vertices:  dw 0, 0, 400, -50, 0, 400, 0, 0, 450, 0, 50, 400
                dw -60, -30, 400, 60, -30, 400, 60, 30, 400, -60, 30, 400
MZ_AT data, 3169h
shot_centre:    dw 212, 150
MZ_AT data, 0E020h
shot_count:     dw 8

MZ_SEGMENT models, 0245Ah
MZ_AT models, 7020h            ; the table entry of model 5 (6FF8h + 8 x 5)
                dw car_header, 0, car_header, 0
MZ_AT models, 7300h
car_header:     dw seg_models
  reloc $-2
                dw 8, car_points, car_orders
MZ_AT models, 7400h
car_points:     dw 0, 0, 0, -50, 0, 0, 0, 0, 50, 0, 50, 0
                dw -40, -20, -60, 40, -20, -60, 40, -20, 60, -40, -20, 60
car_orders:     times 8 dw car_list
car_list:       dw 0FFFFh, car_face, 0FFFFh
car_face:       dw 0000h
                db 0CCh, 0
                dw 4, 4 * 4, 5 * 4, 6 * 4, 7 * 4, 4 * 4
                dw 0FFFFh

MZ_SEGMENT code, 03009h
MZ_AT code, 036Eh
frame_start:
  ret
MZ_AT code, 0546h
frame_shown:
  ret
MZ_AT code, 0666h
mirror_drawn:
  ret
MZ_AT code, 0B7DDh
car_vertices:
  ret
MZ_AT code, 0E074h
car_shown:
  ret
MZ_AT code, 0E0E2h
car_hidden:
  ret
MZ_AT code, 0E470h
car_model_start:
  ret
MZ_AT code, 0E476h
car_done:
  ret

MZ_AT code, 0F000h
extras_main:
  mov ax, seg_data
  reloc $-2
  mov ds, ax
  mov ax, 000Dh
  int 10h
.idle:
  hlt
  cmp word [menu_on], 0
  je .command
  call car_shown
  mov word [car_model], 5
  call car_shot
.command:
  mov bx, [command]
  or bx, bx
  jz .idle
  cmp bx, 8
  ja .done
  shl bx, 1
  call [cs:commands + bx]
.done:
  mov word [command], 0
  inc word [commands_run]
  jmp .idle

commands:   dw 0, plain_frame, mirror_frame, shown_only, show_car, hide_car, car_shot, empty_shot, menu

plain_frame:
  call frame_start
  call frame_shown
  ret
mirror_frame:
  call frame_start
  call mirror_drawn
  call frame_shown
  ret
shown_only:
  call frame_shown
  ret
show_car:
  call car_shown
  ret
hide_car:
  call car_hidden
  ret
car_shot:
  mov ax, [car_model]
  call car_model_start
  call car_vertices
  call car_done
  ret
menu:
  mov word [menu_on], 1
  ret
empty_shot:
  mov ax, [car_model]
  call car_model_start
  call car_done
  ret

MZ_END code, extras_main, stack, stack_top, 0
