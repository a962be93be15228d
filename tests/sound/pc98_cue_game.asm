; pc98_cue_game.asm: the fake game with the game's nine music cue points, each a
; routine that runs the cue's own instruction (a call to a plain RET at its target,
; or the bytes themselves) and returns; driven through a mailbox in the data segment.
; After every timer tick (HLT) it looks at data:0200h (mb_call): a non-zero word is a
; code offset to call near; the call is cleared before and data:0206h counted after.
;   C560 play title   C61B stop   0071 play menu   00B0 (runs 00B7) stop   062F stop
;   CA10 play loser   CA27 stop   CEBD play winner  CEC3 stop
;   2000 the title cue 1100 times over
; CS:9277 (sound on) and CS:933E (the player's switch test) are there for the game sound.
%include "fake_game.inc"

MZ_AT data, 0200h
mb_call:        dw 0
mb_ax:          dw 0
mb_si:          dw 0
mb_done:        dw 0

; ---- the cue points ----
MZ_AT code, 0071h
  call 8A22h
  ret
MZ_AT code, 00B0h
  push ds
  push es
  mov ax, ds
  times 00B7h - 00B0h - ($ - $$) db 90h
  mov ds, ax                            ; 00B7: 8E D8 8E C0
  mov es, ax
  pop es
  pop ds
  ret
MZ_AT code, 062Fh
  call 0F572h
  ret
MZ_AT code, 0C560h
  call 9470h
  ret
MZ_AT code, 0C61Bh
  call 9352h
  ret
MZ_AT code, 0CA10h
  call 7021h
  ret
MZ_AT code, 0CA27h
  cmp byte [2AFFh], 0
  ret
MZ_AT code, 0CEBDh
  call 9578h
  ret
MZ_AT code, 0CEC3h
  call 9352h
  ret

; ---- the targets of their calls ----
MZ_AT code, 8A22h
  ret
MZ_AT code, 0F572h
  ret
MZ_AT code, 9470h
  ret
MZ_AT code, 9352h
  ret
MZ_AT code, 7021h
  ret
MZ_AT code, 9578h
  ret

; ---- the game's sound switch and the player's first instruction, by which the
; game sound knows the game and that its sound is on ----
MZ_AT code, 9277h
  db 1
MZ_AT code, 933Eh
  cmp byte [cs:9277h], 0
  ret
MZ_AT code, 0E5FCh
  db 1

MZ_AT code, 2000h
  mov cx, 1100
.again:
  call 0C560h
  loop .again
  ret

MZ_AT code, 0D000h
cue_main:
  mov ax, seg_data
  reloc $-2
  mov ds, ax
  sti
.poll:
  hlt
  mov bx, [mb_call]
  test bx, bx
  jz .poll
  mov word [mb_call], 0
  call bx
  inc word [mb_done]
  jmp .poll

MZ_END code, cue_main, stack, stack_top, 0
