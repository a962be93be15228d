; TWO_PLAYER_GAME.EXE: a menu simulator for the two-player start, on the fake-game kit.
; Each screen runs its code point (the addresses the menu driver watches) once per
; timer tick and reads keys with INT 16h: title (Space), car (Left/Right at 48E3Eh,
; Enter), level (Down at 4F56Ah, Enter), opponent (Right at 31F0Ch in steps of 2,
; Enter), course (Down at 321AEh 1..4, Esc opens the Communications menu: Right moves,
; Enter on its third item opens the setup screen). The setup screen keeps its cursor
; at 223B9h and its row values x 4 at 1ACB:770Bh (row 2 takes 1..7, the others 0..1);
; Enter on row 9 starts the wait for the other game: a handshake frame on COM1
; (115200 baud, received by IRQ 4 into a ring) until the other game's handshake
; arrives, which sets 40092h (linked) and 40091h (second position when the other
; game's random word is the smaller). Back on the course screen Enter goes to the
; point 52040h, where Enter starts the race at 4009:0135. Racing, every tick passes
; 52490h, sends a city frame, reads the other game's frames and draws this car
; (colour 9, rows 100-109, x 40-119) and, once a city frame came, the other car
; (colour 14, rows 150-169, x 160-239).
; Racing, each tick also passes 4009:036E (the frame's state) and 4009:0546 (the frame
; shown), with the camera 200 units behind this car at (1000, 1000), the race window
; 0-319 by 0-99 and the other car 600 units ahead, for the name tag and arrow.
; The byte at data:0100h (set by a test before running) changes the behaviour:
; 1 starts in the race at once, 2 makes the Communications menu never open the setup.

%include "fake_game.inc"

MZ_AT data, 0100h
sim_mode:      db 0
menu_item:     db 0
my_random:     dw 0
ring_head:     db 0
ring_tail:     db 0
rx_state:      db 0
got_handshake: db 0
rx_len:        dw 0
rx_count:      dw 0
peer_random:   dw 0
other_x:       dw 0
other_seen:    db 0, 0
my_x:          dw 0
frames_in:     dw 0
ring:          times 256 db 0
rx_buf:        times 260 db 0
tx_buf:        times 64 db 0

MZ_AT data, 2C71h
camera:        dw 800, 1000, 60, 0, 0, 0
MZ_AT data, 2D35h
own_car:       dw 1000, 1000, 0
MZ_AT data, 2F09h
other_car:     dw 1600, 1000, 0
MZ_AT data, 315Ah
race_window:   dw 0, 99, 0, 319
MZ_AT data, 3169h
window_centre: dw 160, 50

MZ_AT data, 0FA6Ch
opponent_word: dw 0
MZ_AT data, 0FD0Eh
course_word:   dw 1

MZ_AT code, 0000h
               db 0
second_slot:   db 0            ; 4009:0001 (40091h)
linked:        db 0            ; 4009:0002 (40092h)

MZ_AT code, 0135h
race_start_code: ret           ; 401C5h
MZ_AT code, 036Eh
frame_state_code: ret          ; 403FEh
MZ_AT code, 0546h
frame_shown_code: ret          ; 405D6h

MZ_AT code, 8DAEh
car_word:      dw 0            ; 48E3Eh

MZ_AT code, 0C57Eh
title_code:    ret             ; 4C60Eh
MZ_AT code, 0DF3Bh
level_code:    ret             ; 4DFCBh
MZ_AT code, 0E2A6h
opponent_code: ret             ; 4E336h
MZ_AT code, 0F4DAh
level_byte:    db 0            ; 4F56Ah
MZ_AT code, 0F74Bh
car_code:      ret             ; 4F7DBh
MZ_AT code, 0F7F8h
course_code:   ret             ; 4F888h
MZ_AT code, 0FA9Fh
setup_code:    ret             ; 4FB2Fh

MZ_SEGMENT sim_r, 04204h
reached_code:  retf            ; 5204:0000 (52040h)
MZ_SEGMENT sim_l, 0422Fh
               db 0
MZ_AT sim_l, 01A0h
link_step:     retf            ; 522F:01A0 (52490h)
MZ_AT sim_l, 0440h
wait_code1:    retf            ; 522F:0440 (52730h)
MZ_AT sim_l, 0465h
wait_code2:    retf            ; 522F:0465 (52755h)

MZ_AT code, 2000h
sim_main:
  mov ax, seg_data
  reloc $-2
  mov ds, ax
  mov ax, 000Dh
  int 10h
  ; the setup rows: cursor 0; rows 0..9 = 0, 1, 3, 0, ...
  call rows_es
  xor di, di
  mov word [es:9], 0
  mov cx, 10
  mov di, 0Bh
.clear:
  mov word [es:di], 0
  add di, 2
  loop .clear
  mov word [es:0Bh + 2], 4
  mov word [es:0Bh + 4], 12
  call serial_on
  cmp byte [sim_mode], 1
  jne st_title
  jmp st_race

; --- title
st_title:
  mov bx, title_code
  call wait_key
  cmp ah, 39h
  jne st_title

; --- car
st_car:
  mov bx, car_code
  call wait_key
  cmp ah, 4Dh
  jne .not_right
  cmp word [cs:car_word], 3
  jae st_car
  inc word [cs:car_word]
  jmp st_car
.not_right:
  cmp ah, 4Bh
  jne .not_left
  cmp word [cs:car_word], 0
  je st_car
  dec word [cs:car_word]
  jmp st_car
.not_left:
  cmp ah, 1Ch
  jne st_car

; --- level
st_level:
  mov bx, level_code
  call wait_key
  cmp ah, 50h
  jne .not_down
  inc byte [cs:level_byte]
  cmp byte [cs:level_byte], 3
  jb st_level
  mov byte [cs:level_byte], 0
  jmp st_level
.not_down:
  cmp ah, 1Ch
  jne st_level

; --- opponent
st_opponent:
  mov bx, opponent_code
  call wait_key
  cmp ah, 4Dh
  jne .not_right
  add word [opponent_word], 2
  and word [opponent_word], 6
  jmp st_opponent
.not_right:
  cmp ah, 1Ch
  jne st_opponent

; --- course, and the Communications menu under Esc
st_course:
  mov bx, course_code
  call wait_key
  cmp ah, 50h
  jne .not_down
  mov ax, [course_word]
  inc ax
  cmp ax, 4
  jbe .set
  mov ax, 1
.set:
  mov [course_word], ax
  jmp st_course
.not_down:
  cmp ah, 1Ch
  jne .not_enter
  cmp byte [cs:linked], 0
  je st_course
  jmp st_prerace
.not_enter:
  cmp ah, 01h
  jne st_course
  mov byte [menu_item], 0
.menu:
  mov bx, idle_code
  call wait_key
  cmp ah, 4Dh
  jne .menu_not_right
  inc byte [menu_item]
  jmp .menu
.menu_not_right:
  cmp ah, 01h
  je st_course
  cmp ah, 1Ch
  jne .menu
  cmp byte [sim_mode], 2
  je st_course
  cmp byte [menu_item], 2
  jne st_course

; --- the two-player setup screen
st_setup:
  call rows_es
  mov bx, setup_code
  call wait_key
  mov si, [es:9]
  and si, 0FFFEh
  lea di, [si + 0Bh]
  cmp ah, 50h
  jne .not_down
  cmp si, 18
  jae st_setup
  add word [es:9], 2
  jmp st_setup
.not_down:
  cmp ah, 4Dh
  jne .not_right
  call row_limits
  mov ax, [es:di]
  shr ax, 2
  inc ax
  cmp ax, dx
  jbe .store
  mov ax, cx
  jmp .store
.not_right:
  cmp ah, 4Bh
  jne .not_left
  call row_limits
  mov ax, [es:di]
  shr ax, 2
  cmp ax, cx
  ja .lower
  mov ax, dx
  jmp .store
.lower:
  dec ax
.store:
  shl ax, 2
  mov [es:di], ax
  jmp st_setup
.not_left:
  cmp ah, 1Ch
  jne st_setup
  cmp si, 18
  jne st_setup

; --- waiting for the other game: handshakes on COM1
st_waiting:
  push es
  mov ax, 40h
  mov es, ax
  mov ax, [es:6Ch]
  pop es
  or ax, 1
  mov [my_random], ax
  mov word [tx_buf], 4
  mov [tx_buf + 2], ax
  mov cx, 4
  call send_frame
.wait:
  call_far sim_l, wait_code1
  call_far sim_l, wait_code2
  call process_rx
  cmp byte [got_handshake], 0
  jne .linked
  hlt
  jmp .wait
.linked:
  mov byte [cs:second_slot], 0
  mov ax, [peer_random]
  cmp ax, [my_random]
  jae .first
  mov byte [cs:second_slot], 1
.first:
  mov byte [cs:linked], 1
  jmp st_course

; --- on the way into the race
st_prerace:
  mov bx, reached_thunk
  call wait_key
  cmp ah, 1Ch
  jne st_prerace

; --- racing
st_race:
  call race_start_code
  mov ax, 000Dh
  int 10h
  mov al, 09h
  mov di, 100 * 40 + 5
  mov bx, 10
  mov cx, 5
  call draw_block
.frame:
  call_far sim_l, link_step
  inc word [my_x]
  mov word [tx_buf], 50
  mov word [tx_buf + 2], 1
  mov ax, [my_x]
  mov [tx_buf + 4], ax
  mov cx, 50
  call send_frame
  call process_rx
  cmp byte [other_seen], 0
  je .idle
  cmp byte [other_seen], 1
  jne .idle
  mov byte [other_seen], 2
  mov al, 0Eh
  mov di, 150 * 40 + 20
  mov bx, 20
  mov cx, 5
  call draw_block
.idle:
  call frame_state_code
  call frame_shown_code
  hlt
  jmp .frame

; --- helpers
reached_thunk:
  call_far sim_r, reached_code
  ret

idle_code:
  ret

; Runs the screen code at BX once per tick until a key comes; AH = its scan code.
wait_key:
  call bx
  mov ah, 1
  int 16h
  jnz .got
  hlt
  jmp wait_key
.got:
  xor ah, ah
  int 16h
  ret

; ES = 1ACBh + 770Bh - 0Bh, the paragraph of the setup screen's cursor and rows (223B0h).
rows_es:
  mov ax, ds
  sub ax, 0Fh
  mov es, ax
  ret

; CX..DX: the values row SI/2 takes.
row_limits:
  xor cx, cx
  mov dx, 1
  cmp si, 4
  jne .done
  mov cx, 1
  mov dx, 7
.done:
  ret

serial_on:
  mov dx, 3FBh
  mov al, 80h
  out dx, al
  mov dx, 3F8h
  mov al, 1
  out dx, al
  inc dx
  xor al, al
  out dx, al
  mov dx, 3FBh
  mov al, 03h
  out dx, al
  mov dx, 3F9h
  mov al, 01h
  out dx, al
  mov dx, 3FCh
  mov al, 0Bh
  out dx, al
  push ds
  mov ax, cs
  mov ds, ax
  mov dx, irq4
  mov ax, 250Ch
  int 21h
  pop ds
  in al, 21h
  and al, 0EFh
  out 21h, al
  ret

irq4:
  push ax
  push bx
  push dx
  push ds
  mov ax, seg_data
  reloc $-2
  mov ds, ax
.more:
  mov dx, 3FDh
  in al, dx
  test al, 1
  jz .done
  mov dx, 3F8h
  in al, dx
  mov bl, [ring_head]
  xor bh, bh
  mov [ring + bx], al
  inc byte [ring_head]
  jmp .more
.done:
  mov al, 20h
  out 20h, al
  pop ds
  pop dx
  pop bx
  pop ax
  iret

send_byte:
  push dx
  push ax
  mov dx, 3FDh
.wait:
  in al, dx
  test al, 20h
  jz .wait
  pop ax
  mov dx, 3F8h
  out dx, al
  pop dx
  ret

; Sends "IDN", the sum and the CX bytes of tx_buf (its length word first).
send_frame:
  xor ah, ah
  xor si, si
.sum:
  add ah, [tx_buf + si]
  inc si
  cmp si, cx
  jb .sum
  mov al, 'I'
  call send_byte
  mov al, 'D'
  call send_byte
  mov al, 'N'
  call send_byte
  mov al, ah
  call send_byte
  xor si, si
.bytes:
  mov al, [tx_buf + si]
  call send_byte
  inc si
  cmp si, cx
  jb .bytes
  ret

; Takes the received bytes out of the ring and cuts them into frames.
process_rx:
  cli
  mov bl, [ring_tail]
  cmp bl, [ring_head]
  sti
  je .done
  xor bh, bh
  mov al, [ring + bx]
  inc byte [ring_tail]
  call rx_byte
  jmp process_rx
.done:
  ret

rx_byte:
  mov bl, [rx_state]
  cmp bl, 3
  jae .header
  xor bh, bh
  cmp al, [cs:sync + bx]
  jne .no_sync
  inc byte [rx_state]
  ret
.no_sync:
  mov byte [rx_state], 0
  cmp al, 'I'
  jne .ret
  mov byte [rx_state], 1
.ret:
  ret
.header:
  cmp bl, 3
  jne .not_sum
  mov byte [rx_state], 4
  ret
.not_sum:
  cmp bl, 4
  jne .not_low
  mov [rx_buf], al
  mov [rx_len], al
  mov byte [rx_state], 5
  ret
.not_low:
  cmp bl, 5
  jne .data
  mov [rx_buf + 1], al
  mov [rx_len + 1], al
  mov word [rx_count], 2
  mov byte [rx_state], 6
  mov ax, [rx_len]
  cmp ax, 2
  jb .reset
  cmp ax, 256
  ja .reset
  jmp .check_end
.data:
  mov bx, [rx_count]
  mov [rx_buf + bx], al
  inc word [rx_count]
.check_end:
  mov ax, [rx_count]
  cmp ax, [rx_len]
  jb .ret
  inc word [frames_in]
  mov ax, [rx_len]
  cmp ax, 4
  ja .not_handshake
  mov ax, [rx_buf + 2]
  mov [peer_random], ax
  mov byte [got_handshake], 1
  jmp .reset
.not_handshake:
  cmp ax, 50
  jne .reset
  mov ax, [rx_buf + 4]
  mov [other_x], ax
  cmp byte [other_seen], 0
  jne .reset
  mov byte [other_seen], 1
.reset:
  mov byte [rx_state], 0
  ret

sync: db "IDN"

; Fills BX rows of CX words at DI of the EGA screen in the planes of AL.
draw_block:
  push es
  mov dx, 0A000h
  mov es, dx
  mov ah, al
  mov al, 02h
  mov dx, 3C4h
  out dx, ax
  cld
.row:
  push di
  push cx
  mov ax, 0FFFFh
  rep stosw
  pop cx
  pop di
  add di, 40
  dec bx
  jnz .row
  mov ax, 0F02h
  out dx, ax
  pop es
  ret

MZ_END code, sim_main, stack, stack_top, 0
