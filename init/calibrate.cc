/* Delay-loop calibration: how many iterations of the delay loop fit into
 * one timer tick (loops per jiffy, printed as BogoMIPS).
 *
 * Runs once on each processor with interrupts enabled (the tick must
 * advance), unless the value is known already, preset with "lpj=", or
 * computed from the timer frequency.  Only the first calibration prints. */
#include <asm/tsc.h>
#include <tarel/delay.h>
#include <tarel/init.h>
#include <tarel/jiffies.h>
#include <tarel/kstrtox.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>
#include <tarel/smp.h>
#include <tarel/start_kernel.h>

extern "C" {
unsigned long loops_per_jiffy = 1UL << 12;
unsigned long preset_lpj;
/* Loops per jiffy from the timer frequency (the TSC's rate), 0 if none. */
unsigned long lpj_fine;
}

/* A value known without measuring (another CPU of the same package);
 * the platform may say, by default nothing is known. */
extern "C" __weak unsigned long calibrate_delay_is_known(void)
{
	return 0;
}

static DEFINE_PER_CPU(unsigned long, cpu_loops_per_jiffy);
static bool printed;

static int lpj_setup(char *str)
{
	preset_lpj = simple_strtoul(str, nullptr, 0);
	return 1;
}
__setup("lpj=", lpj_setup);

/* The direct method measures over two ticks, five times. */
#define DELAY_CALIBRATION_TICKS ((HZ < 100) ? 1 : (HZ / 100))
#define MAX_DIRECT_CALIBRATION_RETRIES 5

/* Counts the delay timer's cycles over DELAY_CALIBRATION_TICKS ticks; 0
 * when there is no timer or no estimate holds. */
static unsigned long calibrate_delay_direct(void)
{
	unsigned long pre_start, start, post_start;
	unsigned long pre_end, end, post_end;
	unsigned long start_jiffies;
	unsigned long timer_rate_min, timer_rate_max;
	unsigned long good_timer_sum = 0;
	unsigned long good_timer_count = 0;
	unsigned long measured_times[MAX_DIRECT_CALIBRATION_RETRIES];
	int max = -1; /* index of measured_times with max/min values or not set */
	int min = -1;
	int i;

	if (read_current_timer(&pre_start) < 0)
		return 0;

	for (i = 0; i < MAX_DIRECT_CALIBRATION_RETRIES; i++) {
		pre_start = 0;
		read_current_timer(&start);
		start_jiffies = jiffies;
		while (time_before_eq(jiffies, start_jiffies + 1)) {
			pre_start = start;
			read_current_timer(&start);
		}
		read_current_timer(&post_start);

		pre_end = 0;
		end = post_start;
		while (time_before_eq(jiffies, start_jiffies + 1 + DELAY_CALIBRATION_TICKS)) {
			pre_end = end;
			read_current_timer(&end);
		}
		read_current_timer(&post_end);

		timer_rate_max = (post_end - pre_start) / DELAY_CALIBRATION_TICKS;
		timer_rate_min = (pre_end - post_start) / DELAY_CALIBRATION_TICKS;

		/* The counter wrapped: this attempt says nothing. */
		if (start >= post_end)
			printk(KERN_NOTICE "calibrate_delay_direct() ignoring timer_rate as we had a TSC wrap around start=%lu >=post_end=%lu\n",
			       start, post_end);
		if (start < post_end && pre_start != 0 && pre_end != 0 &&
		    (timer_rate_max - timer_rate_min) < (timer_rate_max >> 3)) {
			good_timer_count++;
			good_timer_sum += timer_rate_max;
			measured_times[i] = timer_rate_max;
			if (max < 0 || timer_rate_max > measured_times[max])
				max = i;
			if (min < 0 || timer_rate_max < measured_times[min])
				min = i;
		} else {
			measured_times[i] = 0;
		}
	}

	/* Drop the value farthest from the mean until the rest agree. */
	while (good_timer_count > 1) {
		unsigned long estimate;
		unsigned long maxdiff;

		estimate = (good_timer_sum / good_timer_count);
		maxdiff = estimate >> 3;

		if ((measured_times[max] - measured_times[min]) < maxdiff)
			return estimate;

		good_timer_sum = 0;
		good_timer_count = 0;
		if ((measured_times[max] - estimate) < (estimate - measured_times[min])) {
			printk(KERN_NOTICE "calibrate_delay_direct() dropping min bogoMips estimate %d = %lu\n",
			       min, measured_times[min]);
			measured_times[min] = 0;
			min = max;
		} else {
			printk(KERN_NOTICE "calibrate_delay_direct() dropping max bogoMips estimate %d = %lu\n",
			       max, measured_times[max]);
			measured_times[max] = 0;
			max = min;
		}

		for (i = 0; i < MAX_DIRECT_CALIBRATION_RETRIES; i++) {
			if (measured_times[i] == 0)
				continue;
			good_timer_count++;
			good_timer_sum += measured_times[i];
			if (measured_times[i] < measured_times[min])
				min = i;
			if (measured_times[i] > measured_times[max])
				max = i;
		}
	}

	printk(KERN_NOTICE "calibrate_delay_direct() failed to get a good estimate for loops_per_jiffy.\n"
			   "Probably due to long platform interrupts. Consider using \"lpj=\" boot option.\n");
	return 0;
}

/* Precision of the converging method in bits. */
#define LPS_PREC 8

static unsigned long calibrate_delay_converge(void)
{
	unsigned long lpj, lpj_base, ticks, loopadd, loopadd_base, chop_limit;
	int trials = 0, band = 0, trial_in_band = 0;

	lpj = (1 << 12);

	/* Wait for the start of a tick. */
	ticks = jiffies;
	while (ticks == jiffies)
		;
	/* Grow in bands of doubling length until the tick ends. */
	ticks = jiffies;
	do {
		if (++trial_in_band == (1 << band)) {
			++band;
			trial_in_band = 0;
		}
		__delay(lpj * band);
		trials += band;
	} while (ticks == jiffies);
	/* One step back: the last loop overran the tick. */
	trials -= band;
	loopadd_base = lpj * band;
	lpj_base = lpj * trials;

recalibrate:
	lpj = lpj_base;
	loopadd = loopadd_base;

	/* Binary refinement to LPS_PREC bits. */
	chop_limit = lpj >> LPS_PREC;
	while (loopadd > chop_limit) {
		lpj += loopadd;
		ticks = jiffies;
		while (ticks == jiffies)
			;
		ticks = jiffies;
		__delay(lpj);
		if (jiffies != ticks) /* longer than 1 tick */
			lpj -= loopadd;
		loopadd >>= 1;
	}
	/* Every addition was kept: the first estimate was far too low. */
	if (lpj + loopadd * 2 == lpj_base + loopadd_base * 2) {
		lpj_base = lpj;
		loopadd_base <<= 2;
		goto recalibrate;
	}

	return lpj;
}

extern "C" __weak void calibration_delay_done(void)
{
}

extern "C" void calibrate_delay(void)
{
	unsigned long lpj;
	int this_cpu = smp_processor_id();

	if (per_cpu(cpu_loops_per_jiffy, this_cpu)) {
		lpj = per_cpu(cpu_loops_per_jiffy, this_cpu);
		if (!printed)
			pr_info("Calibrating delay loop (skipped) already calibrated this CPU");
	} else if (preset_lpj) {
		lpj = preset_lpj;
		if (!printed)
			pr_info("Calibrating delay loop (skipped) preset value.. ");
	} else if ((!printed) && lpj_fine) {
		lpj = lpj_fine;
		pr_info("Calibrating delay loop (skipped), value calculated using timer frequency.. ");
	} else if ((lpj = calibrate_delay_is_known())) {
		;
	} else if ((lpj = calibrate_delay_direct()) != 0) {
		if (!printed)
			pr_info("Calibrating delay using timer specific routine.. ");
	} else {
		if (!printed)
			pr_info("Calibrating delay loop... ");
		lpj = calibrate_delay_converge();
	}
	per_cpu(cpu_loops_per_jiffy, this_cpu) = lpj;
	if (!printed)
		pr_cont("%lu.%02lu BogoMIPS (lpj=%lu)\n", lpj / (500000 / HZ), (lpj / (5000 / HZ)) % 100, lpj);

	loops_per_jiffy = lpj;
	printed = true;

	calibration_delay_done();
}

/* For tests: the methods alone (they need moving jiffies), and a fresh
 * start. */
unsigned long calibrate_delay_direct_for_test(void)
{
	return calibrate_delay_direct();
}

void calibrate_delay_reset_for_test(void)
{
	printed = false;
	per_cpu(cpu_loops_per_jiffy, smp_processor_id()) = 0;
}
