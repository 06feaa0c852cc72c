// The Simple Boot Flag over the fake CMOS: the byte read at the index the
// "BOOT" table gave, the warning for an invalid one, and what is written
// back.
#include <gtest/gtest.h>

#include <string>

#include "../../../lib/klog_capture.h"

#include <tarel/acpi.h>

extern "C" {
int sbf_init(void);
extern u8 tarel_host_ports[];
}

namespace {

u8 cmos[128];
u8 index_reg;
int writes;

bool cmos_read(u16 port, int size, u32 *val)
{
	if (port != 0x71)
		return false;
	*val = cmos[index_reg & 0x7f];
	return true;
}

bool cmos_write(u16 port, u32 value, int size)
{
	if (port == 0x70) {
		index_reg = (u8)value;
		return true;
	}
	if (port == 0x71) {
		cmos[index_reg & 0x7f] = (u8)value;
		writes++;
		return true;
	}
	return false;
}

extern "C" {
extern bool (*tarel_host_port_read)(u16 port, int size, u32 *val);
extern bool (*tarel_host_port_write)(u16 port, u32 value, int size);
}

TEST(BootFlag, CheckedAndRewritten)
{
	struct {
		u8 read;
		u8 written;
		bool invalid;
	} rows[] = {
		{ 0x01, 0x01, false },  // plug-and-play OS, odd parity: kept
		{ 0x09, 0x01, true },   // a reserved bit: reported, cleared
		{ 0x00, 0x80, true },   // even parity: reported, parity set
		{ 0x83, 0x01, false },  // booting bit cleared; parity no longer needed
		{ 0x86, 0x80, false },  // booting and diagnostics cleared
	};

	tarel_host_port_read = cmos_read;
	tarel_host_port_write = cmos_write;
	for (auto &r : rows) {
		SCOPED_TRACE(r.read);
		klog::clear();
		sbf_port = 0x38;
		cmos[0x38] = r.read;
		cmos[0x00] = 0x42;
		EXPECT_EQ(sbf_init(), 0);
		EXPECT_EQ(cmos[0x38], r.written);
		EXPECT_EQ(cmos[0x00], 0x42);
		char buf[96];
		snprintf(buf, sizeof(buf), "Simple Boot Flag value 0x%x read from CMOS RAM was invalid\n", r.read);
		EXPECT_EQ(klog::text.find(buf) != std::string::npos, r.invalid) << klog::text;
		snprintf(buf, sizeof(buf), "Simple Boot Flag at 0x38 set to 0x%x\n", r.written);
		EXPECT_NE(klog::text.find(buf), std::string::npos) << klog::text;
	}

	// Without a "BOOT" table nothing is touched.
	writes = 0;
	sbf_port = -1;
	EXPECT_EQ(sbf_init(), 0);
	EXPECT_EQ(writes, 0);

	tarel_host_port_read = nullptr;
	tarel_host_port_write = nullptr;
}

} // namespace
