/* The operating-system layer of ACPI: the shared cache of memory
 * mappings, fixed-width access to memory, ports and PCI configuration
 * registers, the resource check against operation regions, and the root
 * pointer.
 *
 * Invariants of the cache: acpi_ioremaps is changed, and every refcount
 * is changed, only under acpi_ioremap_lock (a sleeping mutex); readers in
 * the register-access paths walk it under rcu_read_lock() alone.  An entry
 * leaves the list before its mapping goes, and the mapping goes only after
 * a grace period that started after the mutex was dropped, so a lock-free
 * reader never touches an unmapped address.  Before acpi_permanent_mmap is
 * set nothing enters the cache: map and unmap go to the boot-time table
 * mapper. */

#include <asm/io.h>
#include <asm/page.h>
#include <asm/x86_init.h>
#include <tarel/acpi.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/ioport.h>
#include <tarel/kstrtox.h>
#include <tarel/mutex.h>
#include <tarel/printk.h>
#include <tarel/rculist.h>
#include <tarel/slab.h>

extern "C" {
bool acpi_permanent_mmap;
int acpi_enforce_resources = ENFORCE_RESOURCES_STRICT;
u64 acpi_rsdp;
bool acpi_rev_override;

/* The PCI configuration accessors of the PCI core. */
int raw_pci_read(unsigned int domain, unsigned int bus, unsigned int devfn, int reg, int len, u32 *val);
int raw_pci_write(unsigned int domain, unsigned int bus, unsigned int devfn, int reg, int len, u32 val);
}

struct acpi_ioremap {
	struct list_head list;
	void *virt;
	acpi_physical_address phys;
	acpi_size size;
	unsigned long refcount;
};

static LIST_HEAD(acpi_ioremaps);
static DEFINE_MUTEX(acpi_ioremap_lock);

/* --- The mapping cache --- */

static struct acpi_ioremap *lookup_phys(acpi_physical_address phys, acpi_size size)
{
	struct acpi_ioremap *map;

	list_for_each_entry_rcu(map, &acpi_ioremaps, list)
		if (map->phys <= phys && phys + size <= map->phys + map->size)
			return map;
	return nullptr;
}

static void *lookup_phys_virt(acpi_physical_address phys, acpi_size size)
{
	struct acpi_ioremap *map = lookup_phys(phys, size);

	return map ? (u8 *)map->virt + (phys - map->phys) : nullptr;
}

static struct acpi_ioremap *lookup_virt(void *virt, acpi_size size)
{
	struct acpi_ioremap *map;

	list_for_each_entry_rcu(map, &acpi_ioremaps, list)
		if ((u8 *)map->virt <= (u8 *)virt && (u8 *)virt + size <= (u8 *)map->virt + map->size)
			return map;
	return nullptr;
}

/* A RAM page is reached through the direct mapping, and only one page of
 * it: the direct mapping is not known to be contiguous across pages in
 * the attributes the caller gets. */
static void *map_pages(acpi_physical_address pg_off, acpi_size pg_sz)
{
	if (page_is_ram((unsigned long)(pg_off >> PAGE_SHIFT))) {
		if (pg_sz > PAGE_SIZE)
			return nullptr;
		return __va(pg_off);
	}
	return ioremap_cache(pg_off, pg_sz);
}

static void unmap_pages(struct acpi_ioremap *map)
{
	if (!page_is_ram((unsigned long)(map->phys >> PAGE_SHIFT)))
		iounmap(map->virt);
}

extern "C" void *acpi_os_map_iomem(acpi_physical_address phys, acpi_size size)
{
	struct acpi_ioremap *map;
	acpi_physical_address pg_off;
	acpi_size pg_sz;
	void *virt;

	if (!acpi_permanent_mmap)
		return __acpi_map_table((unsigned long)phys, (unsigned long)size);

	mutex_lock(&acpi_ioremap_lock);
	map = lookup_phys(phys, size);
	if (map) {
		map->refcount++;
		goto out;
	}

	map = (struct acpi_ioremap *)kzalloc(sizeof(*map), GFP_KERNEL);
	if (!map) {
		mutex_unlock(&acpi_ioremap_lock);
		return nullptr;
	}
	pg_off = phys & ~(acpi_physical_address)(PAGE_SIZE - 1);
	pg_sz = ((phys + size + PAGE_SIZE - 1) & ~(acpi_physical_address)(PAGE_SIZE - 1)) - pg_off;
	virt = map_pages(pg_off, pg_sz);
	if (!virt) {
		mutex_unlock(&acpi_ioremap_lock);
		kfree(map);
		return nullptr;
	}
	INIT_LIST_HEAD(&map->list);
	map->virt = virt;
	map->phys = pg_off;
	map->size = pg_sz;
	map->refcount = 1;
	list_add_tail_rcu(&map->list, &acpi_ioremaps);
out:
	mutex_unlock(&acpi_ioremap_lock);
	return (u8 *)map->virt + (phys - map->phys);
}
EXPORT_SYMBOL_GPL(acpi_os_map_iomem);

extern "C" void *acpi_os_map_memory(acpi_physical_address phys, acpi_size size)
{
	return acpi_os_map_iomem(phys, size);
}
EXPORT_SYMBOL_GPL(acpi_os_map_memory);

/* Drops one reference of the entry `lookup` finds under the lock; the
 * last one unlinks it, and once the lock is dropped and no lock-free
 * reader can still be on it, unmaps and frees it.  False when nothing was
 * found. */
template <typename Lookup>
static bool put_mapping(Lookup lookup)
{
	struct acpi_ioremap *map;
	bool last = false;

	mutex_lock(&acpi_ioremap_lock);
	map = lookup();
	if (map && !--map->refcount) {
		list_del_rcu(&map->list);
		last = true;
	}
	mutex_unlock(&acpi_ioremap_lock);
	if (last) {
		synchronize_rcu_expedited();
		unmap_pages(map);
		kfree(map);
	}
	return map;
}

extern "C" void acpi_os_unmap_iomem(void *virt, acpi_size size)
{
	if (!acpi_permanent_mmap) {
		__acpi_unmap_table(virt, (unsigned long)size);
		return;
	}
	if (!put_mapping([=] { return lookup_virt(virt, size); }))
		WARN(true, "ACPI: %s: bad address %p\n", __func__, virt);
}
EXPORT_SYMBOL_GPL(acpi_os_unmap_iomem);

extern "C" void acpi_os_unmap_memory(void *virt, acpi_size size)
{
	acpi_os_unmap_iomem(virt, size);
}
EXPORT_SYMBOL_GPL(acpi_os_unmap_memory);

extern "C" void *acpi_os_get_iomem(acpi_physical_address phys, unsigned int size)
{
	struct acpi_ioremap *map;
	void *virt = nullptr;

	mutex_lock(&acpi_ioremap_lock);
	map = lookup_phys(phys, size);
	if (map) {
		virt = (u8 *)map->virt + (phys - map->phys);
		map->refcount++;
	}
	mutex_unlock(&acpi_ioremap_lock);
	return virt;
}
EXPORT_SYMBOL_GPL(acpi_os_get_iomem);

extern "C" int acpi_os_map_generic_address(struct acpi_generic_address *gas)
{
	u64 addr = gas->address;

	if (gas->space_id != ACPI_ADR_SPACE_SYSTEM_MEMORY)
		return 0;
	if (!addr || !gas->bit_width)
		return -EINVAL;
	if (!acpi_os_map_iomem(addr, gas->bit_width / 8))
		return -EIO;
	return 0;
}
EXPORT_SYMBOL(acpi_os_map_generic_address);

extern "C" void acpi_os_unmap_generic_address(struct acpi_generic_address *gas)
{
	u64 addr = gas->address;

	if (gas->space_id != ACPI_ADR_SPACE_SYSTEM_MEMORY || !addr || !gas->bit_width)
		return;
	(void)put_mapping([=] { return lookup_phys(addr, gas->bit_width / 8); });
}
EXPORT_SYMBOL(acpi_os_unmap_generic_address);

/* --- Register access --- */

/* One load of the width; only the low `width` bits of *value change. */
static bool read_width(const volatile void *p, u64 *value, u32 width)
{
	switch (width) {
	case 8:
		*value = (*value & ~0xffULL) | *(const volatile u8 *)p;
		return true;
	case 16:
		*value = (*value & ~0xffffULL) | *(const volatile u16 *)p;
		return true;
	case 32:
		*value = (*value & ~0xffffffffULL) | *(const volatile u32 *)p;
		return true;
	case 64:
		*value = *(const volatile u64 *)p;
		return true;
	}
	return false;
}

static bool write_width(volatile void *p, u64 value, u32 width)
{
	switch (width) {
	case 8:
		*(volatile u8 *)p = (u8)value;
		return true;
	case 16:
		*(volatile u16 *)p = (u16)value;
		return true;
	case 32:
		*(volatile u32 *)p = (u32)value;
		return true;
	case 64:
		*(volatile u64 *)p = value;
		return true;
	}
	return false;
}

extern "C" int acpi_os_read_iomem(void *virt_addr, u64 *value, u32 width)
{
	return read_width(virt_addr, value, width) ? 0 : -EINVAL;
}

/* The access through a cached mapping when one covers the register (no
 * lock taken, nothing allocated), else through a temporary one. */
template <typename Access>
static acpi_status access_memory(acpi_physical_address phys, u32 width, Access access)
{
	unsigned int size = width / 8;
	void *virt;
	bool ok;

	/* Widths the interpreter never passes have no access to make. */
	if (width != 8 && width != 16 && width != 32 && width != 64)
		return AE_BAD_PARAMETER;

	rcu_read_lock();
	virt = lookup_phys_virt(phys, size);
	if (virt) {
		ok = access(virt);
		rcu_read_unlock();
		return ok ? AE_OK : AE_BAD_PARAMETER;
	}
	rcu_read_unlock();

	virt = ioremap_cache(phys, size);
	if (!virt)
		return AE_BAD_ADDRESS;
	ok = access(virt);
	iounmap(virt);
	return ok ? AE_OK : AE_BAD_PARAMETER;
}

extern "C" acpi_status acpi_os_read_memory(acpi_physical_address phys_addr, u64 *value, u32 width)
{
	u64 scratch = 0;
	u64 *out = value ? value : &scratch;

	return access_memory(phys_addr, width, [&](void *p) { return read_width(p, out, width); });
}

extern "C" acpi_status acpi_os_write_memory(acpi_physical_address phys_addr, u64 value, u32 width)
{
	return access_memory(phys_addr, width, [&](void *p) { return write_width(p, value, width); });
}

extern "C" acpi_status acpi_os_read_port(acpi_io_address port, u32 *value, u32 width)
{
	u32 scratch;

	if (!value)
		value = &scratch;
	*value = 0;
	if (width <= 8)
		*value = inb((u16)port);
	else if (width <= 16)
		*value = inw((u16)port);
	else if (width <= 32)
		*value = inl((u16)port);
	else
		return AE_BAD_PARAMETER;
	return AE_OK;
}
EXPORT_SYMBOL(acpi_os_read_port);

extern "C" acpi_status acpi_os_write_port(acpi_io_address port, u32 value, u32 width)
{
	if (width <= 8)
		outb((u8)value, (u16)port);
	else if (width <= 16)
		outw((u16)value, (u16)port);
	else if (width <= 32)
		outl(value, (u16)port);
	else
		return AE_BAD_PARAMETER;
	return AE_OK;
}
EXPORT_SYMBOL(acpi_os_write_port);

static int pci_access_size(u32 width)
{
	switch (width) {
	case 8:
		return 1;
	case 16:
		return 2;
	case 32:
		return 4;
	}
	return 0;
}

static unsigned int pci_devfn(const struct acpi_pci_id *id)
{
	return (unsigned int)(((id->device << 3) | (id->function & 7)) & 0xff);
}

extern "C" acpi_status acpi_os_read_pci_configuration(struct acpi_pci_id *pci_id, u32 reg, u64 *value,
						      u32 width)
{
	int size = pci_access_size(width);
	u32 value32 = 0;
	int result;

	if (!value)
		return AE_BAD_PARAMETER;
	if (!size)
		return AE_ERROR;
	result = raw_pci_read(pci_id->segment, pci_id->bus, pci_devfn(pci_id), (int)reg, size, &value32);
	*value = value32;
	return result ? AE_ERROR : AE_OK;
}

extern "C" acpi_status acpi_os_write_pci_configuration(struct acpi_pci_id *pci_id, u32 reg, u64 value,
						       u32 width)
{
	int size = pci_access_size(width);

	if (!size)
		return AE_ERROR;
	return raw_pci_write(pci_id->segment, pci_id->bus, pci_devfn(pci_id), (int)reg, size, (u32)value) ?
		       AE_ERROR :
		       AE_OK;
}

/* --- Native drivers against operation regions --- */

extern "C" int acpi_check_resource_conflict(const struct resource *res)
{
	u8 space_id;
	u32 clash;

	if (acpi_enforce_resources == ENFORCE_RESOURCES_NO)
		return 0;
	if (!(res->flags & IORESOURCE_IO) && !(res->flags & IORESOURCE_MEM))
		return 0;
	space_id = (res->flags & IORESOURCE_IO) ? ACPI_ADR_SPACE_SYSTEM_IO : ACPI_ADR_SPACE_SYSTEM_MEMORY;
	clash = acpi_check_address_range(space_id, res->start, res->end - res->start + 1, 1);
	if (!clash)
		return 0;
	if (acpi_enforce_resources == ENFORCE_RESOURCES_LAX)
		pr_notice("ACPI: This conflict may cause random problems and system instability\n");
	pr_info("ACPI: If an ACPI driver is available for this device, you should use it instead of the native driver\n");
	return acpi_enforce_resources == ENFORCE_RESOURCES_STRICT ? -EBUSY : 0;
}
EXPORT_SYMBOL(acpi_check_resource_conflict);

extern "C" int acpi_check_region(resource_size_t start, resource_size_t n, const char *name)
{
	struct resource res = {};

	res.start = start;
	res.end = start + n - 1;
	res.name = name;
	res.flags = IORESOURCE_IO;
	return acpi_check_resource_conflict(&res);
}
EXPORT_SYMBOL(acpi_check_region);

extern "C" bool acpi_resources_are_enforced(void)
{
	return acpi_enforce_resources == ENFORCE_RESOURCES_STRICT;
}
EXPORT_SYMBOL(acpi_resources_are_enforced);

/* --- The root pointer and its options --- */

static int __init setup_acpi_rsdp(char *arg)
{
	unsigned long long v;
	int ret;

	if (!arg)
		return -EINVAL;
	ret = kstrtoull(arg, 16, &v);
	if (!ret)
		acpi_rsdp = v;
	return ret;
}
early_param("acpi_rsdp", setup_acpi_rsdp);

static int __init acpi_rev_override_setup(char *str)
{
	acpi_rev_override = true;
	return 1;
}
__setup("acpi_rev_override", acpi_rev_override_setup);

/* The boot option first, then the platform's lookup, then the scan of
 * the BIOS areas.  Temporary: EFI's configuration tables come with the
 * EFI work; until then no EFI table is known and the scan decides. */
extern "C" acpi_physical_address acpi_os_get_root_pointer(void)
{
	acpi_physical_address pa = 0;

	if (acpi_rsdp)
		return acpi_rsdp;
	pa = x86_init.acpi.get_root_pointer();
	if (pa)
		return pa;
	if (ACPI_FAILURE(acpi_find_root_pointer(&pa)))
		return 0;
	return pa;
}
