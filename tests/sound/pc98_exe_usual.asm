; The stand-in PC-98 FM driver where the 1.02J executable has it.
%define DRIVER_POS 0FFD0h
%include "pc98_exe.inc"
