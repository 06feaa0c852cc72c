/* Delay-loop calibration on a fake delay timer and a fake tick: the
 * preset and timer-frequency paths print their BogoMIPS, and the direct
 * method measures a steady timer and gives up on one that jitters in every
 * attempt (the converging method then takes over; it waits on a tick that
 * moves by itself, which comes with the tick). */
#include <gtest/gtest.h>

#include "../lib/klog_capture.h"

#include <asm/tsc.h>
#include <tarel/delay.h>
#include <tarel/jiffies.h>
#include <tarel/start_kernel.h>

#include <string>

unsigned long calibrate_delay_direct_for_test(void);
void calibrate_delay_reset_for_test(void);

namespace {

/* The timer advances 1000 per read; every 100th read is a tick.  With
 * jitter, the read right after a tick comes late. */
unsigned long timer_value;
unsigned int timer_reads;
bool jitter;

} // namespace

extern "C" int read_current_timer(unsigned long *timer_val)
{
	timer_value += 1000;
	if (++timer_reads % 100 == 0) {
		jiffies_64++;
		if (jitter)
			timer_value += 20000 + 15000 * (timer_reads % 300 == 0);
	}
	*timer_val = timer_value;
	return 0;
}

namespace {

class Calibrate : public ::testing::Test {
protected:
	void SetUp() override
	{
		calibrate_delay_reset_for_test();
		preset_lpj = 0;
		lpj_fine = 0;
		jitter = false;
		klog::clear();
	}
};

TEST_F(Calibrate, PresetAndTimerFrequencyLines)
{
	struct Case {
		unsigned long preset, fine;
		const char *line;
	};
	const Case cases[] = {
		{1000000, 0, "Calibrating delay loop (skipped) preset value.. 500.00 BogoMIPS (lpj=1000000)"},
		{4999999, 0, "Calibrating delay loop (skipped) preset value.. 2499.99 BogoMIPS (lpj=4999999)"},
		{0, 8000000,
		 "Calibrating delay loop (skipped), value calculated using timer frequency.. 4000.00 BogoMIPS (lpj=8000000)"},
	};
	for (const Case &c : cases) {
		calibrate_delay_reset_for_test();
		preset_lpj = c.preset;
		lpj_fine = c.fine;
		klog::clear();
		calibrate_delay();
		EXPECT_NE(klog::text.find(c.line), std::string::npos) << klog::text;
		EXPECT_EQ(loops_per_jiffy, c.preset ? c.preset : c.fine);
	}

	/* Later processors calibrate silently. */
	calibrate_delay_reset_for_test();
	calibrate_delay();
	klog::clear();
	preset_lpj = 777;
	calibrate_delay();
	EXPECT_EQ(klog::text, "");
}

TEST_F(Calibrate, DirectMethod)
{
	/* A steady timer: 100 reads of 1000 per tick, two ticks measured. */
	unsigned long rate = calibrate_delay_direct_for_test();
	EXPECT_NEAR((double)rate, 100000, 2000);

	/* Late reads after every tick: more than 12.5 % between the rates
	 * in every attempt, so the converging method must take over. */
	jitter = true;
	klog::clear();
	EXPECT_EQ(calibrate_delay_direct_for_test(), 0UL);
	EXPECT_NE(klog::text.find("calibrate_delay_direct() failed to get a good estimate for loops_per_jiffy."),
		  std::string::npos)
		<< klog::text;
}

} // namespace
