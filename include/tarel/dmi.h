/* The firmware's machine identification (DMI/SMBIOS): the identification
 * strings, the device and memory-device lists, and the match tables with
 * which drivers apply machine-specific quirks. */
#ifndef _TAREL_DMI_H
#define _TAREL_DMI_H

#include <tarel/list.h>
#include <tarel/types.h>

/* Identification strings, numbered as the tables number them. */
enum dmi_field {
	DMI_NONE,
	DMI_BIOS_VENDOR,
	DMI_BIOS_VERSION,
	DMI_BIOS_DATE,
	DMI_SYS_VENDOR,
	DMI_PRODUCT_NAME,
	DMI_PRODUCT_VERSION,
	DMI_PRODUCT_SERIAL,
	DMI_PRODUCT_UUID,
	DMI_PRODUCT_SKU,
	DMI_PRODUCT_FAMILY,
	DMI_BOARD_VENDOR,
	DMI_BOARD_NAME,
	DMI_BOARD_VERSION,
	DMI_BOARD_SERIAL,
	DMI_BOARD_ASSET_TAG,
	DMI_CHASSIS_VENDOR,
	DMI_CHASSIS_TYPE,
	DMI_CHASSIS_VERSION,
	DMI_CHASSIS_SERIAL,
	DMI_CHASSIS_ASSET_TAG,
	DMI_STRING_MAX,
	/* A match selector only: an OEM string with exactly the text. */
	DMI_OEM_STRING,
};

enum dmi_device_type {
	DMI_DEV_TYPE_ANY = 0,
	DMI_DEV_TYPE_OTHER,
	DMI_DEV_TYPE_UNKNOWN,
	DMI_DEV_TYPE_VIDEO,
	DMI_DEV_TYPE_SCSI,
	DMI_DEV_TYPE_ETHERNET,
	DMI_DEV_TYPE_TOKENRING,
	DMI_DEV_TYPE_SOUND,
	DMI_DEV_TYPE_PATA,
	DMI_DEV_TYPE_SATA,
	DMI_DEV_TYPE_SAS,
	DMI_DEV_TYPE_IPMI = -1,
	DMI_DEV_TYPE_OEM_STRING = -2,
	DMI_DEV_TYPE_DEV_ONBOARD = -3,
	DMI_DEV_TYPE_DEV_SLOT = -4,
};

/* SMBIOS structure types read here. */
enum dmi_entry_type {
	DMI_ENTRY_BIOS = 0,
	DMI_ENTRY_SYSTEM = 1,
	DMI_ENTRY_BASEBOARD = 2,
	DMI_ENTRY_CHASSIS = 3,
	DMI_ENTRY_SYSTEM_SLOT = 9,
	DMI_ENTRY_ONBOARD_DEVICE = 10,
	DMI_ENTRY_OEMSTRINGS = 11,
	DMI_ENTRY_MEM_DEVICE = 17,
	DMI_ENTRY_IPMI_DEV = 38,
	DMI_ENTRY_ONBOARD_DEV_EXT = 41,
	DMI_ENTRY_END_OF_TABLE = 127,
};

/* The header of every SMBIOS structure; the formatted area follows, then
 * the string set. */
struct dmi_header {
	u8 type;
	u8 length;
	u16 handle;
} __attribute__((__packed__));

struct dmi_device {
	struct list_head list;
	int type;
	const char *name;
	void *device_data;
};

/* A device the tables place on a PCI address; device_data points to the
 * record itself. */
struct dmi_dev_onboard {
	struct dmi_device dev;
	int instance;
	int segment;
	int bus;
	int devfn;
};

/* One condition of a match row: the field in the low 7 bits, exact
 * matching in the top bit. */
struct dmi_strmatch {
	unsigned char slot : 7;
	unsigned char exact_match : 1;
	char substr[79];
};

/* A row of a quirk table; a table ends with a row whose first condition
 * has slot DMI_NONE.  A callback returning non-zero stops the walk. */
struct dmi_system_id {
	int (*callback)(const struct dmi_system_id *);
	const char *ident;
	struct dmi_strmatch matches[4];
	void *driver_data;
};

#define DMI_MATCH(a, b) { .slot = a, .exact_match = 0, .substr = b }
#define DMI_EXACT_MATCH(a, b) { .slot = a, .exact_match = 1, .substr = b }

extern "C" {
/* The table's place and shape, for the sysfs views. */
extern u64 dmi_base;
extern u32 dmi_len;
extern u16 dmi_num;
extern u32 dmi_ver;
extern int dmi_available;
extern u8 smbios_entry_point[32];
extern int smbios_entry_point_size;

void dmi_scan_machine(void);
void dmi_memdev_walk(void);
void dmi_set_dump_stack_arch_desc(void);
/* Calls decode on every structure; -ENXIO without a table, -ENOMEM when
 * it cannot be mapped. */
int dmi_walk(void (*decode)(const struct dmi_header *, void *), void *private_data);
const char *dmi_get_system_info(int field);
/* Whether the machine's field equals str (both absent counts as equal). */
bool dmi_match(enum dmi_field f, const char *str);
bool dmi_name_in_vendors(const char *str);
bool dmi_name_in_serial(const char *str);
int dmi_check_system(const struct dmi_system_id *list);
const struct dmi_system_id *dmi_first_match(const struct dmi_system_id *list);
const struct dmi_device *dmi_find_device(int type, const char *name, const struct dmi_device *from);
bool dmi_get_date(int field, int *yearp, int *monthp, int *dayp);
int dmi_get_bios_year(void);
void dmi_memdev_name(u16 handle, const char **bank, const char **device);
u64 dmi_memdev_size(u16 handle);
}

#endif
