/* The PM timer's check before it becomes a clocksource, on scripted port
 * reads: a wrap below 0xFFF passes, any other step back aborts, and a
 * counter that never moves is refused. */
#include <gtest/gtest.h>

#include "../../lib/klog_capture.h"

#include <tarel/acpi_pmtmr.h>
#include <tarel/errno.h>

#include <string>

int acpi_pm_verify(void);

extern "C" {
extern bool (*tarel_host_port_read)(u16 port, int size, u32 *val);
}

namespace {

u32 values[2];
unsigned int reads;

bool scripted_read(u16 port, int size, u32 *val)
{
	if (port != 0x608)
		return false;
	*val = values[reads++ % 2];
	return true;
}

TEST(AcpiPm, VerificationOfTheCounter)
{
	struct Case {
		u32 first, second;
		int result;
		const char *line;
	};
	const Case cases[] = {
		{0xFFFFF0, 0x10, 0, nullptr},
		{0xFFFFF0, 0x1000, -EINVAL, "PM-Timer had inconsistent results: 0xfffff0, 0x1000 - aborting."},
		{0x123456, 0x123456, -ENODEV, "PM-Timer failed consistency check  (0x123456) - aborting."},
	};
	tarel_host_port_read = scripted_read;
	for (const Case &c : cases) {
		pmtmr_ioport = 0x608;
		values[0] = c.first;
		values[1] = c.second;
		reads = 0;
		klog::clear();
		EXPECT_EQ(acpi_pm_verify(), c.result) << std::hex << c.second;
		if (c.line)
			EXPECT_NE(klog::text.find(c.line), std::string::npos) << klog::text;
		/* A failed check leaves no PM timer for anybody. */
		EXPECT_EQ(pmtmr_ioport, c.result ? 0U : 0x608U);
	}
	tarel_host_port_read = nullptr;
}

TEST(AcpiPm, VerifiedReadTakesTheMiddleOfThreeInOrder)
{
	static const u32 script[] = {5, 3, 9, /* out of order: again */ 10, 11, 12};
	tarel_host_port_read = [](u16 port, int size, u32 *val) {
		*val = script[reads++];
		return port == 0x608;
	};
	pmtmr_ioport = 0x608;
	reads = 0;
	EXPECT_EQ(acpi_pm_read_verified(), 11U);
	tarel_host_port_read = nullptr;
}

} // namespace
