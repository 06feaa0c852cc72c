/* The BIOS data areas below 1 MiB. */
#include <asm/page.h>
#include <asm/x86_init.h>
#include <tarel/init.h>
#include <tarel/memblock.h>
#include <tarel/string.h>
#include <tarel/types.h>

/* BIOS data area words: the base memory size in KiB, and the segment of
 * the extended BIOS data area. */
#define BIOS_RAM_SIZE_KB_PTR 0x413
#define BIOS_EBDA_SEGMENT_PTR 0x40e

/* Below 128 KiB of base memory the word is not believable; 636 KiB is the
 * most any PC leaves below its BIOS area. */
#define BIOS_START_MIN 0x20000U
#define BIOS_START_MAX 0x9f000U

/* A word of the BIOS data area; 0x413 is not 2-byte aligned. */
static unsigned int __init bda_word(unsigned long phys)
{
	u16 v;

	memcpy(&v, __va(phys), sizeof(v));
	return v;
}

static unsigned int __init get_bios_ebda(void)
{
	return bda_word(BIOS_EBDA_SEGMENT_PTR) << 4;
}

/*
 * Keeps the allocators away from what the BIOS uses between the end of
 * base memory (or the extended BIOS data area, when that begins lower)
 * and 1 MiB: firmware may still touch it (SMM, option ROMs).
 */
extern "C" void __init reserve_bios_regions(void)
{
	unsigned int bios_start, ebda_start;

	if (!x86_platform.legacy.reserve_bios_regions)
		return;

	bios_start = bda_word(BIOS_RAM_SIZE_KB_PTR) << 10;

	if (bios_start < BIOS_START_MIN || bios_start > BIOS_START_MAX)
		bios_start = BIOS_START_MAX;

	ebda_start = get_bios_ebda();
	if (ebda_start >= BIOS_START_MIN && ebda_start < bios_start)
		bios_start = ebda_start;

	memblock_reserve(bios_start, 0x100000 - bios_start);
}
