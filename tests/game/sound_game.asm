; sound_game.asm: the fake game with stand-ins of the game's sound code at the
; addresses the sound watches use, driven through a mailbox in the data segment.
;
; It hooks the timer interrupt, runs the timer at 1193182 / 16384 (72.8 Hz) like the
; game's sequence player, then waits with HLT and, after every tick, looks at the
; mailbox: a non-zero word at data:0200h (mb_call) is a code offset to call near
; with AX = data:0202h and SI = data:0204h; FFFFh calls 501D:0009 (linear 501D9h)
; far. The call is cleared before and data:0206h (mb_done) counted up after it.
;
; The sequence player (CS:933E) takes the sequence offset in AX; its tick walks the
; (duration, divisor) entries: FFFFh ends (CS:937E), 0 jumps back by the divisor
; word's bytes (taking one tick), a divisor FFFFh is a rest, anything else goes
; through CS:9360 with the divisor in CX onto counter 2 and the speaker.
; Assembled with OTHER_BUILD defined, the player compares the sound switch through
; another encoding of the same instruction, so the bytes that identify the supported
; build are missing while everything sounds the same (a build the program doesn't know).
;
; Callers (offset: what it calls, the return address it leaves):
;   0C25 stop (0C28)       16D2 crash (16D5)      171D stop (1720) then crash (1723)
;   7EC5 crash (7EC8)      7F79 crash (7F7C)      9574 stop (9577)
;   8BCB the garage: stores the rev pitch into CS:92A8, then 8BD9 calls 9424, which
;        calls the player (returns 9427 over 8BDC)
;   95AD countdown beep (mov ax, 92AEh)           95C9 countdown go (mov ax, 92B4h)
;   2000 crash (any other caller)  2010 stop for good  2020 gear grind  2030 player
;   2040 the race: revs at idle (800), the engine asked for, and the frame (94FC)
;        called after every tick from then on
;   2060 a countdown step as the game makes it: the countdown (BB00), then its beep
;        (95AD)
;   A000 a plain beep: 1000 Hz straight on the speaker for 20 ticks
;   C560 the title screen's tune: calls 9470, which plays the title sequence; C61B
;        stops it (calls 9352), as the game's own title code does (its music cues)
; Plain RETs stand in at the frame (94FC), countdown (BB00), splash (198A), pulled
; over (1562), cable-car latch (C55D), cable car (C5A6), intro car (C612), intro
; logo (C615), service station (1B74) and the alternate switch (E6B0, EB0C).

%include "fake_game.inc"

MZ_AT data, 0200h
mb_call:        dw 0
mb_ax:          dw 0
mb_si:          dw 0
mb_done:        dw 0

; ---- variables and tables of the code segment ----
MZ_AT code, 586Fh
gear_table_b:   dw 10, 20, 30, 40
  times 5887h - 586Fh - ($ - $$) db 0
gear_table_a:   dw 15, 25, 35, 45
  times 5891h - 586Fh - ($ - $$) db 0
revs:           dw 42
MZ_AT code, 8DAEh
gear:           dw 1

MZ_AT code, 926Ch
loop_requests:  db 0, 0                 ; bit 1 skid, bit 2 siren
engine_request: db 0
  times 9277h - 926Ch - ($ - $$) db 0
sound_switch:   db 1
  times 927Eh - 926Ch - ($ - $$) db 0
skid_seq:       dw 3, 0800h, 3, 0900h, 0, 8
  times 9292h - 926Ch - ($ - $$) db 0
siren_seq:      dw 8, 0C00h, 8, 0900h, 0, 8
  times 92A6h - 926Ch - ($ - $$) db 0
engine_seq:     dw 5, 1000h, 0, 4
beep_seq:       dw 6, 0A00h, 0FFFFh     ; 92AE
go_seq:         dw 12, 0500h, 0FFFFh    ; 92B4
engine_step:    dw 0                    ; 92BA
  times 92C4h - 926Ch - ($ - $$) db 0
win_seq:        dw 8, 2712, 8, 2152, 8, 1810, 16, 1356, 0FFFFh
  times 9304h - 926Ch - ($ - $$) db 0
title_seq:      dw 10, 2712, 10, 1808, 5, 0FFFFh, 10, 1356, 20, 2032, 0FFFFh

; ---- the sequence player ----
MZ_AT code, 933Eh
play:
%ifdef OTHER_BUILD
  db 2Eh, 82h, 3Eh, 77h, 92h, 00h       ; cmp byte [cs:9277h], 0 (82h: the alias of 80h)
%else
  db 2Eh, 80h, 3Eh, 77h, 92h, 00h       ; cmp byte [cs:9277h], 0
%endif
  je short .off
  nop
  jmp near play_body                    ; CS:9347, AX = the sequence
.off:
  ret
MZ_AT code, 9352h
silence:
  jmp near silence_body
MZ_AT code, 9360h
load_tone:
  jmp near load_tone_body               ; CX = the divisor
MZ_AT code, 937Eh
sequence_end:
  jmp near silence_body

MZ_AT code, 9424h
  call play
  ret                                   ; 9427

; ---- the two noise routines; their immediates sit where the game has them ----
MZ_AT code, 94A1h
crash_noise:
  mov bx, 0040h                         ; start (94A2)
  mov cx, 1499                          ; pulses - 1 (94A5)
  mov dx, 0                             ; added per pulse (94A8)
  jmp near crash_body
MZ_AT code, 94B6h
crash_mask:
  db 25h                                ; and ax, ...
  dw 00FFh                              ; ... the mask (94B7)
  jmp near crash_masked
MZ_AT code, 94C8h
  ret

MZ_AT code, 94D2h
grind_noise:
  mov bx, 0010h                         ; start (94D3)
  mov cx, 599                           ; pulses - 1 (94D6)
  mov dx, 0020h                         ; added per pulse (94D9)
  jmp near grind_body
MZ_AT code, 94E7h
grind_mask:
  db 25h                                ; and ax, ...
  dw 007Fh                              ; ... the mask (94E8)
  jmp near grind_masked
MZ_AT code, 94FBh
  ret
  ret                                   ; 94FC: the frame

; ---- callers ----
MZ_AT code, 0C25h
  call silence
  ret
MZ_AT code, 16D2h
  call crash_noise
  ret
MZ_AT code, 171Dh
  call silence
  call crash_noise
  ret
MZ_AT code, 7EC5h
  call crash_noise
  ret
MZ_AT code, 7F79h
  call crash_noise
  ret
MZ_AT code, 9574h
  call silence
  ret
MZ_AT code, 8BCBh
  db 2Eh, 0C7h, 06h, 0A8h, 92h          ; mov word [cs:92A8h], ...
  dw 0700h                              ; ... the rev pitch (8BD0)
  mov ax, engine_seq
  times 8BD9h - 8BCBh - ($ - $$) db 90h
  call 9424h
  ret                                   ; 8BDC
MZ_AT code, 95ADh
  mov ax, 92AEh
  call play
  ret
MZ_AT code, 95C9h
  mov ax, 92B4h
  call play
  ret
MZ_AT code, 2000h
  call crash_noise
  ret
MZ_AT code, 2010h
  call silence
  ret
MZ_AT code, 2020h
  call grind_noise
  ret
MZ_AT code, 2030h
  call play
  ret
MZ_AT code, 2040h
  mov word [cs:5891h], 8
  mov byte [cs:926Eh], 1
  mov byte [cs:frames_on], 1
  ret
MZ_AT code, 2060h
  call 0BB00h
  call 95ADh
  ret

; ---- plain stand-ins ----
MZ_AT code, 0BB00h
  ret
MZ_AT code, 198Ah
  ret
MZ_AT code, 1562h
  ret
MZ_AT code, 0C55Dh
  ret
MZ_AT code, 0C5A6h
  ret
MZ_AT code, 0C612h
  ret
MZ_AT code, 0C615h
  ret
MZ_AT code, 1B74h
  ret
MZ_AT code, 0E5FCh
alternate_switch: db 1
MZ_AT code, 0E6B0h
  ret
MZ_AT code, 0EB0Ch
  ret
MZ_AT code, 0FF44h
horn_keys:      db 0
MZ_AT code, 0FF6Ch
horn_state:     db 0

; ---- the title screen's tune and its stop, at the game's music cue points ----
MZ_AT code, 0C560h
  call 9470h
  ret
MZ_AT code, 0C61Bh
  call 9352h
  ret
MZ_AT code, 9470h
  mov ax, 9304h
  jmp near play

; ---- bodies, the timer and the main loop ----
MZ_AT code, 9700h
play_body:
  cli
  mov [cs:seq_pos], ax
  mov word [cs:seq_left], 1
  mov byte [cs:seq_on], 1
  sti
  ret

silence_body:
  mov byte [cs:seq_on], 0
speaker_off:
  in al, 61h
  and al, 0FCh
  out 61h, al
  ret

load_tone_body:
  mov al, 0B6h
  out 43h, al
  mov al, cl
  out 42h, al
  mov al, ch
  out 42h, al
  in al, 61h
  or al, 3
  out 61h, al
  ret

; One tick of the player.
seq_tick:
  cmp byte [cs:seq_on], 0
  je .done
  dec word [cs:seq_left]
  jnz .done
  mov si, [cs:seq_pos]
  mov ax, [cs:si]
  cmp ax, 0FFFFh
  jne .entry
  jmp sequence_end
.entry:
  test ax, ax
  jnz .tone
  sub si, [cs:si + 2]                   ; a jump back, which takes a tick
  mov [cs:seq_pos], si
  mov word [cs:seq_left], 1
  ret
.tone:
  mov [cs:seq_left], ax
  mov cx, [cs:si + 2]
  add si, 4
  mov [cs:seq_pos], si
  cmp cx, 0FFFFh
  jne .load
  jmp speaker_off
.load:
  jmp load_tone
.done:
  ret

; The noise loops: BX = s, CX = pulses - 1, DX = added per pulse.
%macro NOISE_BODY 3                     ; name, mask routine, random
%1_body:
  inc cx
%%pulse:
  push cx
  mov ax, [cs:rnd]
  imul ax, ax, 25173
  add ax, 13849
  mov [cs:rnd], ax
  jmp %2
%1_masked:
%if %3
  mov bx, ax
%endif
  add bx, dx
  mov cx, ax
  in al, 61h
  and al, 0FCh
  or al, 2
  out 61h, al
  call busy
  in al, 61h
  and al, 0FCh
  out 61h, al
  mov cx, bx
  call busy
  pop cx
  loop %%pulse
%endmacro

NOISE_BODY crash, crash_mask, 0
  jmp 94C8h
NOISE_BODY grind, grind_mask, 1
  jmp 94FBh

busy:
  loop busy
  ret

; A tone straight on the speaker, not through the player.
plain_beep:
  mov al, 0B6h
  out 43h, al
  mov ax, 1193
  out 42h, al
  mov al, ah
  out 42h, al
  in al, 61h
  or al, 3
  out 61h, al
  mov bx, [cs:ticks]
.wait:
  hlt
  mov ax, [cs:ticks]
  sub ax, bx
  cmp ax, 20
  jb .wait
  jmp speaker_off

int8_handler:
  pusha
  inc word [cs:ticks]
  call seq_tick
  popa
  jmp far [cs:old_int8]

seq_on:   db 0
seq_pos:  dw 0
seq_left: dw 0
ticks:    dw 0
frames_on: db 0
rnd:      dw 1
old_int8: dd 0

MZ_AT code, 0A000h
  jmp plain_beep

MZ_AT code, 0D000h
sound_main:
  mov ax, seg_data
  reloc $-2
  mov ds, ax
  mov ax, 3508h
  int 21h
  mov [cs:old_int8], bx
  mov [cs:old_int8 + 2], es
  push ds
  push cs
  pop ds
  mov dx, int8_handler
  mov ax, 2508h
  int 21h
  pop ds
  mov al, 36h                           ; counter 0: 16384, the player's 72.8 Hz
  out 43h, al
  xor al, al
  out 40h, al
  mov al, 40h
  out 40h, al
  sti
.poll:
  hlt
  cmp byte [cs:frames_on], 0
  je .mailbox
  call 94FCh
.mailbox:
  mov bx, [mb_call]
  test bx, bx
  jz .poll
  mov word [mb_call], 0
  mov ax, [mb_ax]
  mov si, [mb_si]
  cmp bx, 0FFFFh
  je .far
  call bx
  jmp .called
.far:
  call_far held, 9
.called:
  inc word [mb_done]
  jmp .poll

; Linear 501D9h, in a segment of its own (501D:0009).
MZ_SEGMENT held, 0401Dh
  times 9 db 0
  retf

MZ_END code, sound_main, stack, stack_top, 0
