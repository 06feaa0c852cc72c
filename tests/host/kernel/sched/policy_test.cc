// The policy calls as a caller meets them: the order of the checks a
// policy change passes (with a fake caller whose capability, limits and
// ownership the cases choose), and the user record sched_attr with its
// size negotiation, over the test's own memory as user memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <tarel/capability.h>
#include <tarel/errno.h>
#include <tarel/sched.h>
#include <tarel/sched/signal.h>
#include <tarel/uaccess.h>

#include "../../../../kernel/sched/sched.h"

namespace {

// Who is asking: capability 23, the nice and real-time priority limits
// (resources 13 and 14), ownership of the task, the security modules.
struct FakeCaller {
	bool cap_sys_nice;
	unsigned long rlim_nice;
	unsigned long rlim_rtprio;
	bool owner;
	int security_error;
};

FakeCaller caller;

} // namespace

extern "C" {
bool capable(int cap)
{
	return cap == CAP_SYS_NICE && caller.cap_sys_nice;
}

unsigned long task_rlimit(const struct task_struct *task, unsigned int limit)
{
	if (limit == RLIMIT_NICE)
		return caller.rlim_nice;
	if (limit == RLIMIT_RTPRIO)
		return caller.rlim_rtprio;
	return RLIM_INFINITY;
}

unsigned long task_rlimit_max(const struct task_struct *task, unsigned int limit)
{
	return task_rlimit(task, limit);
}

bool check_same_owner(struct task_struct *p)
{
	return caller.owner;
}

int security_task_setscheduler(struct task_struct *p)
{
	return caller.security_error;
}

int security_task_getscheduler(struct task_struct *p)
{
	return caller.security_error;
}

int security_task_setnice(struct task_struct *p, int nice)
{
	return caller.security_error;
}

// The rest of the scheduler, which these cases do not reach.
unsigned int sysctl_sched_rt_period = 1000000;
int sysctl_sched_rt_runtime = 950000;

struct task_struct *find_task_by_vpid(pid_t nr)
{
	return nullptr;
}

struct rq *task_rq_lock(struct task_struct *p, struct rq_flags *rf)
{
	ADD_FAILURE() << "no run queue here";
	return nullptr;
}

void task_rq_unlock(struct rq *rq, struct task_struct *p, struct rq_flags *rf)
{
}

int k_sched_setscheduler(struct task_struct *p, int policy, const struct sched_param *param)
{
	return -ENOSYS;
}

int sched_setattr(struct task_struct *p, const struct sched_attr *attr)
{
	return -ENOSYS;
}

void set_user_nice(struct task_struct *p, long nice)
{
}
}

DEFINE_PER_CPU(struct rq, runqueues);

int __set_cpus_allowed_ptr(struct task_struct *p, const struct cpumask *new_mask, bool check)
{
	return -ENOSYS;
}

namespace {

constexpr FakeCaller kRoot = { true, 0, 0, true, 0 };
constexpr FakeCaller kUser = { false, 0, 0, true, 0 };

struct TaskSetup {
	unsigned int policy;
	int nice;
	unsigned int rt_priority;
	bool reset_on_fork;
};

struct CheckCase {
	const char *what;
	FakeCaller who;
	TaskSetup task;
	int policy;
	int priority;
	int nice;
	u64 flags;
	bool user;
	int want;
};

struct sched_attr attr_of(const CheckCase &c)
{
	struct sched_attr attr = {};

	attr.sched_policy = (u32)c.policy;
	attr.sched_priority = (u32)c.priority;
	attr.sched_nice = c.nice;
	attr.sched_flags = c.flags;
	if (c.policy == SCHED_DEADLINE) {
		attr.sched_runtime = 1000000;
		attr.sched_deadline = 10000000;
		attr.sched_period = 10000000;
	}
	return attr;
}

TEST(SchedSetattrCheck, StepsInOrder)
{
	const TaskSetup fair = { SCHED_NORMAL, 0, 0, false };
	const TaskSetup fifo50 = { SCHED_FIFO, 0, 50, false };
	const TaskSetup idle = { SCHED_IDLE, 0, 0, false };
	const TaskSetup rof = { SCHED_NORMAL, 0, 0, true };
	FakeCaller limit10 = kUser, nice_ok = kUser, nice21 = kUser, stranger = kUser,
		   refused = kUser;

	limit10.rlim_rtprio = 10;
	nice_ok.rlim_nice = 20; // 20 - nice 0
	nice21.rlim_nice = 21;	// 20 - nice -1
	stranger.owner = false;
	refused.security_error = -EACCES;

	const CheckCase cases[] = {
		// Validity comes first, for everyone.
		{ "policy 4", kRoot, fair, 4, 0, 0, 0, true, -EINVAL },
		{ "policy 7", kRoot, fair, 7, 0, 0, 0, false, -EINVAL },
		{ "FIFO priority 0", kUser, fair, SCHED_FIFO, 0, 0, 0, true, -EINVAL },
		{ "FIFO priority 100", kRoot, fair, SCHED_FIFO, 100, 0, 0, true, -EINVAL },
		{ "fair with a priority", kRoot, fair, SCHED_NORMAL, 1, 0, 0, true, -EINVAL },
		{ "flag 0x8", kRoot, fair, SCHED_NORMAL, 0, 0, 0x8, true, -EINVAL },
		{ "deadline, priority given", kRoot, fair, SCHED_DEADLINE, 1, 0, 0, true, -EINVAL },
		// Rights of an unprivileged caller.
		{ "deadline", kUser, fair, SCHED_DEADLINE, 0, 0, 0, true, -EPERM },
		{ "deadline, capable", kRoot, fair, SCHED_DEADLINE, 0, 0, 0, true, 0 },
		{ "FIFO with limit 0", kUser, fair, SCHED_FIFO, 1, 0, 0, true, -EPERM },
		{ "FIFO within limit 10", limit10, fair, SCHED_FIFO, 10, 0, 0, true, 0 },
		{ "raising past limit 10", limit10, fifo50, SCHED_FIFO, 60, 0, 0, true, -EPERM },
		{ "lowering below own", limit10, fifo50, SCHED_FIFO, 40, 0, 0, true, 0 },
		{ "same policy, limit 0", kUser, fifo50, SCHED_FIFO, 20, 0, 0, true, 0 },
		{ "nicer", kUser, fair, SCHED_NORMAL, 0, 5, 0, true, 0 },
		{ "less nice without limit", kUser, fair, SCHED_BATCH, 0, -1, 0, true, -EPERM },
		{ "less nice past the limit", nice_ok, fair, SCHED_NORMAL, 0, -1, 0, true, -EPERM },
		{ "less nice within the limit", nice21, fair, SCHED_NORMAL, 0, -1, 0, true, 0 },
		{ "leaving the idle policy", kUser, idle, SCHED_NORMAL, 0, 0, 0, true, -EPERM },
		{ "leaving it within the limit", nice_ok, idle, SCHED_BATCH, 0, 0, 0, true, 0 },
		{ "another owner's task", stranger, fair, SCHED_NORMAL, 0, 0, 0, true, -EPERM },
		{ "clearing reset-on-fork", kUser, rof, SCHED_NORMAL, 0, 0, 0, true, -EPERM },
		{ "keeping reset-on-fork", kUser, rof, SCHED_NORMAL, 0, 0, 0x1, true, 0 },
		{ "clearing it, capable", kRoot, rof, SCHED_NORMAL, 0, 0, 0, true, 0 },
		// The governor's flag: never from a checked call...
		{ "governor flag, capable", kRoot, fair, SCHED_NORMAL, 0, 0, SCHED_FLAG_SUGOV, true,
		  -EINVAL },
		{ "governor flag, own nice", kUser, fair, SCHED_NORMAL, 0, 0, SCHED_FLAG_SUGOV, true,
		  -EINVAL },
		// ...but step 6 refuses an unprivileged deadline request first.
		{ "governor flag, deadline", kUser, fair, SCHED_DEADLINE, 0, 0, SCHED_FLAG_SUGOV, true,
		  -EPERM },
		{ "governor flag, unchecked", kUser, fair, SCHED_DEADLINE, 0, 0, SCHED_FLAG_SUGOV,
		  false, 0 },
		// The security modules have the last word, capable or not.
		{ "refused by a module", refused, fair, SCHED_NORMAL, 0, 0, 0, true, -EACCES },
		{ "unchecked skips every right", stranger, rof, SCHED_DEADLINE, 0, 0, 0, false, 0 },
	};

	for (const auto &c : cases) {
		struct task_struct p = {};
		struct sched_attr attr = attr_of(c);

		caller = c.who;
		p.policy = c.task.policy;
		p.static_prio = NICE_TO_PRIO(c.task.nice);
		p.rt_priority = c.task.rt_priority;
		p.sched_reset_on_fork = c.task.reset_on_fork;
		EXPECT_EQ(sched_setattr_check(&p, &attr, c.policy,
					      !!(c.flags & SCHED_FLAG_RESET_ON_FORK), c.user),
			  c.want)
			<< c.what;
	}
}

// --- sched_attr in user memory ------------------------------------------

// A user buffer with size bytes of record and the size field set.
std::vector<unsigned char> user_record(u32 size_field, size_t bytes)
{
	std::vector<unsigned char> buf(bytes < 64 ? 64 : bytes, 0);
	struct sched_attr attr = {};

	attr.size = size_field;
	attr.sched_policy = SCHED_FIFO;
	attr.sched_priority = 10;
	attr.sched_nice = 25;
	std::memcpy(buf.data(), &attr, sizeof(attr));
	return buf;
}

u32 size_field(const std::vector<unsigned char> &buf)
{
	u32 v;

	std::memcpy(&v, buf.data(), sizeof(v));
	return v;
}

TEST(SchedCopyAttr, SizeNegotiation)
{
	const struct {
		const char *what;
		u32 size;
		int nonzero_at; // -1: none
		int want;
		u32 size_after;
	} cases[] = {
		{ "size 0 reads as 48", 0, -1, 0, 0 },
		{ "48", 48, -1, 0, 48 },
		{ "40 is too small", 40, -1, -E2BIG, 48 },
		{ "56 with zeros past 48", 56, -1, 0, 56 },
		{ "56 with a byte set at 50", 56, 50, -E2BIG, 48 },
		{ "4096", 4096, -1, 0, 4096 },
		{ "4097", 4097, -1, -E2BIG, 48 },
	};
	for (const auto &c : cases) {
		auto buf = user_record(c.size, 4100);
		struct sched_attr attr;

		if (c.nonzero_at >= 0)
			buf[c.nonzero_at] = 1;
		EXPECT_EQ(sched_copy_attr((struct sched_attr *)buf.data(), &attr), c.want) << c.what;
		EXPECT_EQ(size_field(buf), c.size_after) << c.what;
		if (c.want == 0) {
			EXPECT_EQ(attr.sched_policy, (u32)SCHED_FIFO) << c.what;
			EXPECT_EQ(attr.sched_priority, 10U) << c.what;
			// Nice 25 is taken as 19.
			EXPECT_EQ(attr.sched_nice, 19) << c.what;
		}
	}
	struct sched_attr attr;
	EXPECT_EQ(sched_copy_attr((struct sched_attr *)~0UL, &attr), -EFAULT);
	EXPECT_EQ(sched_copy_attr((struct sched_attr *)(TASK_SIZE_MAX - 8), &attr), -EFAULT);
}

TEST(SchedReadAttr, WritesWhatTheCallerCanHold)
{
	struct sched_attr attr = {};

	attr.size = SCHED_ATTR_SIZE_VER0;
	attr.sched_policy = SCHED_RR;
	attr.sched_priority = 7;

	// A larger record gets 48 bytes and size 48; the rest is untouched.
	std::vector<unsigned char> buf(64, 0xaa);
	EXPECT_EQ(sched_read_attr((struct sched_attr *)buf.data(), &attr, 64), 0);
	EXPECT_EQ(size_field(buf), 48U);
	EXPECT_EQ(buf[48], 0xaa);
	EXPECT_EQ(std::memcmp(buf.data(), &attr, 48), 0);

	// A smaller one holds the record if nothing set lies past its end.
	std::vector<unsigned char> small(64, 0xaa);
	EXPECT_EQ(sched_read_attr((struct sched_attr *)small.data(), &attr, 24), 0);
	EXPECT_EQ(size_field(small), 24U);
	EXPECT_EQ(small[24], 0xaa);
	attr.size = SCHED_ATTR_SIZE_VER0;
	attr.sched_runtime = 1;
	EXPECT_EQ(sched_read_attr((struct sched_attr *)small.data(), &attr, 24), -EFBIG);

	EXPECT_EQ(sched_read_attr((struct sched_attr *)~0UL, &attr, 48), -EFAULT);
}

TEST(GetUserCpuMask, ShortMasksLeaveTheRestClear)
{
	unsigned long user[16];
	cpumask_t mask;

	std::memset(user, 0xff, sizeof(user));
	cpumask_setall(&mask);
	EXPECT_EQ(get_user_cpu_mask(user, 4, &mask), 0);
	EXPECT_EQ(cpumask_weight(&mask), 32U);
	// Longer than 64 bytes: 64 are read.
	EXPECT_EQ(get_user_cpu_mask(user, 128, &mask), 0);
	EXPECT_EQ(cpumask_weight(&mask), 512U);
	EXPECT_EQ(get_user_cpu_mask((unsigned long *)~0UL, 8, &mask), -EFAULT);
}

} // namespace
