; hostile_game.asm: a broken or hostile ZOLTA.EXE that writes without end, chosen by
; the first letter of MODE.TXT in the game folder (laid out like fake_game.inc):
;   L  once: creates, opens and deletes a name holding escape sequences; then for ever:
;      a console line of escape sequences (retitle, clear screen), an open of a missing
;      file and an open of MODE.TXT that is never closed (handles run out)
;   R  a console line without an end: 100 writes of 60000 bytes to handle 1 (escape
;      sequences among them), then a line end and "DONE", and it ends
;   F  fills the disk: creates F0000.SAV, F0001.SAV, ... with 32768 bytes each until a
;      create fails ("FILES n" files made, then "CREATE e", the error), then grows
;      F0000.SAV again by 32768 bytes a write until a write falls short ("SHORT n",
;      its count, after "WRITES n" whole ones), "CLOSE e" (0000 or the error), and ends

%include "game_layout.inc"
%include "report.inc"

CHUNK equ 60000

GAME_LAYOUT
signature:      db "HOSTILE!"
mode_name:      db "MODE.TXT", 0
missing_name:   db "NO", 27, "[2JPE.DAT", 0
escape_name:    db 27, "]0;OWNED", 7, ".SAV", 0
escape_line:    db 27, "]0;OWNED", 7, 27, "[2J", 27, "[31mline", 13, 10, "$"
done_text:      db 13, 10, "DONE", 13, 10, "$"
files_text:     db "FILES $"
create_text:    db "CREATE $"
writes_text:    db "WRITES $"
short_text:     db "SHORT $"
close_text:     db "CLOSE $"
crlf:           db 13, 10, "$"
file_name:      db "F0000.SAV", 0
mode:           db 0
count:          dw 0
handle:         dw 0
  times 1000h - ($ - $$) db 0
buffer:                                 ; CHUNK bytes from here

MZ_SEGMENT code, 03009h
MZ_AT code, 0F000h
hostile_main:
  mov ax, seg_data
  reloc $-2
  mov ds, ax
  mov es, ax
  cld
  mov di, buffer                        ; 'X's with an escape sequence every 1000 bytes
  mov cx, CHUNK
  mov al, 'X'
  rep stosb
  mov di, buffer
.mark:
  mov byte [di], 27
  mov byte [di + 1], 'c'
  add di, 1000
  cmp di, buffer + CHUNK
  jb .mark

  mov dx, mode_name
  mov ax, 3D00h
  int 21h
  mov bx, ax
  mov dx, mode
  mov cx, 1
  mov ah, 3Fh
  int 21h
  mov ah, 3Eh
  int 21h
  cmp byte [mode], 'L'
  je flood
  cmp byte [mode], 'R'
  je run_on
  cmp byte [mode], 'F'
  je fill
  jmp finish

flood:
  mov dx, escape_name
  xor cx, cx
  mov ah, 3Ch
  int 21h
  mov dx, escape_name
  mov ax, 3D00h
  int 21h
  mov dx, escape_name
  mov ah, 41h
  int 21h
.again:
  mov dx, escape_line
  mov ah, 09h
  int 21h
  mov dx, missing_name
  mov ax, 3D00h
  int 21h
  mov dx, mode_name
  mov ax, 3D00h
  int 21h
  jmp .again

run_on:
  mov word [count], 100
.write:
  mov bx, 1
  mov dx, buffer
  mov cx, CHUNK
  mov ah, 40h
  int 21h
  dec word [count]
  jnz .write
  mov dx, done_text
  mov ah, 09h
  int 21h
  jmp finish

fill:
  mov dx, file_name
  xor cx, cx
  mov ah, 3Ch
  int 21h
  jc .full
  mov bx, ax
  mov dx, buffer
  mov cx, 8000h
  mov ah, 40h
  int 21h
  mov ah, 3Eh
  int 21h
  inc word [count]
  mov ax, [count]                       ; the name's four hex digits
  mov di, file_name + 1
  mov cx, 4
.digit:
  rol ax, 4
  push ax
  and al, 0Fh
  add al, '0'
  cmp al, '9'
  jbe .put
  add al, 7
.put:
  mov [di], al
  inc di
  pop ax
  loop .digit
  jmp fill
.full:
  push ax
  mov ax, [count]
  mov dx, files_text
  call report
  pop ax
  mov dx, create_text
  call report

  mov word [file_name + 1], "00"
  mov word [file_name + 3], "00"
  mov dx, file_name
  mov ax, 3D01h
  int 21h
  mov [handle], ax
  mov word [count], 0
  mov bx, ax
  mov ax, 4202h                         ; to the end
  xor cx, cx
  xor dx, dx
  int 21h
.grow:
  mov bx, [handle]
  mov dx, buffer
  mov cx, 8000h
  mov ah, 40h
  int 21h
  cmp ax, 8000h
  jne .short
  inc word [count]
  jmp .grow
.short:
  push ax
  mov ax, [count]
  mov dx, writes_text
  call report
  pop ax
  mov dx, short_text
  call report
  mov bx, [handle]
  mov ah, 3Eh
  int 21h
  call error_or_zero
  mov dx, close_text
  call report

finish:
  mov ax, 4C00h
  int 21h

REPORT_ROUTINES

MZ_END code, hostile_main, stack, stack_top, 0
