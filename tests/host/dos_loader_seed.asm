; A small MZ executable with relocations: the seed of the loader's fuzz target.
%include "mz.inc"
MZ_HEADER 4
MZ_SEGMENT stack, 10h
  times 40h db 0
top:
MZ_SEGMENT data, 20h
text: db "seed$"
MZ_SEGMENT code, 30h
start:
  mov ax, seg_data
  reloc $-2
  mov ds, ax
  call_far code, finish
finish:
  mov ax, 4C00h
  int 21h
MZ_END code, start, stack, top, 10h
