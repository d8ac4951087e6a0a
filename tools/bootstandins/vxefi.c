// A UEFI application for the boot media tests, in the place of a version's "bootx64.efi": it writes its marker
// line to the firmware's console (which the emulator's firmware mirrors to its serial port) and then waits for
// ever. Only the fields of the firmware's tables up to the console output are declared, in their order.
typedef unsigned long long u64;
typedef unsigned int u32;
typedef unsigned short u16;
typedef u64 status;
typedef void* handle;

struct textOutput {
  void* reset;
  status (*outputString)(struct textOutput* self, const u16* text);
};

struct tableHeader {
  u64 signature;
  u32 revision, headerSize, crc32, reserved;
};

struct systemTable {
  struct tableHeader header;
  u16* firmwareVendor;
  u32 firmwareRevision;
  handle consoleInHandle;
  void* conIn;
  handle consoleOutHandle;
  struct textOutput* conOut;
};

static void say(struct textOutput* out, const char* text) {
  u16 wide[128];
  unsigned n = 0;
  while (*text && n + 1 < sizeof wide / sizeof wide[0]) wide[n++] = (u16)(unsigned char)*text++;
  wide[n] = 0;
  out->outputString(out, wide);
}

status efi_main(handle image, struct systemTable* system) {
  (void)image;
  say(system->conOut, "\r\nVXEFI started\r\n");
  for (;;) __asm__ volatile("hlt");
  return 0;
}
