/* The machine-identification (DMI/SMBIOS) tables: finding the entry
 * point, one walk over the structures at start-up that keeps the
 * identification strings, devices and memory devices, the machine
 * description for the log and stack dumps, and the matching of quirk
 * tables.
 *
 * Everything is gathered once during architecture set-up, from the
 * start-up allocation area, and is never freed; afterwards it is only
 * read, without locks.  dmi_walk maps its own view of the table on each
 * call. */

#include <asm/early_ioremap.h>
#include <tarel/ctype.h>
#include <tarel/dmi.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/io.h>
#include <tarel/kstrtox.h>
#include <tarel/printk.h>
#include <tarel/random.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>

extern "C" void *extend_brk(size_t size, size_t align);

extern "C" {
u64 dmi_base;
u32 dmi_len;
u16 dmi_num;
u32 dmi_ver;
int dmi_available;
u8 smbios_entry_point[32];
int smbios_entry_point_size;
}

static const char dmi_empty_string[] = "";
static const char *dmi_ident[DMI_STRING_MAX];
static LIST_HEAD(dmi_devices);
static char dmi_ids_string[128];

struct dmi_memdev_info {
	const char *device;
	const char *bank;
	u64 size;
	u16 handle;
};
static struct dmi_memdev_info *dmi_memdev;
static int dmi_memdev_nr;

#define FW_BUG "[Firmware Bug]: "
#define SMBIOS_SCAN_BASE 0xF0000
#define SMBIOS_SCAN_SIZE 0x10000

static inline u16 get_le16(const void *p)
{
	u16 v;

	memcpy(&v, p, sizeof(v));
	return v;
}

static inline u32 get_le32(const void *p)
{
	u32 v;

	memcpy(&v, p, sizeof(v));
	return v;
}

static inline u64 get_le64(const void *p)
{
	u64 v;

	memcpy(&v, p, sizeof(v));
	return v;
}

/* Records come from the start-up area, 4-byte aligned. */
static void *dmi_alloc(size_t len)
{
	return extend_brk(len, sizeof(int));
}

/* --- Strings of a structure --- */

/* String number s of the structure's string set, pointing into the
 * table; the empty string for number 0, a number past the set's end, or a
 * string of blanks only. */
static const char *dmi_string_nosave(const struct dmi_header *dm, u8 s)
{
	const char *bp = (const char *)dm + dm->length;
	const char *nsp;

	if (!s)
		return dmi_empty_string;
	while (--s > 0 && *bp)
		bp += strlen(bp) + 1;
	for (nsp = bp; *nsp == ' '; nsp++)
		;
	return *nsp ? bp : dmi_empty_string;
}

/* The same string, copied out of the table. */
static const char *dmi_string(const struct dmi_header *dm, u8 s)
{
	const char *bp = dmi_string_nosave(dm, s);
	char *str;
	size_t len;

	if (bp == dmi_empty_string)
		return dmi_empty_string;
	len = strlen(bp) + 1;
	str = (char *)dmi_alloc(len);
	if (str)
		memcpy(str, bp, len);
	return str;
}

/* The field is read only when the formatted area reaches its offset; the
 * first structure that gives a field keeps it. */
static void dmi_save_ident(const struct dmi_header *dm, int slot, int string)
{
	const u8 *d = (const u8 *)dm;
	const char *p;

	if (dmi_ident[slot] || dm->length <= string)
		return;
	p = dmi_string(dm, d[string]);
	if (p)
		dmi_ident[slot] = p;
}

static void dmi_save_uuid(const struct dmi_header *dm, int slot, int index)
{
	/* Byte order of the text: the first three fields little-endian from
	 * SMBIOS 2.6 on, big-endian before. */
	static const u8 le_order[16] = { 3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15 };
	static const u8 be_order[16] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
	const u8 *d = (const u8 *)dm + index;
	const u8 *order;
	bool all_ff = true, all_00 = true;
	char *s;
	int n = 0;

	if (dmi_ident[slot] || dm->length < index + 16)
		return;
	for (int i = 0; i < 16; i++) {
		all_ff &= d[i] == 0xff;
		all_00 &= d[i] == 0x00;
	}
	if (all_ff || all_00)
		return;

	s = (char *)dmi_alloc(16 * 2 + 4 + 1);
	if (!s)
		return;
	order = dmi_ver >= 0x020600 ? le_order : be_order;
	for (int i = 0; i < 16; i++) {
		if (i == 4 || i == 6 || i == 8 || i == 10)
			s[n++] = '-';
		n += snprintf(s + n, 3, "%02x", d[order[i]]);
	}
	s[n] = 0;
	dmi_ident[slot] = s;
}

static void dmi_save_type(const struct dmi_header *dm, int slot, int index)
{
	const u8 *d = (const u8 *)dm;
	char *s;

	if (dmi_ident[slot] || dm->length <= index)
		return;
	s = (char *)dmi_alloc(4);
	if (!s)
		return;
	snprintf(s, 4, "%u", d[index] & 0x7f);
	dmi_ident[slot] = s;
}

/* --- Devices --- */

static void dmi_save_one_device(int type, const char *name)
{
	struct dmi_device *dev;
	size_t len;

	if (dmi_find_device(type, name, nullptr))
		return;
	len = strlen(name) + 1;
	dev = (struct dmi_device *)dmi_alloc(sizeof(*dev) + len);
	if (!dev)
		return;
	memcpy(dev + 1, name, len);
	dev->type = type;
	dev->name = (const char *)(dev + 1);
	dev->device_data = nullptr;
	list_add(&dev->list, &dmi_devices);
}

static void dmi_save_devices(const struct dmi_header *dm)
{
	int count = (dm->length - (int)sizeof(struct dmi_header)) / 2;

	for (int i = 0; i < count; i++) {
		const u8 *d = (const u8 *)(dm + 1) + i * 2;

		/* Bit 7: the device is enabled. */
		if (!(d[0] & 0x80))
			continue;
		dmi_save_one_device(d[0] & 0x7f, dmi_string_nosave(dm, d[1]));
	}
}

static void dmi_save_oem_strings_devices(const struct dmi_header *dm)
{
	int count;

	if (dm->length <= 4)
		return;
	count = *(const u8 *)(dm + 1);
	for (int i = 1; i <= count; i++) {
		const char *devname = dmi_string(dm, (u8)i);
		struct dmi_device *dev;

		if (!devname || devname == dmi_empty_string)
			continue;
		dev = (struct dmi_device *)dmi_alloc(sizeof(*dev));
		if (!dev)
			return;
		dev->type = DMI_DEV_TYPE_OEM_STRING;
		dev->name = devname;
		dev->device_data = nullptr;
		list_add(&dev->list, &dmi_devices);
	}
}

static void dmi_save_ipmi_device(const struct dmi_header *dm)
{
	struct dmi_device *dev;
	void *data;

	data = dmi_alloc(dm->length);
	if (!data)
		return;
	memcpy(data, dm, dm->length);
	dev = (struct dmi_device *)dmi_alloc(sizeof(*dev));
	if (!dev)
		return;
	dev->type = DMI_DEV_TYPE_IPMI;
	dev->name = "IPMI controller";
	dev->device_data = data;
	list_add_tail(&dev->list, &dmi_devices);
}

static void dmi_save_dev_pciaddr(int instance, int segment, int bus, int devfn, const char *name, int type)
{
	struct dmi_dev_onboard *dev;
	size_t len;

	/* A slot that is no PCI slot at all. */
	if (type == DMI_DEV_TYPE_DEV_SLOT && segment == 0xFFFF && bus == 0xFF && devfn == 0xFF)
		return;
	len = strlen(name) + 1;
	dev = (struct dmi_dev_onboard *)dmi_alloc(sizeof(*dev) + len);
	if (!dev)
		return;
	memcpy(dev + 1, name, len);
	dev->instance = instance;
	dev->segment = segment;
	dev->bus = bus;
	dev->devfn = devfn;
	dev->dev.type = type;
	dev->dev.name = (const char *)(dev + 1);
	dev->dev.device_data = dev;
	list_add(&dev->dev.list, &dmi_devices);
}

static void dmi_save_extended_devices(const struct dmi_header *dm)
{
	const u8 *d = (const u8 *)dm;
	const char *name;

	if (dm->length <= 10 || !(d[5] & 0x80))
		return;
	name = dmi_string_nosave(dm, d[4]);
	dmi_save_dev_pciaddr(d[6], get_le16(d + 7), d[9], d[10], name, DMI_DEV_TYPE_DEV_ONBOARD);
	dmi_save_one_device(d[5] & 0x7f, name);
}

static void dmi_save_system_slot(const struct dmi_header *dm)
{
	const u8 *d = (const u8 *)dm;

	if (dm->length < 0x11)
		return;
	dmi_save_dev_pciaddr(get_le16(d + 9), get_le16(d + 13), d[15], d[16], dmi_string_nosave(dm, d[4]),
			     DMI_DEV_TYPE_DEV_SLOT);
}

/* --- Memory devices --- */

static void count_mem_devices(const struct dmi_header *dm, void *v)
{
	if (dm->type == DMI_ENTRY_MEM_DEVICE && dm->length >= 0x12)
		dmi_memdev_nr++;
}

static void save_mem_devices(const struct dmi_header *dm, void *v)
{
	static int nr;
	const u8 *d = (const u8 *)dm;
	u64 bytes;
	u16 size;

	if (dm->type != DMI_ENTRY_MEM_DEVICE || dm->length < 0x12)
		return;
	if (nr >= dmi_memdev_nr) {
		pr_warn(FW_BUG "Too many DIMM entries in SMBIOS table\n");
		return;
	}
	dmi_memdev[nr].handle = get_le16(&dm->handle);
	dmi_memdev[nr].device = dmi_string(dm, d[0x10]);
	dmi_memdev[nr].bank = dmi_string(dm, d[0x11]);

	size = get_le16(d + 0xc);
	if (size == 0)
		bytes = 0;
	else if (size == 0xffff)
		bytes = ~0ULL;
	else if (size & 0x8000)
		bytes = (u64)(size & 0x7fff) << 10;
	else if (size != 0x7fff || dm->length < 0x20)
		bytes = (u64)size << 20;
	else
		bytes = (u64)get_le32(d + 0x1c) << 20;
	dmi_memdev[nr].size = bytes;
	nr++;
}

/* --- The table walk --- */

/* Calls decode for every structure whose string set ends inside the
 * table.  Without a structure count (64-bit entry point) the walk ends at
 * the end-of-table structure; with one it goes on past it.  dmi_len
 * shrinks to what the walk used. */
static void dmi_decode_table(u8 *buf, void (*decode)(const struct dmi_header *, void *), void *private_data)
{
	u8 *data = buf;
	int i = 0;

	while ((!dmi_num || i < dmi_num) && (u64)(data - buf) + sizeof(struct dmi_header) <= dmi_len) {
		const struct dmi_header *dm = (const struct dmi_header *)data;

		/* Past the formatted area, up to the double NUL, never past
		 * the table's last byte but one. */
		data += dm->length;
		while (data - buf < (long)dmi_len - 1 && (data[0] || data[1]))
			data++;
		if (data - buf < (long)dmi_len - 1)
			decode(dm, private_data);
		data += 2;
		i++;
		if (!dmi_num && dm->type == DMI_ENTRY_END_OF_TABLE)
			break;
	}
	if ((u64)dmi_len > (u64)(data - buf))
		dmi_len = (u32)(data - buf);
}

static int dmi_walk_early(void (*decode)(const struct dmi_header *, void *))
{
	u32 orig_len = dmi_len;
	u8 *buf;

	buf = (u8 *)early_memremap(dmi_base, orig_len);
	if (!buf)
		return -ENOMEM;
	dmi_decode_table(buf, decode, nullptr);
	add_device_randomness(buf, dmi_len);
	early_memunmap(buf, orig_len);
	return 0;
}

static void dmi_decode(const struct dmi_header *dm, void *dummy)
{
	switch (dm->type) {
	case DMI_ENTRY_BIOS:
		dmi_save_ident(dm, DMI_BIOS_VENDOR, 4);
		dmi_save_ident(dm, DMI_BIOS_VERSION, 5);
		dmi_save_ident(dm, DMI_BIOS_DATE, 8);
		break;
	case DMI_ENTRY_SYSTEM:
		dmi_save_ident(dm, DMI_SYS_VENDOR, 4);
		dmi_save_ident(dm, DMI_PRODUCT_NAME, 5);
		dmi_save_ident(dm, DMI_PRODUCT_VERSION, 6);
		dmi_save_ident(dm, DMI_PRODUCT_SERIAL, 7);
		dmi_save_uuid(dm, DMI_PRODUCT_UUID, 8);
		dmi_save_ident(dm, DMI_PRODUCT_SKU, 25);
		dmi_save_ident(dm, DMI_PRODUCT_FAMILY, 26);
		break;
	case DMI_ENTRY_BASEBOARD:
		dmi_save_ident(dm, DMI_BOARD_VENDOR, 4);
		dmi_save_ident(dm, DMI_BOARD_NAME, 5);
		dmi_save_ident(dm, DMI_BOARD_VERSION, 6);
		dmi_save_ident(dm, DMI_BOARD_SERIAL, 7);
		dmi_save_ident(dm, DMI_BOARD_ASSET_TAG, 8);
		break;
	case DMI_ENTRY_CHASSIS:
		dmi_save_ident(dm, DMI_CHASSIS_VENDOR, 4);
		dmi_save_type(dm, DMI_CHASSIS_TYPE, 5);
		dmi_save_ident(dm, DMI_CHASSIS_VERSION, 6);
		dmi_save_ident(dm, DMI_CHASSIS_SERIAL, 7);
		dmi_save_ident(dm, DMI_CHASSIS_ASSET_TAG, 8);
		break;
	case DMI_ENTRY_SYSTEM_SLOT:
		dmi_save_system_slot(dm);
		break;
	case DMI_ENTRY_ONBOARD_DEVICE:
		dmi_save_devices(dm);
		break;
	case DMI_ENTRY_OEMSTRINGS:
		dmi_save_oem_strings_devices(dm);
		break;
	case DMI_ENTRY_IPMI_DEV:
		dmi_save_ipmi_device(dm);
		break;
	case DMI_ENTRY_ONBOARD_DEV_EXT:
		dmi_save_extended_devices(dm);
		break;
	}
}

/* --- The machine description --- */

/* Printable bytes as they are, every other byte as \xNN. */
static int print_filtered(char *buf, size_t len, const char *info)
{
	int c = 0;

	if (!info)
		return 0;
	for (const char *p = info; *p; p++) {
		unsigned char ch = (unsigned char)*p;

		if (isprint(ch))
			c += scnprintf(buf + c, len - c, "%c", ch);
		else
			c += scnprintf(buf + c, len - c, "\\x%02x", ch);
	}
	return c;
}

static void dmi_format_ids(char *buf, size_t len)
{
	const char *board = dmi_get_system_info(DMI_BOARD_NAME);
	int c = 0;

	c += print_filtered(buf + c, len - c, dmi_get_system_info(DMI_SYS_VENDOR));
	c += scnprintf(buf + c, len - c, " ");
	c += print_filtered(buf + c, len - c, dmi_get_system_info(DMI_PRODUCT_NAME));
	if (board) {
		c += scnprintf(buf + c, len - c, "/");
		c += print_filtered(buf + c, len - c, board);
	}
	c += scnprintf(buf + c, len - c, ", BIOS ");
	c += print_filtered(buf + c, len - c, dmi_get_system_info(DMI_BIOS_VERSION));
	c += scnprintf(buf + c, len - c, " ");
	c += print_filtered(buf + c, len - c, dmi_get_system_info(DMI_BIOS_DATE));
}

/* --- Entry points --- */

static bool dmi_checksum(const u8 *buf, u8 len)
{
	u8 sum = 0;

	for (int a = 0; a < len; a++)
		sum = (u8)(sum + buf[a]);
	return sum == 0;
}

static void dmi_announce(void)
{
	dmi_format_ids(dmi_ids_string, sizeof(dmi_ids_string));
	pr_info("DMI: %s\n", dmi_ids_string);
}

/* A 32-bit entry point: "_SM_" (optional, legacy tables lack it) and
 * the "_DMI_" part 16 bytes further; 0 when it decoded. */
static int dmi_present(const u8 *buf)
{
	u32 smbios_ver;

	if (!memcmp(buf, "_SM_", 4) && buf[5] < 32 && dmi_checksum(buf, buf[5])) {
		smbios_ver = ((u32)buf[6] << 8) | buf[7];
		smbios_entry_point_size = buf[5];
		memcpy(smbios_entry_point, buf, smbios_entry_point_size);
		/* Versions some firmware reports that mean another. */
		switch (smbios_ver) {
		case 0x021F:
		case 0x0221:
			pr_debug("SMBIOS version fixup (2.%d->2.%d)\n", smbios_ver & 0xFF, 3);
			smbios_ver = 0x0203;
			break;
		case 0x0233:
			pr_debug("SMBIOS version fixup (2.%d->2.%d)\n", 51, 6);
			smbios_ver = 0x0206;
			break;
		}
	} else {
		smbios_ver = 0;
	}

	buf += 16;
	if (memcmp(buf, "_DMI_", 5) || !dmi_checksum(buf, 15))
		return 1;
	if (smbios_ver)
		dmi_ver = smbios_ver;
	else
		dmi_ver = ((u32)(buf[14] & 0xF0) << 4) | (buf[14] & 0x0F);
	dmi_ver <<= 8;
	dmi_num = get_le16(buf + 12);
	dmi_len = get_le16(buf + 6);
	dmi_base = get_le32(buf + 8);
	if (dmi_walk_early(dmi_decode))
		return 1;

	if (smbios_ver) {
		pr_info("SMBIOS %d.%d present.\n", dmi_ver >> 16, (dmi_ver >> 8) & 0xFF);
	} else {
		smbios_entry_point_size = 15;
		memcpy(smbios_entry_point, buf, 15);
		pr_info("Legacy DMI %d.%d present.\n", dmi_ver >> 16, (dmi_ver >> 8) & 0xFF);
	}
	dmi_announce();
	return 0;
}

/* A 64-bit (SMBIOS 3) entry point; 0 when it decoded. */
static int dmi_smbios3_present(const u8 *buf)
{
	if (memcmp(buf, "_SM3_", 5) || buf[6] >= 32 || !dmi_checksum(buf, buf[6]))
		return 1;
	dmi_ver = ((u32)buf[7] << 16) | ((u32)buf[8] << 8) | buf[9];
	dmi_num = 0;
	dmi_len = get_le32(buf + 12);
	dmi_base = get_le64(buf + 16);
	smbios_entry_point_size = buf[6];
	memcpy(smbios_entry_point, buf, smbios_entry_point_size);
	if (dmi_walk_early(dmi_decode))
		return 1;
	pr_info("SMBIOS %d.%d.%d present.\n", dmi_ver >> 16, (dmi_ver >> 8) & 0xFF, dmi_ver & 0xFF);
	dmi_announce();
	return 0;
}

/* Temporary: the EFI configuration tables that name the SMBIOS entry
 * points come with the EFI work; until then the BIOS area is scanned. */
extern "C" void __init dmi_scan_machine(void)
{
	u8 buf[32];
	u8 *p;

	p = (u8 *)early_memremap(SMBIOS_SCAN_BASE, SMBIOS_SCAN_SIZE);
	if (!p)
		goto error;

	/* A 64-bit entry point first; the 32 bytes at each boundary, the
	 * last ones padded with zeros rather than read past the area. */
	for (u32 q = 0; q < SMBIOS_SCAN_SIZE; q += 16) {
		u32 n = min_t(u32, sizeof(buf), SMBIOS_SCAN_SIZE - q);

		memset(buf, 0, sizeof(buf));
		memcpy(buf, p + q, n);
		if (!dmi_smbios3_present(buf)) {
			dmi_available = 1;
			early_memunmap(p, SMBIOS_SCAN_SIZE);
			return;
		}
	}

	/* Then a 32-bit one: "_SM_" 16 bytes before "_DMI_" at q; before
	 * the first boundary there are only zeros, so only a legacy
	 * "_DMI_" can match there. */
	memset(buf, 0, 16);
	for (u32 q = 0; q < SMBIOS_SCAN_SIZE; q += 16) {
		memcpy(buf + 16, p + q, 16);
		if (!dmi_present(buf)) {
			dmi_available = 1;
			early_memunmap(p, SMBIOS_SCAN_SIZE);
			return;
		}
		memcpy(buf, buf + 16, 16);
	}
	early_memunmap(p, SMBIOS_SCAN_SIZE);
error:
	pr_info("DMI not present or invalid.\n");
}

extern "C" void __init dmi_memdev_walk(void)
{
	if (!dmi_available)
		return;
	if (dmi_walk_early(count_mem_devices) || !dmi_memdev_nr)
		return;
	dmi_memdev = (struct dmi_memdev_info *)dmi_alloc(sizeof(*dmi_memdev) * dmi_memdev_nr);
	if (dmi_memdev)
		dmi_walk_early(save_mem_devices);
}

extern "C" void __init dmi_set_dump_stack_arch_desc(void)
{
	dump_stack_set_arch_desc("%s", dmi_ids_string);
}

/* --- Questions --- */

static bool dmi_matches(const struct dmi_system_id *dmi)
{
	for (const auto &m : dmi->matches) {
		int s = m.slot;

		if (s == DMI_NONE)
			break;
		if (s == DMI_OEM_STRING) {
			if (dmi_find_device(DMI_DEV_TYPE_OEM_STRING, m.substr, nullptr))
				continue;
		} else if (s < DMI_STRING_MAX && dmi_ident[s]) {
			if (m.exact_match ? !strcmp(dmi_ident[s], m.substr) : !!strstr(dmi_ident[s], m.substr))
				continue;
		}
		return false;
	}
	return true;
}

static bool dmi_is_end_of_table(const struct dmi_system_id *dmi)
{
	return dmi->matches[0].slot == DMI_NONE;
}

extern "C" int dmi_check_system(const struct dmi_system_id *list)
{
	int count = 0;

	for (const struct dmi_system_id *d = list; !dmi_is_end_of_table(d); d++) {
		if (!dmi_matches(d))
			continue;
		count++;
		if (d->callback && d->callback(d))
			break;
	}
	return count;
}
EXPORT_SYMBOL(dmi_check_system);

extern "C" const struct dmi_system_id *dmi_first_match(const struct dmi_system_id *list)
{
	for (const struct dmi_system_id *d = list; !dmi_is_end_of_table(d); d++)
		if (dmi_matches(d))
			return d;
	return nullptr;
}
EXPORT_SYMBOL(dmi_first_match);

extern "C" const char *dmi_get_system_info(int field)
{
	if (field <= DMI_NONE || field >= DMI_STRING_MAX)
		return nullptr;
	return dmi_ident[field];
}
EXPORT_SYMBOL(dmi_get_system_info);

extern "C" bool dmi_match(enum dmi_field f, const char *str)
{
	const char *info = dmi_get_system_info(f);

	if (!info || !str)
		return info == str;
	return !strcmp(info, str);
}
EXPORT_SYMBOL_GPL(dmi_match);

extern "C" bool dmi_name_in_vendors(const char *str)
{
	static const int fields[] = { DMI_SYS_VENDOR, DMI_BOARD_VENDOR };

	for (int f : fields)
		if (dmi_ident[f] && strstr(dmi_ident[f], str))
			return true;
	return false;
}
EXPORT_SYMBOL(dmi_name_in_vendors);

extern "C" bool dmi_name_in_serial(const char *str)
{
	const char *p = dmi_ident[DMI_PRODUCT_SERIAL];

	return p && strstr(p, str);
}

extern "C" const struct dmi_device *dmi_find_device(int type, const char *name, const struct dmi_device *from)
{
	const struct list_head *head = from ? &from->list : &dmi_devices;

	for (const struct list_head *d = head->next; d != &dmi_devices; d = d->next) {
		const struct dmi_device *dev = list_entry(d, const struct dmi_device, list);

		if ((dev->type == type || type == DMI_DEV_TYPE_ANY) && (!name || !strcmp(dev->name, name)))
			return dev;
	}
	return nullptr;
}
EXPORT_SYMBOL(dmi_find_device);

extern "C" bool dmi_get_date(int field, int *yearp, int *monthp, int *dayp)
{
	int year = 0, month = 0, day = 0;
	const char *s, *y;
	char *e;
	bool exists;

	s = dmi_get_system_info(field);
	exists = s;
	if (!exists)
		goto out;

	/* mm/dd/yy or mm/dd/yyyy: the year follows the last slash. */
	y = strrchr(s, '/');
	if (!y)
		goto out;
	y++;
	year = (int)simple_strtoul(y, &e, 10);
	if (y != e && year < 100) {
		year += 1900;
		if (year < 1996)
			year += 100;
	}
	if (year > 9999)
		year = 0;

	month = (int)simple_strtoul(s, &e, 10);
	if (s == e || *e != '/' || !month || month > 12) {
		month = 0;
		goto out;
	}
	s = e + 1;
	day = (int)simple_strtoul(s, &e, 10);
	if (s == y || s == e || *e != '/' || day > 31)
		day = 0;
out:
	if (yearp)
		*yearp = year;
	if (monthp)
		*monthp = month;
	if (dayp)
		*dayp = day;
	return exists;
}
EXPORT_SYMBOL(dmi_get_date);

extern "C" int dmi_get_bios_year(void)
{
	int year;

	if (!dmi_get_date(DMI_BIOS_DATE, &year, nullptr, nullptr))
		return -ENODATA;
	return year ? year : -ERANGE;
}
EXPORT_SYMBOL(dmi_get_bios_year);

extern "C" int dmi_walk(void (*decode)(const struct dmi_header *, void *), void *private_data)
{
	u8 *buf;

	if (!dmi_available)
		return -ENXIO;
	buf = (u8 *)memremap(dmi_base, dmi_len, MEMREMAP_WB);
	if (!buf)
		return -ENOMEM;
	dmi_decode_table(buf, decode, private_data);
	memunmap(buf);
	return 0;
}
EXPORT_SYMBOL_GPL(dmi_walk);

extern "C" void dmi_memdev_name(u16 handle, const char **bank, const char **device)
{
	for (int n = 0; dmi_memdev && n < dmi_memdev_nr; n++) {
		if (handle == dmi_memdev[n].handle) {
			*bank = dmi_memdev[n].bank;
			*device = dmi_memdev[n].device;
			return;
		}
	}
}
EXPORT_SYMBOL_GPL(dmi_memdev_name);

extern "C" u64 dmi_memdev_size(u16 handle)
{
	for (int n = 0; dmi_memdev && n < dmi_memdev_nr; n++)
		if (handle == dmi_memdev[n].handle)
			return dmi_memdev[n].size;
	return ~0ULL;
}
EXPORT_SYMBOL_GPL(dmi_memdev_size);
