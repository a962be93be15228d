; The stand-in PC-98 FM driver at another paragraph, found by its timer entry.
%define DRIVER_POS 2000h
%include "pc98_exe.inc"
