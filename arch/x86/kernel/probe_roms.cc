/* Option ROMs in the legacy window between 768 KiB and 1 MiB, entered in
 * the memory resource tree by name (PCI code finds a device's video BIOS
 * through them). */
#include <asm/page.h>
#include <tarel/init.h>
#include <tarel/ioport.h>
#include <tarel/kernel.h>
#include <tarel/string.h>

#define ROM_FLAGS (IORESOURCE_BUSY | IORESOURCE_READONLY | IORESOURCE_MEM)

static struct resource system_rom_resource = {
	.start = 0xf0000, .end = 0xfffff, .name = "System ROM", .flags = ROM_FLAGS,
};

static struct resource extension_rom_resource = {
	.start = 0xe0000, .end = 0xeffff, .name = "Extension ROM", .flags = ROM_FLAGS,
};

/* The first slot's start is where the adapter search begins; each slot is
 * filled in as a ROM is found. */
static struct resource adapter_rom_resources[] = {
	{ .start = 0xc8000, .end = 0, .name = "Adapter ROM", .flags = ROM_FLAGS },
	{ .start = 0, .end = 0, .name = "Adapter ROM", .flags = ROM_FLAGS },
	{ .start = 0, .end = 0, .name = "Adapter ROM", .flags = ROM_FLAGS },
	{ .start = 0, .end = 0, .name = "Adapter ROM", .flags = ROM_FLAGS },
	{ .start = 0, .end = 0, .name = "Adapter ROM", .flags = ROM_FLAGS },
	{ .start = 0, .end = 0, .name = "Adapter ROM", .flags = ROM_FLAGS },
};

static struct resource video_rom_resource = {
	.start = 0xc0000, .end = 0xc7fff, .name = "Video ROM", .flags = ROM_FLAGS,
};

/* An option ROM begins with the bytes 0x55 0xaa. */
#define ROMSIGNATURE 0xaa55

/*
 * Reads ROM bytes; 0, or -EFAULT where they cannot be read.  Temporary: the
 * window is read directly through the direct map (it is always mapped and
 * readable on a PC); the fault-tolerant kernel read replaces this once the
 * kernel page-fault path exists, so that a hole in the window can no longer
 * fault.
 */
static int __init rom_read(void *dst, const unsigned char *src, size_t size)
{
	memcpy(dst, src, size);
	return 0;
}

static const unsigned char *__init rom_at(unsigned long phys)
{
	return (const unsigned char *)__va(phys);
}

static bool __init romsignature(const unsigned char *rom)
{
	unsigned short sig;

	return rom_read(&sig, rom, sizeof(sig)) == 0 && sig == ROMSIGNATURE;
}

/* Good when every byte is readable and they sum to 0 (mod 256). */
static bool __init romchecksum(const unsigned char *rom, unsigned long length)
{
	unsigned char sum, c;

	for (sum = 0; length && rom_read(&c, rom++, 1) == 0; length--)
		sum += c;
	return !length && !sum;
}

extern "C" void __init probe_roms(void)
{
	const unsigned char *rom;
	unsigned long start, length, upper;
	unsigned char c;
	unsigned int i;

	/* The video ROM: the first ROM on a 2-KiB step below the adapter
	 * area.  Its length byte (in 512-byte units) is trusted only when
	 * the checksum over that length is good. */
	upper = adapter_rom_resources[0].start;
	for (start = video_rom_resource.start; start < upper; start += 2048) {
		rom = rom_at(start);
		if (!romsignature(rom))
			continue;

		video_rom_resource.start = start;

		if (rom_read(&c, rom + 2, 1) != 0)
			continue;

		length = c * 512;
		if (length && romchecksum(rom, length))
			video_rom_resource.end = start + length - 1;

		request_resource(&iomem_resource, &video_rom_resource);
		break;
	}

	start = (video_rom_resource.end + 1 + 2047) & ~2047UL;
	if (start < upper)
		start = upper;

	request_resource(&iomem_resource, &system_rom_resource);
	upper = system_rom_resource.start;

	/* The extension ROM fills its 64 KiB whatever its length byte says. */
	rom = rom_at(extension_rom_resource.start);
	if (romsignature(rom)) {
		length = resource_size(&extension_rom_resource);
		if (romchecksum(rom, length)) {
			request_resource(&iomem_resource, &extension_rom_resource);
			upper = extension_rom_resource.start;
		}
	}

	/* Adapter ROMs on 2-KiB steps up to the extension or system ROM:
	 * any length that fits, when its checksum is good. */
	for (i = 0; i < ARRAY_SIZE(adapter_rom_resources) && start < upper; start += 2048) {
		rom = rom_at(start);
		if (!romsignature(rom))
			continue;

		if (rom_read(&c, rom + 2, 1) != 0)
			continue;

		length = c * 512;
		if (!length || start + length > upper || !romchecksum(rom, length))
			continue;

		adapter_rom_resources[i].start = start;
		adapter_rom_resources[i].end = start + length - 1;
		request_resource(&iomem_resource, &adapter_rom_resources[i]);

		/* Go on at the 2-KiB step after this ROM's end. */
		start = adapter_rom_resources[i++].end & ~2047UL;
	}
}
