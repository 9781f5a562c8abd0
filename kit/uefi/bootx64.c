/* The sample kit's UEFI boot program (EFI\BOOT\BOOTX64.EFI in boot\efisys.bin of the amd64 flavour).
 * Like the BIOS boot sector (kit/sample/etfsboot.S) it cannot start Windows PE, so it prints the same
 * message, which the firmware's console also sends to the serial port, then the line by which a boot
 * test knows that the CD's boot code ran, and stops.
 *
 * Built without any library: the few firmware structures it touches are declared here, each only as
 * far as the members it uses. */
#include <stdint.h>

/* Firmware services take their arguments the Microsoft x64 way whatever the compiler's default. */
#define EFIAPI __attribute__((ms_abi))

typedef uint64_t EfiStatus;
typedef uint16_t Char16;

struct TableHeader {
  uint64_t Signature;
  uint32_t Revision;
  uint32_t HeaderSize;
  uint32_t Crc32;
  uint32_t Reserved;
};

struct TextOutput {
  EfiStatus(EFIAPI* Reset)(struct TextOutput* self, uint8_t extendedVerification);
  EfiStatus(EFIAPI* OutputString)(struct TextOutput* self, const Char16* text);
};

struct SystemTable {
  struct TableHeader Header;
  Char16* FirmwareVendor;
  uint32_t FirmwareRevision;
  void* ConsoleInHandle;
  void* ConIn;
  void* ConsoleOutHandle;
  struct TextOutput* ConOut;
};

/* The text of etfsboot.S, byte for byte, but for the firmware's name in the last line: the tests look
 * for one message whichever firmware booted. */
static const Char16 kMessage[] =
    u"QuarnyBootCD sample kit: put a real kit's files in place to boot Windows PE.\r\n"
    u"QuarnyBootCD sample boot code reached (UEFI)\r\n";

EfiStatus EFIAPI efi_main(void* imageHandle, struct SystemTable* systemTable) {
  (void)imageHandle;
  systemTable->ConOut->OutputString(systemTable->ConOut, kMessage);
  /* Returning would hand control back to the firmware, which tries the next boot option and so
   * scrolls the message away; halting keeps it on the screen as the BIOS boot sector does. */
  for (;;) __asm__ volatile("hlt");
}
