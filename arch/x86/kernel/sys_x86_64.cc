/* x86-64 address-space layout helpers of the mapping code. */
#include <asm/elf.h>
#include <tarel/compiler.h>

extern "C" {
/* The alignment of file mappings some processors need (filled by the AMD
 * family 0x15 set-up); no alignment until then. */
struct va_alignment va_align __read_mostly;
}
