/* A fake physical memory for the firmware-table tests, with builders of
 * ACPI tables in it.  Include in exactly one file of a test program: it
 * defines the boot-time mappers (early_memremap, early_memunmap), which
 * hand out addresses inside the fake memory and count the mappings still
 * held, so a test can check that every fetched table was given back. */
#ifndef TAREL_TEST_FAKE_FIRMWARE_H
#define TAREL_TEST_FAKE_FIRMWARE_H

#include <string.h>

#include <string>
#include <vector>

#include <acpi/fwtables.h>

namespace fw {

constexpr unsigned long kMemSize = 16UL << 20;

struct Memory {
	unsigned char *bytes = nullptr;
	int live_maps = 0;
	unsigned long refused_maps = 0;

	void reset()
	{
		if (!bytes)
			bytes = new unsigned char[kMemSize];
		memset(bytes, 0, kMemSize);
		live_maps = 0;
		refused_maps = 0;
	}
	unsigned char *at(unsigned long phys) { return bytes + phys; }
};

inline Memory mem;

inline unsigned char sum(const void *p, size_t n)
{
	const unsigned char *b = (const unsigned char *)p;
	unsigned char s = 0;
	while (n--)
		s = (unsigned char)(s + *b++);
	return s;
}

/* A table at phys: header (signature, revision, OEM ids, OEM revision)
 * and body; the checksum is made good unless bad is set. */
inline void table(unsigned long phys, const char *sig, const std::vector<unsigned char> &body, bool bad = false,
		  unsigned char revision = 1, const char *oem_table_id = "FAKETBL ", unsigned oem_revision = 1,
		  const char *oem_id = "TAREL ")
{
	struct acpi_table_header h = {};
	memcpy(h.signature, sig, 4);
	h.length = (unsigned)(sizeof(h) + body.size());
	h.revision = revision;
	memcpy(h.oem_id, oem_id, 6);
	memcpy(h.oem_table_id, oem_table_id, 8);
	h.oem_revision = oem_revision;
	unsigned char *p = mem.at(phys);
	memcpy(p, &h, sizeof(h));
	if (!body.empty())
		memcpy(p + sizeof(h), body.data(), body.size());
	p[9] = 0;
	p[9] = (unsigned char)(0 - sum(p, h.length) + (bad ? 1 : 0));
}

template <typename T>
inline void put(std::vector<unsigned char> &v, size_t off, T value)
{
	if (v.size() < off + sizeof(T))
		v.resize(off + sizeof(T));
	memcpy(v.data() + off, &value, sizeof(T));
}

/* A root table listing the addresses, 4 (RSDT) or 8 (XSDT) bytes each. */
inline void root(unsigned long phys, const char *sig, const std::vector<unsigned long long> &entries,
		 bool bad = false)
{
	size_t w = !strcmp(sig, "XSDT") ? 8 : 4;
	std::vector<unsigned char> body(entries.size() * w);
	for (size_t i = 0; i < entries.size(); i++)
		memcpy(body.data() + i * w, &entries[i], w);
	table(phys, sig, body, bad);
}

/* A root pointer: revision 0 (20 bytes) or 2 (36 bytes). */
inline void rsdp(unsigned long phys, unsigned char revision, unsigned rsdt, unsigned long long xsdt = 0,
		 bool bad = false, bool bad_extended = false)
{
	struct acpi_table_rsdp r = {};
	memcpy(r.signature, "RSD PTR ", 8);
	memcpy(r.oem_id, "TAREL ", 6);
	r.revision = revision;
	r.rsdt_physical_address = rsdt;
	r.length = sizeof(r);
	r.xsdt_physical_address = xsdt;
	r.checksum = (unsigned char)(0 - sum(&r, 20) + (bad ? 1 : 0));
	r.extended_checksum = 0;
	r.extended_checksum = (unsigned char)(0 - sum(&r, sizeof(r)) + (bad_extended ? 1 : 0));
	memcpy(mem.at(phys), &r, revision >= 2 ? sizeof(r) : 20);
}

/* The pinned machine's FADT: revision 1, 116 bytes, SCI 9, PM1a events at
 * 0x600 (4 ports), control at 0x604 (2), the timer at 0x608 (4) and GPE0
 * at 0xafe0 (4), with the DSDT and FACS where given. */
inline std::vector<unsigned char> pc_fadt_body(unsigned facs, unsigned dsdt)
{
	struct acpi_table_fadt f = {};
	f.facs = facs;
	f.dsdt = dsdt;
	f.sci_interrupt = 9;
	f.pm1a_event_block = 0x600;
	f.pm1a_control_block = 0x604;
	f.pm_timer_block = 0x608;
	f.gpe0_block = 0xafe0;
	f.pm1_event_length = 4;
	f.pm1_control_length = 2;
	f.pm_timer_length = 4;
	f.gpe0_block_length = 4;
	f.boot_flags = 0;
	f.flags = 0x4a5;
	const unsigned char *p = (const unsigned char *)&f;
	return std::vector<unsigned char>(p + sizeof(struct acpi_table_header), p + 116);
}

inline void facs(unsigned long phys)
{
	struct acpi_table_facs f = {};
	memcpy(f.signature, "FACS", 4);
	f.length = sizeof(f);
	memcpy(mem.at(phys), &f, sizeof(f));
}

} // namespace fw

extern "C" void *early_memremap(unsigned long long phys, unsigned long size)
{
	if (!size || phys + size > fw::kMemSize) {
		fw::mem.refused_maps++;
		return nullptr;
	}
	fw::mem.live_maps++;
	return fw::mem.at(phys);
}

extern "C" void early_memunmap(void *addr, unsigned long size)
{
	fw::mem.live_maps--;
}

#endif
