// The voices' trim DACs: eight channels per voice on an I2C bus (voices 0-3 on "/dev/i2c-0",
// 4-7 on "/dev/i2c-1", addresses 0x48-0x4B). Callable from any thread: each DAC's bus
// descriptor, its address selected, is opened by the first call that needs it and kept, so a
// write is one bus message and never an open.
#pragma once

inline constexpr int VOICE_DAC_FIRST_REGISTER = 0x08;  // channel c is register 8 + c

// Sends a voice's DAC its start-up message; 0 when it went out whole, -1 otherwise (also for a
// voice outside 0-7, which touches no bus).
int initVoiceDac(int voice);

// Writes a 12-bit code (higher bits dropped) left-justified into register 8 + channel; 0 when
// the write went out whole, -1 otherwise (absent device, voice outside 0-7).
int writeVoiceDac(int voice, int reg, int code);

// Closes every kept descriptor (shutdown, and tests before they reset the simulated buses).
// No other DAC call may run meanwhile.
void closeVoiceDacs();
