; drive_game.asm: a fake ZOLTA.EXE whose player's car drives the game's way, for the
; tests of the driving aids and the idle skip. Built on fake_game.inc (its segments and
; data); its own main loop sits at code E000h.
;
; Every frame waits for the EGA's vertical retrace with the game's two polling loops
; (4009:24F3 while in retrace, 4009:24F8 until the next one; the second counts its
; polls), so it runs at the display's rate (about 60 frames per second, DS:2CD3 = 60).
; Then, at the game's own addresses and with its variables:
;   4009:01A5  heading += steering (DS:2B84), into 0-359; stored at 4009:01C3
;   5160:037F  far call: movement heading and pitch from the body's (DS:2C45/2C47/2C49)
;   4009:0248  call 12D2: the camera pitch DS:2C79 = 0
;   4009:0ED9  call 1EC8: the speed DS:2D43 drops by 1 while the car is above the
;              ground, then step length DS:2D55 = speed / frames per second
;   4009:0EDC  call 1738: the step DS:3261/3263 = step length x cos/sin of the movement
;              heading, cut toward zero (the game's rounding); 4009:17AD adds it to the
;              position; the ground height goes to DS:2D39; 4009:1858 jumps over the rest
;   4009:0F84, 4009:1054  the other car's packet and frame (read only)
; The ground is a crest across x: flat to 400, up 1 in 4 to 100 at 800, down 1 in 2 to
; 0 at 1000, flat after (the far side falls 2-3 units a frame, within the aids' limit).
;
; The picture: rows 0-99 a side view (column x / 8; the ground in colour 2 at row
; 90 - ground / 2, the car in colour 14 at row 90 - height / 2, drawn every frame so
; that the whole track stays); rows 100-199 the track from above in colour 15 (column
; x / 8, row 199 - y / 16). Q (scan code 10h) writes RESULT.SAV and ends the game.
;
; RESULT.SAV, 18 bytes: frames (word), polls of the second loop (dword), x low, x high,
; y low, y high, height, the most the car was seen above the ground (words).

%include "fake_game.inc"

MZ_AT data, 0200h
frames:         dw 0
polls:          dd 0
out_x:          dw 0, 0
out_y:          dw 0, 0
out_z:          dw 0
air_max:        dw 0
ground:         dw 0
drive_result:   db "result.sav", 0

; The game's variables at their places, with the start of a run: heading 30 degrees,
; speed 300, lane level 5, grip 200 in every slot.
MZ_AT data, 2ACFh
  db 0                         ; 2ACF camera lock
  times 2AD4h - 2AD0h db 0
  db 0                         ; 2AD4 freeway
  db 0                         ; 2AD5 no aids
  db 0, 0
  db 5                         ; 2AD8 lane level
MZ_AT data, 2B84h
  dw 0                         ; steering
MZ_AT data, 2BF1h
  times 36 dw 200              ; grip table, 9 words a row
MZ_AT data, 2CD3h
  dw 60                        ; frames per second
MZ_AT data, 2D35h
  dw 0                         ; 2D35 x low
  dw 0                         ; 2D37 y low
  dw 0                         ; 2D39 height
  dw 30                        ; 2D3B heading
  dw 0, 0                      ; 2D3D pitch, 2D3F
  dw 0                         ; 2D41 flight word
  dw 300                       ; 2D43 speed
  times 2D57h - 2D45h db 0
  dw 0                         ; 2D57 x high
  dw 0                         ; 2D59 y high

MZ_AT data, 0400h
cos_table:
  dw 256, 256, 256, 256, 255, 255, 255, 254, 254, 253, 252, 251, 250, 249, 248
  dw 247, 246, 245, 243, 242, 241, 239, 237, 236, 234, 232, 230, 228, 226, 224
  dw 222, 219, 217, 215, 212, 210, 207, 204, 202, 199, 196, 193, 190, 187, 184
  dw 181, 178, 175, 171, 168, 165, 161, 158, 154, 150, 147, 143, 139, 136, 132
  dw 128, 124, 120, 116, 112, 108, 104, 100, 96, 92, 88, 83, 79, 75, 71
  dw 66, 62, 58, 53, 49, 44, 40, 36, 31, 27, 22, 18, 13, 9, 4
  dw 0, -4, -9, -13, -18, -22, -27, -31, -36, -40, -44, -49, -53, -58, -62
  dw -66, -71, -75, -79, -83, -88, -92, -96, -100, -104, -108, -112, -116, -120, -124
  dw -128, -132, -136, -139, -143, -147, -150, -154, -158, -161, -165, -168, -171, -175, -178
  dw -181, -184, -187, -190, -193, -196, -199, -202, -204, -207, -210, -212, -215, -217, -219
  dw -222, -224, -226, -228, -230, -232, -234, -236, -237, -239, -241, -242, -243, -245, -246
  dw -247, -248, -249, -250, -251, -252, -253, -254, -254, -255, -255, -255, -256, -256, -256
  dw -256, -256, -256, -256, -255, -255, -255, -254, -254, -253, -252, -251, -250, -249, -248
  dw -247, -246, -245, -243, -242, -241, -239, -237, -236, -234, -232, -230, -228, -226, -224
  dw -222, -219, -217, -215, -212, -210, -207, -204, -202, -199, -196, -193, -190, -187, -184
  dw -181, -178, -175, -171, -168, -165, -161, -158, -154, -150, -147, -143, -139, -136, -132
  dw -128, -124, -120, -116, -112, -108, -104, -100, -96, -92, -88, -83, -79, -75, -71
  dw -66, -62, -58, -53, -49, -44, -40, -36, -31, -27, -22, -18, -13, -9, -4
  dw 0, 4, 9, 13, 18, 22, 27, 31, 36, 40, 44, 49, 53, 58, 62
  dw 66, 71, 75, 79, 83, 88, 92, 96, 100, 104, 108, 112, 116, 120, 124
  dw 128, 132, 136, 139, 143, 147, 150, 154, 158, 161, 165, 168, 171, 175, 178
  dw 181, 184, 187, 190, 193, 196, 199, 202, 204, 207, 210, 212, 215, 217, 219
  dw 222, 224, 226, 228, 230, 232, 234, 236, 237, 239, 241, 242, 243, 245, 246
  dw 247, 248, 249, 250, 251, 252, 253, 254, 254, 255, 255, 255, 256, 256, 256
sin_table:
  dw 0, 4, 9, 13, 18, 22, 27, 31, 36, 40, 44, 49, 53, 58, 62
  dw 66, 71, 75, 79, 83, 88, 92, 96, 100, 104, 108, 112, 116, 120, 124
  dw 128, 132, 136, 139, 143, 147, 150, 154, 158, 161, 165, 168, 171, 175, 178
  dw 181, 184, 187, 190, 193, 196, 199, 202, 204, 207, 210, 212, 215, 217, 219
  dw 222, 224, 226, 228, 230, 232, 234, 236, 237, 239, 241, 242, 243, 245, 246
  dw 247, 248, 249, 250, 251, 252, 253, 254, 254, 255, 255, 255, 256, 256, 256
  dw 256, 256, 256, 256, 255, 255, 255, 254, 254, 253, 252, 251, 250, 249, 248
  dw 247, 246, 245, 243, 242, 241, 239, 237, 236, 234, 232, 230, 228, 226, 224
  dw 222, 219, 217, 215, 212, 210, 207, 204, 202, 199, 196, 193, 190, 187, 184
  dw 181, 178, 175, 171, 168, 165, 161, 158, 154, 150, 147, 143, 139, 136, 132
  dw 128, 124, 120, 116, 112, 108, 104, 100, 96, 92, 88, 83, 79, 75, 71
  dw 66, 62, 58, 53, 49, 44, 40, 36, 31, 27, 22, 18, 13, 9, 4
  dw 0, -4, -9, -13, -18, -22, -27, -31, -36, -40, -44, -49, -53, -58, -62
  dw -66, -71, -75, -79, -83, -88, -92, -96, -100, -104, -108, -112, -116, -120, -124
  dw -128, -132, -136, -139, -143, -147, -150, -154, -158, -161, -165, -168, -171, -175, -178
  dw -181, -184, -187, -190, -193, -196, -199, -202, -204, -207, -210, -212, -215, -217, -219
  dw -222, -224, -226, -228, -230, -232, -234, -236, -237, -239, -241, -242, -243, -245, -246
  dw -247, -248, -249, -250, -251, -252, -253, -254, -254, -255, -255, -255, -256, -256, -256
  dw -256, -256, -256, -256, -255, -255, -255, -254, -254, -253, -252, -251, -250, -249, -248
  dw -247, -246, -245, -243, -242, -241, -239, -237, -236, -234, -232, -230, -228, -226, -224
  dw -222, -219, -217, -215, -212, -210, -207, -204, -202, -199, -196, -193, -190, -187, -184
  dw -181, -178, -175, -171, -168, -165, -161, -158, -154, -150, -147, -143, -139, -136, -132
  dw -128, -124, -120, -116, -112, -108, -104, -100, -96, -92, -88, -83, -79, -75, -71
  dw -66, -62, -58, -53, -49, -44, -40, -36, -31, -27, -22, -18, -13, -9, -4

MZ_AT code, 01A5h
heading_routine:
  mov ax, [2D3Bh]
  add ax, [2B84h]
  cmp ax, 360
  jl .not_over
  sub ax, 360
.not_over:
  cmp ax, 0
  jge .not_under
  add ax, 360
.not_under:
  times 01C3h - 01A5h - ($ - heading_routine) nop
  mov [2D3Bh], ax
  ret

MZ_AT code, 0248h
view_routine:
  call 12D2h
  ret

MZ_AT code, 0ED9h
drive_routine:
  call 1EC8h
  call 1738h
  ret

MZ_AT code, 0F84h
  mov ax, [2B60h]
  ret

MZ_AT code, 1054h
  mov ax, [2F2Fh]
  ret

MZ_AT code, 12D2h
  mov word [2C79h], 0
  ret

MZ_AT code, 1EC8h
  mov ax, [2D39h]              ; off the ground (as the game sees it): the engine drags
  cmp ax, [ground]
  jle .on_ground
  dec word [2D43h]
.on_ground:
  mov ax, [2D43h]
  cwd
  idiv word [2CD3h]
  mov [2D55h], ax
  ret

MZ_AT code, 1738h
move_routine:
  mov bx, [2C45h]
  shl bx, 1
  mov cx, 256
  mov ax, [2D55h]
  imul word [cos_table + bx]
  idiv cx
  mov [3261h], ax
  mov ax, [2D55h]
  imul word [sin_table + bx]
  idiv cx
  mov [3263h], ax
  times 17ADh - 1738h - ($ - move_routine) nop
  mov dx, [3261h]
  mov si, 2D35h
  call add_to_position
  mov dx, [3263h]
  mov si, 2D37h
  call add_to_position
  ; the crest
  mov ax, [2D35h]
  cmp word [2D57h], 0
  jne .flat
  cmp ax, 400
  jb .flat
  cmp ax, 800
  jae .down
  sub ax, 400
  shr ax, 2
  jmp .set
.down:
  cmp ax, 1000
  jae .flat
  neg ax
  add ax, 1000
  shr ax, 1
  jmp .set
.flat:
  xor ax, ax
.set:
  mov [ground], ax
  mov [2D39h], ax
  times 1858h - 1738h - ($ - move_routine) nop
  jmp short 1887h

MZ_AT code, 1887h
  ret

; Adds DX to the position whose low word is at SI (15 bits) and high word at SI + 22h.
add_to_position:
  mov ax, [si]
  add ax, dx
  js .borrow_or_carry
  mov [si], ax
  ret
.borrow_or_carry:
  and ax, 7FFFh
  mov [si], ax
  cmp dx, 0
  jl .down
  inc word [si + 22h]
  ret
.down:
  dec word [si + 22h]
  ret

MZ_AT code, 24F0h
retrace_wait:
  mov dx, 3DAh
.in_retrace:                   ; 24F3
  in al, dx
  test al, 8
  jnz .in_retrace
.not_in_retrace:               ; 24F8
  in al, dx
  add word [polls], 1
  adc word [polls + 2], 0
  test al, 8
  jz .not_in_retrace
  ret

MZ_SEGMENT far, 04160h
MZ_AT far, 0373h
  times 12 db 0                ; grip bytes, [column x 4 + row]
steer_routine:                 ; 5160:037F
  cmp word [2C4Bh], 0
  mov ax, [2D3Bh]
  mov [2C45h], ax
  mov ax, [2D3Dh]
  mov [2C47h], ax
  mov ax, [2D3Fh]
  mov [2C49h], ax
  retf

MZ_AT code, 0E000h
drive_main:
  mov ax, seg_data
  reloc $-2
  mov ds, ax
  mov ax, 000Dh
  int 10h
  mov ax, 0A000h
  mov es, ax
  sti
.frame:
  call retrace_wait
  inc word [frames]
  call heading_routine
  call_far far, steer_routine
  call view_routine
  call drive_routine
  call 0F84h
  call 1054h
  call draw

  mov ah, 01h
  int 16h
  jz .frame
  xor ah, ah
  int 16h
  cmp ah, 10h
  jne .frame

  mov ax, [2D35h]
  mov [out_x], ax
  mov ax, [2D57h]
  mov [out_x + 2], ax
  mov ax, [2D37h]
  mov [out_y], ax
  mov ax, [2D59h]
  mov [out_y + 2], ax
  mov ax, [2D39h]
  mov [out_z], ax
  mov dx, drive_result
  xor cx, cx
  mov ah, 3Ch
  int 21h
  jc .failed
  mov bx, ax
  mov dx, frames
  mov cx, 18
  mov ah, 40h
  int 21h
  mov ah, 3Eh
  int 21h
  mov ax, 4C00h
  int 21h
.failed:
  mov ax, 4C14h
  int 21h

; The car's side view and its track from above.
draw:
  cmp word [2D57h], 0
  jne .done
  mov cx, [2D35h]
  shr cx, 3
  cmp cx, 320
  jae .done
  mov ax, [2D39h]              ; the highest seen above the ground
  sub ax, [ground]
  cmp ax, [air_max]
  jle .not_higher
  mov [air_max], ax
.not_higher:
  mov dx, [ground]
  mov bl, 2
  call side_dot
  mov dx, [2D39h]
  mov bl, 14
  call side_dot
  cmp word [2D59h], 0
  jne .done
  mov dx, [2D37h]
  shr dx, 4
  cmp dx, 100
  jae .done
  neg dx
  add dx, 199
  mov bl, 15
  call plot
.done:
  ret

; A dot of the side view at column CX for height DX, in colour BL.
side_dot:
  sar dx, 1
  neg dx
  add dx, 90
  cmp dx, 0
  jl .off
  cmp dx, 100
  jge .off
  call plot
.off:
  ret

; Sets the pixel at column CX, row DX to colour BL (ES = A000h).
plot:
  push ax
  push cx
  push dx
  push di
  mov ax, dx
  mov di, 40
  mul di
  mov di, cx
  shr di, 3
  add di, ax
  and cl, 7
  mov ah, 80h
  shr ah, cl
  mov dx, 3CEh
  mov al, 8                    ; bit mask
  out dx, ax
  mov ah, bl
  xor al, al                   ; set/reset
  out dx, ax
  mov ax, 0F01h                ; set/reset on every plane
  out dx, ax
  mov al, [es:di]              ; load the latches
  mov [es:di], al
  mov ax, 0001h
  out dx, ax
  mov ax, 0FF08h
  out dx, ax
  pop di
  pop dx
  pop cx
  pop ax
  ret

MZ_END code, drive_main, stack, stack_top, 0
