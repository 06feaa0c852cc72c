/* The x86 boot protocol's zero page.  Its layout is fixed by the protocol:
 * boot loaders written elsewhere fill it, so every offset is checked. */
#ifndef _UAPI_ASM_BOOTPARAM_H
#define _UAPI_ASM_BOOTPARAM_H

#include <tarel/types.h>

/* setup_data record types */
#define SETUP_NONE 0
#define SETUP_E820_EXT 1
#define SETUP_DTB 2
#define SETUP_PCI 3
#define SETUP_EFI 4

/* loadflags */
#define LOADED_HIGH (1 << 0)
#define KASLR_FLAG (1 << 1)
#define QUIET_FLAG (1 << 5)
#define KEEP_SEGMENTS (1 << 6)
#define CAN_USE_HEAP (1 << 7)

/* xloadflags */
#define XLF_KERNEL_64 (1 << 0)
#define XLF_CAN_BE_LOADED_ABOVE_4G (1 << 1)

#define E820_MAX_ENTRIES_ZEROPAGE 128
#define EDDMAXNR 6
#define EDD_MBR_SIG_MAX 16

struct setup_data {
	__u64 next;
	__u32 type;
	__u32 len;
	__u8 data[0];
};

struct setup_header {
	__u8 setup_sects;
	__u16 root_flags;
	__u32 syssize;
	__u16 ram_size;
	__u16 vid_mode;
	__u16 root_dev;
	__u16 boot_flag;
	__u16 jump;
	__u32 header;
	__u16 version;
	__u32 realmode_swtch;
	__u16 start_sys_seg;
	__u16 kernel_version;
	__u8 type_of_loader;
	__u8 loadflags;
	__u16 setup_move_size;
	__u32 code32_start;
	__u32 ramdisk_image;
	__u32 ramdisk_size;
	__u32 bootsect_kludge;
	__u16 heap_end_ptr;
	__u8 ext_loader_ver;
	__u8 ext_loader_type;
	__u32 cmd_line_ptr;
	__u32 initrd_addr_max;
	__u32 kernel_alignment;
	__u8 relocatable_kernel;
	__u8 min_alignment;
	__u16 xloadflags;
	__u32 cmdline_size;
	__u32 hardware_subarch;
	__u64 hardware_subarch_data;
	__u32 payload_offset;
	__u32 payload_length;
	__u64 setup_data;
	__u64 pref_address;
	__u32 init_size;
	__u32 handover_offset;
} __attribute__((packed));

struct screen_info {
	__u8 orig_x;
	__u8 orig_y;
	__u16 ext_mem_k;
	__u16 orig_video_page;
	__u8 orig_video_mode;
	__u8 orig_video_cols;
	__u8 flags;
	__u8 unused2;
	__u16 orig_video_ega_bx;
	__u16 unused3;
	__u8 orig_video_lines;
	__u8 orig_video_isVGA;
	__u16 orig_video_points;
	__u16 lfb_width;
	__u16 lfb_height;
	__u16 lfb_depth;
	__u32 lfb_base;
	__u32 lfb_size;
	__u16 cl_magic, cl_offset;
	__u16 lfb_linelength;
	__u8 red_size;
	__u8 red_pos;
	__u8 green_size;
	__u8 green_pos;
	__u8 blue_size;
	__u8 blue_pos;
	__u8 rsvd_size;
	__u8 rsvd_pos;
	__u16 vesapm_seg;
	__u16 vesapm_off;
	__u16 pages;
	__u16 vesa_attributes;
	__u32 capabilities;
	__u32 ext_lfb_base;
	__u8 _reserved[2];
} __attribute__((packed));

/* A screen_info whose orig_video_isVGA is this is a VGA text screen. */
#define VIDEO_TYPE_VGAC 0x22

struct apm_bios_info {
	__u16 version;
	__u16 cseg;
	__u32 offset;
	__u16 cseg_16;
	__u16 dseg;
	__u16 flags;
	__u16 cseg_len;
	__u16 cseg_16_len;
	__u16 dseg_len;
};

struct ist_info {
	__u32 signature;
	__u32 command;
	__u32 event;
	__u32 perf_level;
};

struct sys_desc_table {
	__u16 length;
	__u8 table[14];
};

struct olpc_ofw_header {
	__u32 ofw_magic;
	__u32 ofw_version;
	__u32 cif_handler;
	__u32 irq_desc_table;
} __attribute__((packed));

struct edid_info {
	unsigned char dummy[128];
};

struct efi_info {
	__u32 efi_loader_signature;
	__u32 efi_systab;
	__u32 efi_memdesc_size;
	__u32 efi_memdesc_version;
	__u32 efi_memmap;
	__u32 efi_memmap_size;
	__u32 efi_systab_hi;
	__u32 efi_memmap_hi;
};

/* One entry of the BIOS memory map as the firmware reports it. */
struct boot_e820_entry {
	__u64 addr;
	__u64 size;
	__u32 type;
} __attribute__((packed));

struct edd_info {
	__u8 device;
	__u8 version;
	__u16 interface_support;
	__u16 legacy_max_cylinder;
	__u8 legacy_max_head;
	__u8 legacy_sectors_per_track;
	__u8 params[74];
} __attribute__((packed));

struct boot_params {
	struct screen_info screen_info;			/* 0x000 */
	struct apm_bios_info apm_bios_info;		/* 0x040 */
	__u8 _pad2[4];					/* 0x054 */
	__u64 tboot_addr;				/* 0x058 */
	struct ist_info ist_info;			/* 0x060 */
	__u64 acpi_rsdp_addr;				/* 0x070 */
	__u8 _pad3[8];					/* 0x078 */
	__u8 hd0_info[16];				/* 0x080 */
	__u8 hd1_info[16];				/* 0x090 */
	struct sys_desc_table sys_desc_table;		/* 0x0a0 */
	struct olpc_ofw_header olpc_ofw_header;		/* 0x0b0 */
	__u32 ext_ramdisk_image;			/* 0x0c0 */
	__u32 ext_ramdisk_size;				/* 0x0c4 */
	__u32 ext_cmd_line_ptr;				/* 0x0c8 */
	__u8 _pad4[116];				/* 0x0cc */
	struct edid_info edid_info;			/* 0x140 */
	struct efi_info efi_info;			/* 0x1c0 */
	__u32 alt_mem_k;				/* 0x1e0 */
	__u32 scratch;					/* 0x1e4 */
	__u8 e820_entries;				/* 0x1e8 */
	__u8 eddbuf_entries;				/* 0x1e9 */
	__u8 edd_mbr_sig_buf_entries;			/* 0x1ea */
	__u8 kbd_status;				/* 0x1eb */
	__u8 secure_boot;				/* 0x1ec */
	__u8 _pad5[2];					/* 0x1ed */
	__u8 sentinel;					/* 0x1ef */
	__u8 _pad6[1];					/* 0x1f0 */
	struct setup_header hdr;			/* 0x1f1 */
	__u8 _pad7[0x290 - 0x1f1 - sizeof(struct setup_header)];
	__u32 edd_mbr_sig_buffer[EDD_MBR_SIG_MAX];	/* 0x290 */
	struct boot_e820_entry e820_table[E820_MAX_ENTRIES_ZEROPAGE]; /* 0x2d0 */
	__u8 _pad8[48];					/* 0xcd0 */
	struct edd_info eddbuf[EDDMAXNR];		/* 0xd00 */
	__u8 _pad9[276];				/* 0xeec */
} __attribute__((packed));

static_assert(sizeof(struct setup_header) == 119, "setup header size");
static_assert(sizeof(struct screen_info) == 64, "screen_info size");
static_assert(sizeof(struct boot_params) == 4096, "zero page size");
static_assert(__builtin_offsetof(struct boot_params, acpi_rsdp_addr) == 112, "acpi_rsdp_addr");
static_assert(__builtin_offsetof(struct boot_params, ext_cmd_line_ptr) == 200, "ext_cmd_line_ptr");
static_assert(__builtin_offsetof(struct boot_params, efi_info) == 448, "efi_info");
static_assert(__builtin_offsetof(struct boot_params, e820_entries) == 488, "e820_entries");
static_assert(__builtin_offsetof(struct boot_params, sentinel) == 495, "sentinel");
static_assert(__builtin_offsetof(struct boot_params, hdr) == 497, "hdr");
static_assert(__builtin_offsetof(struct boot_params, hdr.cmd_line_ptr) == 0x228, "cmd_line_ptr");
static_assert(__builtin_offsetof(struct boot_params, hdr.pref_address) == 0x258, "pref_address");
static_assert(__builtin_offsetof(struct boot_params, edd_mbr_sig_buffer) == 656, "edd_mbr_sig_buffer");
static_assert(__builtin_offsetof(struct boot_params, e820_table) == 720, "e820_table");
static_assert(__builtin_offsetof(struct boot_params, eddbuf) == 3328, "eddbuf");

#endif
