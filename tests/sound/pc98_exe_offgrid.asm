; The stand-in PC-98 FM driver off the 16-byte grid: not a driver.
%define DRIVER_POS 2008h
%include "pc98_exe.inc"
