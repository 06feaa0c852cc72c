// The operating-system layer's mapping cache over a fake device memory
// (ioremap_cache counted, RAM pages reached through the direct map), the
// fixed-width register accesses, ports on the fake port space, and the
// resource check against operation regions.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <asm/page.h>
#include <tarel/acpi.h>
#include <tarel/errno.h>
#include <tarel/ioport.h>

#include "../../lib/klog_capture.h"
#include "acpi_host.h"

extern "C" {
extern unsigned long page_offset_base;
extern unsigned int tarel_host_warn_count;
extern char tarel_host_warn_text[16][256];
extern u8 tarel_host_ports[0x10003];
}

namespace {

// Device memory below 1 MiB, RAM from 1 MiB; both backed by one buffer.
constexpr unsigned long kRamStart = 0x100000;
unsigned char g_phys[0x200000] __attribute__((aligned(4096)));
std::map<void *, unsigned long> g_ioremaps; // live: address -> size
int g_ioremap_calls, g_iounmap_calls;
bool g_ioremap_fails;
u32 g_region_clash;

} // namespace

extern "C" void *ioremap_cache(unsigned long long phys, unsigned long size)
{
	g_ioremap_calls++;
	if (g_ioremap_fails)
		return nullptr;
	void *p = g_phys + phys;
	g_ioremaps[p] = size;
	return p;
}

extern "C" void iounmap(volatile void *addr)
{
	g_iounmap_calls++;
	g_ioremaps.erase((void *)addr);
}

extern "C" int page_is_ram(unsigned long pfn)
{
	return pfn >= (kRamStart >> PAGE_SHIFT);
}

extern "C" u32 acpi_check_address_range(u8 space_id, acpi_physical_address address, acpi_size length, u8 warn)
{
	return g_region_clash;
}

namespace {

class AcpiOsl : public ::testing::Test {
protected:
	void SetUp() override
	{
		page_offset_base = (unsigned long)g_phys;
		acpi_permanent_mmap = true;
		g_ioremaps.clear();
		g_ioremap_calls = g_iounmap_calls = 0;
		g_ioremap_fails = false;
		g_region_clash = 0;
		klog::clear();
	}
	void TearDown() override { EXPECT_TRUE(g_ioremaps.empty()) << "mappings left behind"; }
};

TEST_F(AcpiOsl, OneEntryCoversOverlappingRequestsUntilTheLastUnmap)
{
	void *a = acpi_os_map_iomem(0x1ffe, 4);
	ASSERT_EQ(a, g_phys + 0x1ffe);
	ASSERT_EQ(g_ioremaps.size(), 1u);
	EXPECT_EQ(g_ioremaps.begin()->first, g_phys + 0x1000);
	EXPECT_EQ(g_ioremaps.begin()->second, 8192u);

	void *b = acpi_os_map_iomem(0x2004, 2);
	EXPECT_EQ(b, g_phys + 0x2004);
	EXPECT_EQ(g_ioremap_calls, 1);
	// The look-up takes a third reference and never maps.
	EXPECT_EQ(acpi_os_get_iomem(0x2000, 8), g_phys + 0x2000);
	EXPECT_EQ(acpi_os_get_iomem(0x5000, 4), nullptr);
	EXPECT_EQ(g_ioremap_calls, 1);

	acpi_os_unmap_iomem(a, 4);
	acpi_os_unmap_iomem(b, 2);
	EXPECT_EQ(g_iounmap_calls, 0);
	acpi_os_unmap_iomem(g_phys + 0x2000, 8);
	EXPECT_EQ(g_iounmap_calls, 1);
}

TEST_F(AcpiOsl, UnmappingAnUnknownAddressWarnsAndChangesNothing)
{
	void *a = acpi_os_map_iomem(0x3000, 16);
	unsigned warns = tarel_host_warn_count;
	acpi_os_unmap_iomem(g_phys + 0x9000, 4);
	EXPECT_EQ(tarel_host_warn_count, warns + 1);
	EXPECT_NE(std::string(tarel_host_warn_text[warns % 16]).find("ACPI: acpi_os_unmap_iomem: bad address"),
		  std::string::npos);
	// The entry still holds its one reference.
	EXPECT_EQ(g_iounmap_calls, 0);
	acpi_os_unmap_iomem(a, 16);
	EXPECT_EQ(g_iounmap_calls, 1);
}

TEST_F(AcpiOsl, RamIsReachedThroughTheDirectMapOnePageAtATime)
{
	void *p = acpi_os_map_iomem(kRamStart + 0x10, 8);
	EXPECT_EQ(p, g_phys + kRamStart + 0x10);
	EXPECT_EQ(g_ioremap_calls, 0);
	acpi_os_unmap_iomem(p, 8);
	EXPECT_EQ(g_iounmap_calls, 0);
	// Across a page boundary: refused.
	EXPECT_EQ(acpi_os_map_iomem(kRamStart + 0xffc, 8), nullptr);
	// A failed device mapping leaves the cache empty.
	g_ioremap_fails = true;
	EXPECT_EQ(acpi_os_map_iomem(0x4000, 4), nullptr);
	g_ioremap_fails = false;
	EXPECT_EQ(acpi_os_get_iomem(0x4000, 4), nullptr);
}

TEST_F(AcpiOsl, GenericAddresses)
{
	struct acpi_generic_address mem = { ACPI_ADR_SPACE_SYSTEM_MEMORY, 32, 0, 3, 0x6000 };
	struct acpi_generic_address io = { ACPI_ADR_SPACE_SYSTEM_IO, 16, 0, 2, 0x604 };
	struct acpi_generic_address zero = { ACPI_ADR_SPACE_SYSTEM_MEMORY, 0, 0, 0, 0x6000 };

	EXPECT_EQ(acpi_os_map_generic_address(&io), 0);
	EXPECT_EQ(g_ioremap_calls, 0);
	EXPECT_EQ(acpi_os_map_generic_address(&zero), -EINVAL);
	g_ioremap_fails = true;
	EXPECT_EQ(acpi_os_map_generic_address(&mem), -EIO);
	g_ioremap_fails = false;
	EXPECT_EQ(acpi_os_map_generic_address(&mem), 0);
	EXPECT_EQ(acpi_os_get_iomem(0x6000, 4), g_phys + 0x6000);
	acpi_os_unmap_iomem(g_phys + 0x6000, 4);
	acpi_os_unmap_generic_address(&io);
	acpi_os_unmap_generic_address(&mem);
	EXPECT_EQ(g_iounmap_calls, 1);
	// Nothing covers it any more: silently nothing.
	acpi_os_unmap_generic_address(&mem);
}

TEST_F(AcpiOsl, MemoryReadsKeepTheUpperBitsOfTheValue)
{
	memcpy(g_phys + 0x7000, "\x11\x22\x33\x44\x55\x66\x77\x88", 8);
	struct {
		unsigned width;
		unsigned long long before, after;
	} cases[] = {
		{ 8, ~0ULL, 0xffffffffffffff11ULL },
		{ 16, ~0ULL, 0xffffffffffff2211ULL },
		{ 32, 0, 0x44332211ULL },
		{ 64, 0, 0x8877665544332211ULL },
	};
	struct acpi_generic_address gas = { ACPI_ADR_SPACE_SYSTEM_MEMORY, 64, 0, 4, 0x7000 };
	for (bool cached : { false, true }) {
		if (cached)
			ASSERT_EQ(acpi_os_map_generic_address(&gas), 0);
		g_ioremap_calls = 0;
		for (auto &c : cases) {
			u64 v = c.before;
			EXPECT_EQ(acpi_os_read_memory(0x7000, &v, c.width), AE_OK);
			EXPECT_EQ(v, c.after) << c.width << (cached ? " cached" : " temporary");
		}
		// Through a cached entry no temporary mapping is made.
		EXPECT_EQ(g_ioremap_calls, cached ? 0 : 4);
	}
	EXPECT_EQ(acpi_os_read_memory(0x7000, nullptr, 8), AE_OK);
	u64 v = 0;
	EXPECT_EQ(acpi_os_read_memory(0x7000, &v, 24), AE_BAD_PARAMETER);
	EXPECT_EQ(acpi_os_write_memory(0x7004, 0xabcd, 16), AE_OK);
	EXPECT_EQ(g_phys[0x7004], 0xcd);
	EXPECT_EQ(g_phys[0x7005], 0xab);
	EXPECT_EQ(g_phys[0x7006], 0x77);
	acpi_os_unmap_generic_address(&gas);
	g_ioremap_fails = true;
	EXPECT_EQ(acpi_os_read_memory(0x7000, &v, 8), AE_BAD_ADDRESS);
	EXPECT_EQ(acpi_os_write_memory(0x7000, 1, 8), AE_BAD_ADDRESS);
	EXPECT_EQ(acpi_os_read_iomem(g_phys + 0x7000, &v, 12), -EINVAL);
}

TEST_F(AcpiOsl, PortReadsZeroExtend)
{
	memcpy(tarel_host_ports + 0x608, "\x11\x22\x33\x44", 4);
	struct {
		unsigned width;
		u32 value;
	} cases[] = { { 8, 0x11 }, { 16, 0x2211 }, { 32, 0x44332211 }, { 4, 0x11 }, { 24, 0x44332211 } };
	for (auto &c : cases) {
		u32 v = ~0u;
		EXPECT_EQ(acpi_os_read_port(0x608, &v, c.width), AE_OK);
		EXPECT_EQ(v, c.value) << c.width;
	}
	EXPECT_EQ(acpi_os_read_port(0x608, nullptr, 8), AE_OK);
	EXPECT_EQ(acpi_os_write_port(0x610, 0xa1b2c3d4, 16), AE_OK);
	EXPECT_EQ(tarel_host_ports[0x610], 0xd4);
	EXPECT_EQ(tarel_host_ports[0x611], 0xc3);
	EXPECT_EQ(tarel_host_ports[0x612], 0x00);
}

TEST_F(AcpiOsl, PciConfigurationWidthsAndFailures)
{
	struct acpi_pci_id id = { 0, 0, 1, 0 };
	u64 v = ~0ULL;
	EXPECT_EQ(acpi_os_read_pci_configuration(&id, 0, nullptr, 32), AE_BAD_PARAMETER);
	EXPECT_EQ(acpi_os_read_pci_configuration(&id, 0, &v, 64), AE_ERROR);
	// Without configuration access the read fails with the value zeroed.
	EXPECT_EQ(acpi_os_read_pci_configuration(&id, 0, &v, 32), AE_ERROR);
	EXPECT_EQ(v, 0u);
	EXPECT_EQ(acpi_os_write_pci_configuration(&id, 0, 1, 12), AE_ERROR);
}

TEST_F(AcpiOsl, ResourceEnforcement)
{
	struct resource io = {};
	io.start = 0x600;
	io.end = 0x603;
	io.flags = IORESOURCE_IO;
	struct resource irq = io;
	irq.flags = IORESOURCE_IRQ;
	struct {
		const char *what;
		int mode;
		u32 clash;
		int ret;
		int notices, infos;
	} cases[] = {
		{ "strict, no clash", ENFORCE_RESOURCES_STRICT, 0, 0, 0, 0 },
		{ "strict refuses a clash", ENFORCE_RESOURCES_STRICT, 1, -EBUSY, 0, 1 },
		{ "lax warns twice and allows", ENFORCE_RESOURCES_LAX, 1, 0, 1, 1 },
		{ "no enforcement asks nothing", ENFORCE_RESOURCES_NO, 1, 0, 0, 0 },
	};
	for (auto &c : cases) {
		klog::clear();
		acpi_enforce_resources = c.mode;
		g_region_clash = c.clash;
		EXPECT_EQ(acpi_check_resource_conflict(&io), c.ret) << c.what;
		EXPECT_EQ(acpi_check_region(0x600, 4, "x"), c.ret) << c.what;
		EXPECT_EQ(acpi_test::count_of(klog::text, "This conflict may cause random problems"), 2 * c.notices)
			<< c.what;
		EXPECT_EQ(acpi_test::count_of(klog::text, "If an ACPI driver is available"), 2 * c.infos) << c.what;
		EXPECT_EQ(acpi_check_resource_conflict(&irq), 0) << c.what;
		EXPECT_EQ(acpi_resources_are_enforced(), c.mode == ENFORCE_RESOURCES_STRICT) << c.what;
	}
	acpi_enforce_resources = ENFORCE_RESOURCES_STRICT;
}

TEST_F(AcpiOsl, BeforeThePermanentMappingsTheBootMapperServes)
{
	acpi_permanent_mmap = false;
	// The boot mapper refuses a zero address and size.
	EXPECT_EQ(acpi_os_map_memory(0, 16), nullptr);
	EXPECT_EQ(g_ioremap_calls, 0);
}

} // namespace
