#pragma once
// One entry of a transport's device list.

struct DEVNAME {
    // A serial port name ("COM" and a number) or an FTDI device description; zero-terminated.
    char name[64];
};
static_assert(sizeof(DEVNAME) == 64);
