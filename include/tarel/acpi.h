/* ACPI services that other subsystems call: the boot tables, the table
 * walkers, the mapping cache and register access of the operating-system
 * layer, and interrupt registration. */
#ifndef _TAREL_ACPI_H
#define _TAREL_ACPI_H

#include <acpi/fwtables.h>
#include <tarel/types.h>

struct resource;
struct device;
struct dmi_system_id;

/* Interrupt models: the 8259 until the MADT is accepted. */
enum acpi_irq_model_id {
	ACPI_IRQ_MODEL_PIC = 0,
	ACPI_IRQ_MODEL_IOAPIC,
};

/* Interrupt trigger and polarity in the ACPI encoding. */
#define ACPI_LEVEL_SENSITIVE 0
#define ACPI_EDGE_SENSITIVE 1
#define ACPI_ACTIVE_HIGH 0
#define ACPI_ACTIVE_LOW 1

/* Resource enforcement against operation regions. */
enum {
	ENFORCE_RESOURCES_NO = 0,
	ENFORCE_RESOURCES_LAX = 1,
	ENFORCE_RESOURCES_STRICT = 2,
};

/* Handlers of the table walkers: a whole table, or one entry of it with
 * the end of the table. */
typedef int (*acpi_tbl_table_handler)(struct acpi_table_header *table);
typedef int (*acpi_tbl_entry_handler)(struct acpi_subtable_header *header, const unsigned long end);

/* One entry kind of an entry walk and how many entries it took. */
struct acpi_subtable_proc {
	int id;
	acpi_tbl_entry_handler handler;
	int count;
};

/* Entry of a bad MADT: null, past the table end, or shorter than its
 * kind. */
#define BAD_MADT_ENTRY(entry, end)                                               \
	(!(entry) || (unsigned long)(entry) + sizeof(*(entry)) > (end) ||       \
	 ((struct acpi_subtable_header *)(entry))->length < sizeof(*(entry)))

#define ACPI_MAX_TABLES 128

extern "C" {

/* --- Switches and facts found at boot --- */
extern int acpi_disabled;
extern int acpi_pci_disabled;
extern int acpi_noirq;
extern int acpi_strict;
extern int acpi_force;
extern int acpi_disable_cmcff;
extern int acpi_lapic;
extern int acpi_ioapic;
extern enum acpi_irq_model_id acpi_irq_model;
extern int acpi_skip_timer_override;
extern int acpi_use_timer_override;
extern int acpi_fix_pin2_polarity;
extern u8 acpi_sci_flags;
extern u32 acpi_sci_override_gsi;
extern u64 acpi_lapic_addr;
extern int acpi_apic_instance;
extern u64 acpi_rsdp;
extern bool acpi_rev_override;
extern bool acpi_permanent_mmap;
extern int acpi_enforce_resources;
extern int sbf_port;
extern u32 pmtmr_ioport;
extern u32 isa_irq_to_gsi[16];
extern struct acpi_table_desc initial_tables[ACPI_MAX_TABLES];
extern int (*__acpi_register_gsi)(struct device *dev, u32 gsi, int trigger, int polarity);
extern void (*__acpi_unregister_gsi)(u32 gsi);
/* The HPET the tables describe (0 when none) and its resource. */
extern unsigned long hpet_address;
extern u8 hpet_blockid;
extern bool hpet_force_user;
extern struct resource *hpet_res;
/* Table upgrade: the area of tables from the initial archive. */
extern u64 acpi_tables_addr;
extern int all_tables_size;
extern unsigned long acpi_initrd_installed;

static inline void disable_acpi(void)
{
	acpi_disabled = 1;
	acpi_pci_disabled = 1;
	acpi_noirq = 1;
}

/* --- Start-up (architecture set-up and the start-up sequence) --- */
void acpi_table_upgrade(void);
void acpi_boot_table_init(void);
int early_acpi_boot_init(void);
int acpi_boot_init(void);
int acpi_mps_check(void);
void acpi_generic_reduced_hw_init(void);
int acpi_table_init(void);
int acpi_locate_initial_tables(void);
void acpi_reserve_initial_tables(void);
void acpi_table_init_complete(void);
int acpi_blacklisted(void);
u64 x86_default_get_root_pointer(void);
int arch_reserve_mem_area(u64 addr, u64 size);

/* --- Table walkers --- */
int acpi_table_parse(const char *id, acpi_tbl_table_handler handler);
int acpi_table_parse_entries(const char *id, unsigned long table_size, int entry_id,
			     acpi_tbl_entry_handler handler, unsigned int max_entries);
int acpi_table_parse_entries_array(const char *id, unsigned long table_size, struct acpi_subtable_proc *proc,
				   int proc_num, unsigned int max_entries);
int acpi_table_parse_madt(enum acpi_madt_type id, acpi_tbl_entry_handler handler, unsigned int max_entries);
void acpi_table_print_madt_entry(struct acpi_subtable_header *header);

/* --- MADT, FADT, HPET and BOOT handlers --- */
int acpi_parse_sbf(struct acpi_table_header *table);
int acpi_parse_fadt(struct acpi_table_header *table);
int acpi_parse_madt(struct acpi_table_header *table);
int acpi_parse_hpet(struct acpi_table_header *table);
int acpi_parse_bgrt(struct acpi_table_header *table);
int acpi_parse_lapic(struct acpi_subtable_header *header, const unsigned long end);
int acpi_parse_x2apic(struct acpi_subtable_header *header, const unsigned long end);
int acpi_parse_sapic(struct acpi_subtable_header *header, const unsigned long end);
int acpi_parse_lapic_nmi(struct acpi_subtable_header *header, const unsigned long end);
int acpi_parse_x2apic_nmi(struct acpi_subtable_header *header, const unsigned long end);
int acpi_parse_lapic_addr_ovr(struct acpi_subtable_header *header, const unsigned long end);
int acpi_parse_ioapic(struct acpi_subtable_header *header, const unsigned long end);
int acpi_parse_int_src_ovr(struct acpi_subtable_header *header, const unsigned long end);
int acpi_parse_nmi_src(struct acpi_subtable_header *header, const unsigned long end);
int acpi_parse_spcr(bool enable_earlycon, bool enable_console);

/* --- Interrupts and processors --- */
int acpi_register_gsi(struct device *dev, u32 gsi, int trigger, int polarity);
void acpi_unregister_gsi(u32 gsi);
int acpi_register_gsi_pic(struct device *dev, u32 gsi, int trigger, int polarity);
int acpi_register_gsi_ioapic(struct device *dev, u32 gsi, int trigger, int polarity);
void acpi_unregister_gsi_ioapic(u32 gsi);
int acpi_gsi_to_irq(u32 gsi, unsigned int *irq);
int acpi_isa_irq_to_gsi(unsigned int isa_irq, u32 *gsi);
int mp_register_ioapic_irq(u8 bus_irq, u8 polarity, u8 trigger, u32 gsi);
int mp_override_legacy_irq(u8 bus_irq, u8 polarity, u8 trigger, u32 gsi);
void acpi_sci_ioapic_setup(u8 bus_irq, u16 polarity, u16 trigger, u32 gsi);
void acpi_pic_sci_set_trigger(unsigned int irq, u16 trigger);
void acpi_penalize_sci_irq(int irq, int trigger, int polarity);
int acpi_register_lapic(int id, u32 acpi_id, u8 enabled);
int acpi_map_cpu(acpi_handle handle, u64 physid, u32 acpi_id, int *pcpu);
int acpi_unmap_cpu(int cpu);
int acpi_register_ioapic(acpi_handle handle, u64 phys_addr, u32 gsi_base);
int acpi_unregister_ioapic(acpi_handle handle, u32 gsi_base);
int acpi_ioapic_registered(acpi_handle handle, u32 gsi_base);
int __acpi_acquire_global_lock(unsigned int *lock);
int __acpi_release_global_lock(unsigned int *lock);
int hpet_insert_resource(void);

/* DMI quirk callbacks of the boot code. */
int dmi_disable_acpi(const struct dmi_system_id *d);
int disable_acpi_irq(const struct dmi_system_id *d);
int disable_acpi_pci(const struct dmi_system_id *d);
int disable_acpi_xsdt(const struct dmi_system_id *d);
int dmi_ignore_irq0_timer_override(const struct dmi_system_id *d);

/* Namespace services used by processor and I/O APIC hot-plug. */
int acpi_processor_set_pdc(acpi_handle handle);
int acpi_get_node(acpi_handle handle);
int acpi_get_ioapic_id(acpi_handle handle, u32 gsi_base, u64 *phys_addr);
acpi_status acpi_evaluate_integer(acpi_handle handle, const char *pathname, void *arguments,
				  unsigned long long *data);

/* --- The operating-system layer: mappings and register access --- */
void *__acpi_map_table(unsigned long phys, unsigned long size);
void __acpi_unmap_table(void *map, unsigned long size);
void *acpi_os_map_iomem(acpi_physical_address phys, acpi_size size);
void acpi_os_unmap_iomem(void *virt, acpi_size size);
void *acpi_os_get_iomem(acpi_physical_address phys, unsigned int size);
int acpi_os_map_generic_address(struct acpi_generic_address *gas);
void acpi_os_unmap_generic_address(struct acpi_generic_address *gas);
acpi_status acpi_os_read_memory(acpi_physical_address phys_addr, u64 *value, u32 width);
acpi_status acpi_os_write_memory(acpi_physical_address phys_addr, u64 value, u32 width);
int acpi_os_read_iomem(void *virt_addr, u64 *value, u32 width);
acpi_status acpi_os_read_port(acpi_io_address port, u32 *value, u32 width);
acpi_status acpi_os_write_port(acpi_io_address port, u32 value, u32 width);
struct acpi_pci_id {
	u16 segment;
	u16 bus;
	u16 device;
	u16 function;
};
acpi_status acpi_os_read_pci_configuration(struct acpi_pci_id *pci_id, u32 reg, u64 *value, u32 width);
acpi_status acpi_os_write_pci_configuration(struct acpi_pci_id *pci_id, u32 reg, u64 value, u32 width);
int acpi_check_resource_conflict(const struct resource *res);
int acpi_check_region(resource_size_t start, resource_size_t n, const char *name);
bool acpi_resources_are_enforced(void);
void acpi_request_region(struct acpi_generic_address *gas, unsigned int length, const char *desc);
int acpi_reserve_resources(void);

/* Records an ACPI non-volatile-storage range, saved and restored across
 * sleep states; 0 or a negative errno. */
int acpi_nvs_register(u64 start, u64 size);
}

#endif
