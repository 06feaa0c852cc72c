/* The firmware's ACPI tables as this kernel reads them, and the table
 * operations of the ACPI platform layer.
 *
 * The layer here only finds, records, maps and installs tables: it holds
 * no interpreter, namespace, events or sleep support.  Its operations and
 * globals carry the names the ACPI code calls them by; the layouts follow
 * the ACPI table formats byte for byte (every structure is packed and its
 * size checked below).  The layer calls back into the operating-system
 * layer (drivers/acpi/osl.cc) for the root pointer, for mappings and for
 * table overrides. */
#ifndef _ACPI_FWTABLES_H
#define _ACPI_FWTABLES_H

#include <tarel/compiler.h>
#include <tarel/types.h>

/* Status codes exchanged with the platform layer.  Success is 0; the
 * other values only need to differ from each other. */
typedef u32 acpi_status;
#define AE_OK 0x0000u
#define AE_ERROR 0x0001u
#define AE_NO_ACPI_TABLES 0x0002u
#define AE_NO_MEMORY 0x0004u
#define AE_NOT_FOUND 0x0005u
#define AE_ALREADY_EXISTS 0x0007u
#define AE_TYPE 0x0008u
#define AE_SUPPORT 0x000Bu
#define AE_LIMIT 0x000Cu
#define AE_TIME 0x000Du
#define AE_NOT_ACQUIRED 0x000Eu
#define AE_ALREADY_ACQUIRED 0x000Fu
#define AE_BAD_PARAMETER 0x1001u
#define AE_BAD_SIGNATURE 0x2001u
#define AE_BAD_HEADER 0x2002u
#define AE_BAD_CHECKSUM 0x2003u
#define AE_BAD_ADDRESS 0x2004u
#define AE_CTRL_TERMINATE 0x4003u
#define ACPI_SUCCESS(s) ((s) == AE_OK)
#define ACPI_FAILURE(s) ((s) != AE_OK)

typedef u64 acpi_physical_address;
typedef u64 acpi_size;
typedef u64 acpi_io_address;
/* A namespace object: there is no namespace here, so none exists. */
typedef void *acpi_handle;

/* Address spaces of a generic address. */
#define ACPI_ADR_SPACE_SYSTEM_MEMORY 0
#define ACPI_ADR_SPACE_SYSTEM_IO 1

/* A register of the fixed hardware or of another table.  The 64-bit
 * address is unaligned (byte 4). */
struct acpi_generic_address {
	u8 space_id;
	u8 bit_width;
	u8 bit_offset;
	u8 access_width;
	u64 address;
} __packed;
static_assert(sizeof(struct acpi_generic_address) == 12);

/* Signatures as the tables spell them. */
#define ACPI_SIG_RSDP "RSD PTR "
#define ACPI_SIG_RSDT "RSDT"
#define ACPI_SIG_XSDT "XSDT"
#define ACPI_SIG_FADT "FACP"
#define ACPI_SIG_DSDT "DSDT"
#define ACPI_SIG_FACS "FACS"
#define ACPI_SIG_MADT "APIC"
#define ACPI_SIG_HPET "HPET"
#define ACPI_SIG_BOOT "BOOT"
#define ACPI_SIG_BGRT "BGRT"
#define ACPI_SIG_SPCR "SPCR"
#define ACPI_NAME_SIZE 4
#define ACPI_OEM_ID_SIZE 6
#define ACPI_OEM_TABLE_ID_SIZE 8

/* The root system description pointer.  Revision 0 ends after the RSDT
 * address (20 bytes, covered by checksum); from revision 2 the whole
 * structure of `length` bytes is covered by extended_checksum too. */
struct acpi_table_rsdp {
	char signature[8];
	u8 checksum;
	char oem_id[ACPI_OEM_ID_SIZE];
	u8 revision;
	u32 rsdt_physical_address;
	u32 length;
	u64 xsdt_physical_address;
	u8 extended_checksum;
	u8 reserved[3];
} __packed;
static_assert(sizeof(struct acpi_table_rsdp) == 36);
#define ACPI_RSDP_CHECKSUM_LENGTH 20
#define ACPI_RSDP_SCAN_STEP 16

/* The header every system description table starts with. */
struct acpi_table_header {
	char signature[ACPI_NAME_SIZE];
	u32 length;
	u8 revision;
	u8 checksum;
	char oem_id[ACPI_OEM_ID_SIZE];
	char oem_table_id[ACPI_OEM_TABLE_ID_SIZE];
	u32 oem_revision;
	char asl_compiler_id[ACPI_NAME_SIZE];
	u32 asl_compiler_revision;
} __packed;
static_assert(sizeof(struct acpi_table_header) == 36);

/* The fixed ACPI description table (signature "FACP").  Older revisions
 * are shorter; the layer's copy is zero past the firmware's length. */
struct acpi_table_fadt {
	struct acpi_table_header header;
	u32 facs;
	u32 dsdt;
	u8 model;
	u8 preferred_profile;
	u16 sci_interrupt;
	u32 smi_command;
	u8 acpi_enable;
	u8 acpi_disable;
	u8 s4_bios_request;
	u8 pstate_control;
	u32 pm1a_event_block;
	u32 pm1b_event_block;
	u32 pm1a_control_block;
	u32 pm1b_control_block;
	u32 pm2_control_block;
	u32 pm_timer_block;
	u32 gpe0_block;
	u32 gpe1_block;
	u8 pm1_event_length;
	u8 pm1_control_length;
	u8 pm2_control_length;
	u8 pm_timer_length;
	u8 gpe0_block_length;
	u8 gpe1_block_length;
	u8 gpe1_base;
	u8 cst_control;
	u16 c2_latency;
	u16 c3_latency;
	u16 flush_size;
	u16 flush_stride;
	u8 duty_offset;
	u8 duty_width;
	u8 day_alarm;
	u8 month_alarm;
	u8 century;
	u16 boot_flags;
	u8 reserved;
	u32 flags;
	struct acpi_generic_address reset_register;
	u8 reset_value;
	u16 arm_boot_flags;
	u8 minor_revision;
	u64 Xfacs;
	u64 Xdsdt;
	struct acpi_generic_address xpm1a_event_block;
	struct acpi_generic_address xpm1b_event_block;
	struct acpi_generic_address xpm1a_control_block;
	struct acpi_generic_address xpm1b_control_block;
	struct acpi_generic_address xpm2_control_block;
	struct acpi_generic_address xpm_timer_block;
	struct acpi_generic_address xgpe0_block;
	struct acpi_generic_address xgpe1_block;
	struct acpi_generic_address sleep_control;
	struct acpi_generic_address sleep_status;
	u64 hypervisor_id;
} __packed;
static_assert(sizeof(struct acpi_table_fadt) == 276);
static_assert(__builtin_offsetof(struct acpi_table_fadt, flags) == 112);
static_assert(__builtin_offsetof(struct acpi_table_fadt, Xdsdt) == 140);
static_assert(__builtin_offsetof(struct acpi_table_fadt, xgpe0_block) == 220);

/* FADT boot_flags (IA-PC boot architecture flags). */
#define ACPI_FADT_LEGACY_DEVICES (1u << 0)
#define ACPI_FADT_8042 (1u << 1)
#define ACPI_FADT_NO_VGA (1u << 2)
#define ACPI_FADT_NO_CMOS_RTC (1u << 5)
/* FADT flags. */
#define ACPI_FADT_RESET_REGISTER (1u << 10)
#define ACPI_FADT_HW_REDUCED (1u << 20)

/* The firmware ACPI control structure: no checksum. */
struct acpi_table_facs {
	char signature[ACPI_NAME_SIZE];
	u32 length;
	u32 hardware_signature;
	u32 firmware_waking_vector;
	u32 global_lock;
	u32 flags;
	u64 xfirmware_waking_vector;
	u8 version;
	u8 reserved[3];
	u32 ospm_flags;
	u8 reserved1[24];
} __packed;
static_assert(sizeof(struct acpi_table_facs) == 64);

/* The multiple APIC description table: 44 bytes, then the entries. */
struct acpi_table_madt {
	struct acpi_table_header header;
	u32 address;
	u32 flags;
} __packed;
static_assert(sizeof(struct acpi_table_madt) == 44);

/* The header of every MADT entry. */
struct acpi_subtable_header {
	u8 type;
	u8 length;
} __packed;

enum acpi_madt_type {
	ACPI_MADT_TYPE_LOCAL_APIC = 0,
	ACPI_MADT_TYPE_IO_APIC = 1,
	ACPI_MADT_TYPE_INTERRUPT_OVERRIDE = 2,
	ACPI_MADT_TYPE_NMI_SOURCE = 3,
	ACPI_MADT_TYPE_LOCAL_APIC_NMI = 4,
	ACPI_MADT_TYPE_LOCAL_APIC_OVERRIDE = 5,
	ACPI_MADT_TYPE_IO_SAPIC = 6,
	ACPI_MADT_TYPE_LOCAL_SAPIC = 7,
	ACPI_MADT_TYPE_INTERRUPT_SOURCE = 8,
	ACPI_MADT_TYPE_LOCAL_X2APIC = 9,
	ACPI_MADT_TYPE_LOCAL_X2APIC_NMI = 10,
	ACPI_MADT_TYPE_GENERIC_INTERRUPT = 11,
	ACPI_MADT_TYPE_GENERIC_DISTRIBUTOR = 12,
};

/* Processor entries: bit 0 of lapic_flags. */
#define ACPI_MADT_ENABLED 1u
/* Interrupt flags: polarity in bits 0-1, trigger in bits 2-3. */
#define ACPI_MADT_POLARITY_MASK 3u
#define ACPI_MADT_TRIGGER_MASK (3u << 2)
#define ACPI_MADT_POLARITY_CONFORMS 0u
#define ACPI_MADT_POLARITY_ACTIVE_HIGH 1u
#define ACPI_MADT_POLARITY_ACTIVE_LOW 3u
#define ACPI_MADT_TRIGGER_CONFORMS 0u
#define ACPI_MADT_TRIGGER_EDGE (1u << 2)
#define ACPI_MADT_TRIGGER_LEVEL (3u << 2)

struct acpi_madt_local_apic {
	struct acpi_subtable_header header;
	u8 processor_id;
	u8 id;
	u32 lapic_flags;
} __packed;
static_assert(sizeof(struct acpi_madt_local_apic) == 8);

struct acpi_madt_io_apic {
	struct acpi_subtable_header header;
	u8 id;
	u8 reserved;
	u32 address;
	u32 global_irq_base;
} __packed;
static_assert(sizeof(struct acpi_madt_io_apic) == 12);

struct acpi_madt_interrupt_override {
	struct acpi_subtable_header header;
	u8 bus;
	u8 source_irq;
	u32 global_irq;
	u16 inti_flags;
} __packed;
static_assert(sizeof(struct acpi_madt_interrupt_override) == 10);

struct acpi_madt_nmi_source {
	struct acpi_subtable_header header;
	u16 inti_flags;
	u32 global_irq;
} __packed;
static_assert(sizeof(struct acpi_madt_nmi_source) == 8);

struct acpi_madt_local_apic_nmi {
	struct acpi_subtable_header header;
	u8 processor_id;
	u16 inti_flags;
	u8 lint;
} __packed;
static_assert(sizeof(struct acpi_madt_local_apic_nmi) == 6);

struct acpi_madt_local_apic_override {
	struct acpi_subtable_header header;
	u16 reserved;
	u64 address;
} __packed;
static_assert(sizeof(struct acpi_madt_local_apic_override) == 12);

struct acpi_madt_io_sapic {
	struct acpi_subtable_header header;
	u8 id;
	u8 reserved;
	u32 global_irq_base;
	u64 address;
} __packed;
static_assert(sizeof(struct acpi_madt_io_sapic) == 16);

struct acpi_madt_local_sapic {
	struct acpi_subtable_header header;
	u8 processor_id;
	u8 id;
	u8 eid;
	u8 reserved[3];
	u32 lapic_flags;
	u32 uid;
	char uid_string[1];
} __packed;
static_assert(sizeof(struct acpi_madt_local_sapic) == 17);

struct acpi_madt_interrupt_source {
	struct acpi_subtable_header header;
	u16 inti_flags;
	u8 type;
	u8 id;
	u8 eid;
	u8 io_sapic_vector;
	u32 global_irq;
	u32 flags;
} __packed;
static_assert(sizeof(struct acpi_madt_interrupt_source) == 16);

struct acpi_madt_local_x2apic {
	struct acpi_subtable_header header;
	u16 reserved;
	u32 local_apic_id;
	u32 lapic_flags;
	u32 uid;
} __packed;
static_assert(sizeof(struct acpi_madt_local_x2apic) == 16);

struct acpi_madt_local_x2apic_nmi {
	struct acpi_subtable_header header;
	u16 inti_flags;
	u32 uid;
	u8 lint;
	u8 reserved[3];
} __packed;
static_assert(sizeof(struct acpi_madt_local_x2apic_nmi) == 12);

struct acpi_madt_generic_interrupt {
	struct acpi_subtable_header header;
	u16 reserved;
	u32 cpu_interface_number;
	u32 uid;
	u32 flags;
	u32 parking_version;
	u32 performance_interrupt;
	u64 parked_address;
	u64 base_address;
	u64 gicv_base_address;
	u64 gich_base_address;
	u32 vgic_interrupt;
	u64 gicr_base_address;
	u64 arm_mpidr;
} __packed;

struct acpi_madt_generic_distributor {
	struct acpi_subtable_header header;
	u16 reserved;
	u32 gic_id;
	u64 base_address;
	u32 global_irq_base;
	u8 version;
	u8 reserved2[3];
} __packed;

/* The high-precision event timer description table. */
struct acpi_table_hpet {
	struct acpi_table_header header;
	u32 id;
	struct acpi_generic_address address;
	u8 sequence;
	u16 minimum_tick;
	u8 flags;
} __packed;
static_assert(sizeof(struct acpi_table_hpet) == 56);

/* The simple boot flag table. */
struct acpi_table_boot {
	struct acpi_table_header header;
	u8 cmos_index;
	u8 reserved[3];
} __packed;
static_assert(sizeof(struct acpi_table_boot) == 40);

/* One recorded table.  `pointer` is its mapping while validation_count
 * is above zero. */
struct acpi_table_desc {
	acpi_physical_address address;
	struct acpi_table_header *pointer;
	u32 length;
	union {
		char ascii[4];
		u32 integer;
	} signature;
	u16 owner_id;
	u8 flags;
	u16 validation_count;
};
/* Where a recorded table came from. */
#define ACPI_TABLE_ORIGIN_FIRMWARE 0x01
#define ACPI_TABLE_ORIGIN_INSTALLED 0x02
#define ACPI_TABLE_ORIGIN_OVERRIDE 0x04

extern "C" {

/* Switches of the platform layer (set by boot options before the tables
 * are located). */
extern u8 acpi_gbl_do_not_use_xsdt;
extern u8 acpi_gbl_enable_table_validation;
extern u8 acpi_gbl_use32_bit_fadt_addresses;
extern u8 acpi_gbl_copy_dsdt_locally;
extern u8 acpi_gbl_disable_ssdt_table_install;
extern u8 acpi_gbl_auto_serialize_methods;
extern u8 acpi_gbl_disable_auto_repair;
extern u8 acpi_gbl_create_osi_method;
extern u8 acpi_gbl_enable_interpreter_slack;
/* From the FADT once the tables are located. */
extern u8 acpi_gbl_reduced_hardware;
extern struct acpi_table_fadt acpi_gbl_FADT;

/* Scans the EBDA's first KiB and the BIOS area 0xE0000-0xFFFFF for the
 * root pointer; AE_NOT_FOUND when neither holds a valid one. */
acpi_status acpi_find_root_pointer(acpi_physical_address *rsdp_address);
/* Records the tables the root table lists, in array (of size entries,
 * grown later only with allow_resize), then the FADT's DSDT and FACS. */
acpi_status acpi_initialize_tables(struct acpi_table_desc *initial_table_array, u32 initial_table_count,
				   u8 allow_resize);
/* Moves the table list into allocated memory, so that it may grow. */
acpi_status acpi_reallocate_root_table(void);
/* Maps the instance-th table of that signature (0 and 1 both name the
 * first) and takes a reference on the mapping. */
acpi_status acpi_get_table(const char *signature, u32 instance, struct acpi_table_header **out_table);
/* Drops the reference acpi_get_table took; the last one unmaps. */
void acpi_put_table(struct acpi_table_header *table);
/* Records one more table at a physical address. */
acpi_status acpi_install_table(acpi_physical_address address, u8 physical);
/* Whether an operation region of the namespace uses the range: without a
 * namespace, none does (0). */
u32 acpi_check_address_range(u8 space_id, acpi_physical_address address, acpi_size length, u8 warn);
/* Sum of the bytes, modulo 256: 0 for a table with a good checksum. */
u8 acpi_checksum(const void *buffer, u32 length);

/* Services of the operating-system layer that the table layer calls. */
acpi_physical_address acpi_os_get_root_pointer(void);
void *acpi_os_map_memory(acpi_physical_address phys, acpi_size size);
void acpi_os_unmap_memory(void *virt, acpi_size size);
acpi_status acpi_os_physical_table_override(struct acpi_table_header *existing_table,
					    acpi_physical_address *address, u32 *table_length);
acpi_status acpi_os_table_override(struct acpi_table_header *existing_table,
				   struct acpi_table_header **new_table);
}

#endif
