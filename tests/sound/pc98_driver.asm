; A stand-in PC-98 FM music driver, 7333 bytes, for the PC-98 music tests: the five
; entry patterns at their offsets, a sound song table 02B4h-11B1h, six track records
; from 006Ah and the bytes 02AFh (playing) and 02B1h (ready). Timer B paces it; its
; songs play FM (channels 0-2) and SSG (A-C) notes, a step every n timer interrupts.
; Commands (AH): 01 play song AL, 03 stop, 07 run escapes 21h/13h and an INT 21h,
; 08 spend about AL x 0.5 million cycles in every timer interrupt.
; A note is {low, high, steps}; FFh ends a track, which then starts over.
bits 16
cpu 286
org 0

%define ADDR 188h
%define DATA 18Ah
%define FM(fnum, block) (fnum & 0FFh), ((block << 3) | (fnum >> 8))
%define SSG(period) (period & 0FFh), (period >> 8)

times 67h-($-$$) db 0
empty_track: db 0FFh
times 6Ah-($-$$) db 0
tracks:                     ; +0 position, +2 steps left, +3 channel, +12 data
%assign k 0
%rep 6
  dw 0
  db 0, k
  times 8 db 0
  dw 0
  times 46-14 db 0
%assign k k+1
%endrep
tick_count: db 0
tick_reload: db 0
spin: db 0
marker: db 0
fname: db 'PC98ESC.TXT', 0
iret_stub: iret
voice:                      ; register, value pairs for FM channel 0 (+1, +2 for the others)
  db 30h, 01h, 34h, 01h, 38h, 01h, 3Ch, 01h
  db 40h, 7Fh, 44h, 7Fh, 48h, 7Fh, 4Ch, 00h
  db 50h, 1Fh, 54h, 1Fh, 58h, 1Fh, 5Ch, 1Fh
  db 60h, 00h, 64h, 00h, 68h, 00h, 6Ch, 00h
  db 70h, 00h, 74h, 00h, 78h, 00h, 7Ch, 00h
  db 80h, 0Fh, 84h, 0Fh, 88h, 0Fh, 8Ch, 0Fh
  db 0B0h, 07h
voice_end:

times 2AFh-($-$$) db 0
playing: db 0
db 0
ready: db 0
times 2B4h-($-$$) db 0

; Song records: length, three words, then steps per tick, timer B, six track words.
song1:                      ; title: FM 880 Hz then 440 Hz, SSG 998.4 Hz then 499.2 Hz
  dw 900, 0, 0, 0
  db 2, 0C0h
  dw s1_fm, 67h, 0, s1_ssg, 0, 0
s1_fm: db FM(1040, 5), 8, FM(1040, 4), 8, 0FFh
s1_ssg: db SSG(125), 6, SSG(250), 6, 0FFh
times 900-($-song1) db 0
song2:                      ; winner: FM 1760 Hz then 880 Hz, one step per interrupt at timer B 80h
  dw 900, 0, 0, 0
  db 1, 80h
  dw s2_fm, 0, 0, 0, 0, 0
s2_fm: db FM(1040, 6), 3, FM(1040, 5), 3, 0FFh
times 900-($-song2) db 0
song3:                      ; loser: six tracks of 1 to 6 steps
  dw 900, 0, 0, 0
  db 1, 0C0h
  dw s3_t0, s3_t1, s3_t2, s3_t3, s3_t4, s3_t5
s3_t0: db FM(600, 4), 1, 0FFh
s3_t1: db FM(700, 4), 2, 0FFh
s3_t2: db FM(800, 4), 3, 0FFh
s3_t3: db SSG(300), 4, 0FFh
s3_t4: db SSG(400), 5, 0FFh
s3_t5: db SSG(500), 6, 0FFh
times 900-($-song3) db 0
song4:                      ; menu
  dw 11B1h-song4, 0, 0, 0
  db 4, 0C0h
  dw s4_fm, 0, 0, 0, 0, 0
s4_fm: db FM(800, 5), 2, 0FFh
times 11B1h-($-$$) db 0

init_entry:                 ; push ds; push cs; pop ds; mov dx,188h; in al,dx; inc al
  db 1Eh, 0Eh, 1Fh, 0BAh, 88h, 01h, 0ECh, 0FEh, 0C0h
  mov byte [ready], 1       ; at 11BAh, its value at 11BEh
  xor bl, bl
.channel:
  mov si, voice
.pair:
  mov ah, [si]
  add ah, bl
  mov al, [si+1]
  call fm_write
  add si, 2
  cmp si, voice_end
  jb .pair
  inc bl
  cmp bl, 3
  jb .channel
  mov ax, 073Fh             ; SSG all off
  call fm_write
  mov ax, 26C0h             ; timer B C0h
  call fm_write
  mov ax, 272Ah             ; load and enable timer B, reset its flag
  call fm_write
  pop ds
  retf

times 1292h-($-$$) db 0
command_entry:              ; push ds; push es; pusha; mov bx,cs; mov ds,bx; mov es,bx; cmp byte [2B1h],0
  db 1Eh, 06h, 60h, 8Ch, 0CBh, 8Eh, 0DBh, 8Eh, 0C3h, 80h, 3Eh, 0B1h, 02h, 00h
  je .out
  cmp ah, 1
  je .play
  cmp ah, 3
  je .stop
  cmp ah, 7
  je .escapes
  cmp ah, 8
  je .spin
.out:
  popa
  pop es
  pop ds
  retf

.play:
  cmp al, 1
  jb .out
  cmp al, 4
  ja .out
  mov si, song1
  mov cl, al
.find:
  dec cl
  jz .found
  add si, [si]
  jmp .find
.found:
  mov al, [si+8]
  mov [tick_reload], al
  mov byte [tick_count], 1
  mov ah, 26h
  mov al, [si+9]
  call fm_write
  call silence
  mov di, tracks
  add si, 10
  mov cx, 6
.track:
  mov ax, [si]
  mov [di+12], ax
  mov [di], ax
  mov byte [di+2], 1
  add si, 2
  add di, 46
  loop .track
  mov ax, 0738h             ; SSG tones on
  call fm_write
  mov ax, 080Fh
  call fm_write
  mov ax, 090Fh
  call fm_write
  mov ax, 0A0Fh
  call fm_write
  mov byte [playing], 1
  jmp .out

.stop:
  mov byte [playing], 0
  call silence
  jmp .out

.escapes:
  xor ax, ax
  mov es, ax
  mov word [es:21h*4], iret_stub
  mov [es:21h*4+2], cs
  mov ah, 3Ch
  xor cx, cx
  mov dx, fname
  db 0Fh, 0FFh, 21h
  mov ah, 3Ch
  int 21h
  db 0Fh, 0FFh, 13h
  mov byte [marker], 1
  jmp .out

.spin:
  mov [spin], al
  jmp .out

silence:                    ; FM keys off, SSG levels 0
  mov ax, 2800h
  call fm_write
  mov ax, 2801h
  call fm_write
  mov ax, 2802h
  call fm_write
  mov ax, 0800h
  call fm_write
  mov ax, 0900h
  call fm_write
  mov ax, 0A00h
  call fm_write
  ret

times 1671h-($-$$) db 0
timer_entry:                ; sti; pusha; push ds; push es; cld; push cs; pop ds; push cs; pop es; mov dx,188h; in al,dx; test al,2
  db 0FBh, 60h, 1Eh, 06h, 0FCh, 0Eh, 1Fh, 0Eh, 07h, 0BAh, 88h, 01h, 0ECh, 0A8h, 02h
  jz .out
  mov ax, 272Ah
  call fm_write
  mov bl, [spin]
  or bl, bl
  jz .spun
.outer:
  mov cx, 0FFFFh
.inner:
  loop .inner
  dec bl
  jnz .outer
.spun:
  cmp byte [playing], 0
  je .out
  dec byte [tick_count]
  jnz .out
  mov al, [tick_reload]
  mov [tick_count], al
  mov di, tracks
  mov cx, 6
.each:
  push cx
  mov ax, [di+12]
  or ax, ax
  jz .next
  cmp ax, 67h
  je .next
  dec byte [di+2]
  jnz .next
  call read_note
.next:
  pop cx
  add di, 46
  loop .each
.out:
  pop es
  pop ds
  popa
  iret

fm_write:                   ; AH register, AL value
  push dx
  push ax
  mov dx, ADDR
  call busy_wait
  mov al, ah
  out dx, al
  pop ax
  mov dx, DATA
  out dx, al
  pop dx
  ret

times 1820h-($-$$) db 0
read_note:                  ; DI = track record
  mov si, [di]
.again:
  cmp byte [si], 0FFh
  jne .note
  jmp track_end
.note:
  mov bl, [di+3]
  cmp bl, 3
  jae .ssg
  mov ah, 28h
  mov al, bl
  call fm_write
  mov ah, 0A4h
  add ah, bl
  mov al, [si+1]
  call fm_write
  mov ah, 0A0h
  add ah, bl
  mov al, [si]
  call fm_write
  mov ah, 28h
  mov al, bl
  or al, 0F0h
  call fm_write
  jmp .steps
.ssg:
  sub bl, 3
  shl bl, 1
  mov ah, bl
  mov al, [si]
  call fm_write
  inc ah
  mov al, [si+1]
  call fm_write
.steps:
  mov al, [si+2]
  mov [di+2], al
  add si, 3
  mov [di], si
  ret

times 188Bh-($-$$) db 0
restart:
  mov [di], si
  jmp short read_note.again
  nop
track_end:                  ; mov si,[di+0Ch]; and si,si; jnz restart; mov si,0067h
  db 8Bh, 75h, 0Ch, 23h, 0F6h, 75h, 0F4h, 0BEh, 67h, 00h
  mov [di], si
  mov byte [di+2], 0FFh
  ret

times 1C9Dh-($-$$) db 0
busy_wait:                  ; push ax; in al,dx; shl al,1; jc $-3; pop ax; ret
  db 50h, 0ECh, 0D0h, 0E0h, 72h, 0FBh, 58h, 0C3h
times 1CA5h-($-$$) db 0
