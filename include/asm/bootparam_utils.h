/* Clearing what a careless boot loader left in the zero page. */
#ifndef _ASM_BOOTPARAM_UTILS_H
#define _ASM_BOOTPARAM_UTILS_H

#include <tarel/compiler.h>
#include <uapi/asm/bootparam.h>

struct boot_params_to_save {
	unsigned int start;
	unsigned int len;
};

#define BOOT_PARAM_PRESERVE(field)                                               \
	{ __builtin_offsetof(struct boot_params, field),                         \
	  sizeof(((struct boot_params *)0)->field) }

/* The ranges a boot loader that filled the header without clearing the
 * rest of the page may have filled on purpose; everything else is zeroed.
 * Not kept: acpi_rsdp_addr, ext_ramdisk_image, ext_ramdisk_size,
 * ext_cmd_line_ptr, kbd_status and the padding. */
static constexpr struct boot_params_to_save boot_params_to_save[] = {
	BOOT_PARAM_PRESERVE(screen_info),
	BOOT_PARAM_PRESERVE(apm_bios_info),
	BOOT_PARAM_PRESERVE(tboot_addr),
	BOOT_PARAM_PRESERVE(ist_info),
	BOOT_PARAM_PRESERVE(hd0_info),
	BOOT_PARAM_PRESERVE(hd1_info),
	BOOT_PARAM_PRESERVE(sys_desc_table),
	BOOT_PARAM_PRESERVE(olpc_ofw_header),
	BOOT_PARAM_PRESERVE(efi_info),
	BOOT_PARAM_PRESERVE(alt_mem_k),
	BOOT_PARAM_PRESERVE(scratch),
	BOOT_PARAM_PRESERVE(e820_entries),
	BOOT_PARAM_PRESERVE(eddbuf_entries),
	BOOT_PARAM_PRESERVE(edd_mbr_sig_buf_entries),
	BOOT_PARAM_PRESERVE(edd_mbr_sig_buffer),
	BOOT_PARAM_PRESERVE(secure_boot),
	BOOT_PARAM_PRESERVE(hdr),
	BOOT_PARAM_PRESERVE(e820_table),
	BOOT_PARAM_PRESERVE(eddbuf),
};

/* A non-zero sentinel means the loader did not clear the page: keep only
 * the listed ranges, through a zeroed scratch page copied back whole. */
static inline void sanitize_boot_params(struct boot_params *boot_params)
{
	static struct boot_params scratch;

	if (!boot_params->sentinel)
		return;

	u8 *save = (u8 *)&scratch;
	const u8 *bp = (const u8 *)boot_params;
	for (unsigned int i = 0; i < sizeof(scratch); i++)
		save[i] = 0;
	for (const auto &r : boot_params_to_save)
		for (unsigned int i = 0; i < r.len; i++)
			save[r.start + i] = bp[r.start + i];
	u8 *out = (u8 *)boot_params;
	for (unsigned int i = 0; i < sizeof(scratch); i++)
		out[i] = save[i];
}

#endif
